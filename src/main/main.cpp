// The recorder's entry point: its command line, one copy per settings
// folder, the application, the real sound system and desktop, the main
// window, remote control and a clean end on SIGTERM.

#include "audio/PulseSoundSystem.h"
#include "audio/SoundLibraryLog.h"
#include "cli/CommandLine.h"
#include "controls/AudioGraphics.h"
#include "main/InstanceLock.h"
#include "main/RecorderCommandLine.h"
#include "main/RemoteControl.h"
#include "main/TFormAudioRecorderMain.h"
#include "main/TerminationWatcher.h"
#include "main/WindowActivation.h"
#include "platform/DesktopPlatform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// A later start on the settings of a running copy: it asks that copy to show
// its window and ends, with one line on standard error. It opens no window,
// so it needs no display.
int HandOver(int argc, char** argv, std::int64_t holder) {
    QCoreApplication app(argc, argv);
    QString reason;
    if (kavoth::RemoteControl::ActivateRunning(QDBusConnection::sessionBus(), holder,
                                               qEnvironmentVariable("XDG_ACTIVATION_TOKEN"),
                                               &reason)) {
        std::fputs("kavoth-recorder: already running; its window was raised.\n", stderr);
        return 0;
    }
    const QString who = holder > 0 ? QString(" (process %1)").arg(holder) : QString();
    const QString line =
        QString("kavoth-recorder: already running%1 on the settings in %2; its window could "
                "not be raised: %3.\n")
            .arg(who, QFileInfo(kavoth::InstanceLock::UserPath()).path(), reason);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Read before the application object exists: --help and --version are
    // answered on a terminal without a display.
    const auto command =
        kavoth::RecorderCommandLine::Parse(kavoth::cli::CommandLine::Arguments(argc, argv));
    if (command.action != kavoth::RecorderCommandLine::Action::Run) {
        return kavoth::RecorderCommandLine::Answer(command);
    }
    if (command.verbose) {
        kavoth::audio::SoundLibraryLog::ShowMessages();
    }
    if (command.listDevices) {
        // Answered as --help is, without a display and beside a running
        // recorder: the devices are only looked at.
        std::string chosen;
        const auto sound = kavoth::audio::OpenDesktopSoundSystem(&chosen);
        if (command.verbose) {
            std::fprintf(stderr, "kavoth-recorder: sound devices of %s\n", chosen.c_str());
        }
        const QByteArray text = kavoth::RecorderCommandLine::DeviceListText(*sound).toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Held until the program ends: the track counter and the settings are
    // kept in memory and stored at close, so a second copy on the same
    // settings would hand out used names and store a stale counter. Taken
    // before anything is asked or built.
    const kavoth::InstanceLock lock(kavoth::InstanceLock::UserPath());
    if (lock.GetState() == kavoth::InstanceLock::State::HeldByAnother) {
        return HandOver(argc, argv, lock.Holder());
    }
    QStringList notes;
    if (lock.GetState() == kavoth::InstanceLock::State::Failed) {
        const QString note = "The settings folder could not be locked: " + lock.Error() +
                             ".\nThe recorder works as usual, but would not notice a second "
                             "copy started on the same settings.";
        std::fprintf(stderr, "kavoth-recorder: %s\n",
                     QString(note).replace('\n', ' ').toLocal8Bit().constData());
        notes << note;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Kavoth Audio Recorder");
    QApplication::setOrganizationName("Kavoth");
    QApplication::setDesktopFileName("kavoth-recorder");
    QApplication::setWindowIcon(AudioGraphics::AppIcon());

    // Before anything can block: the first-run questions are asked while the
    // window is being built. Until the window exists, a signal only answers
    // the open dialog; the window then closes as soon as it is built.
    TFormAudioRecorderMain* built = nullptr;
    kavoth::TerminationWatcher watcher([&built] {
        if (built != nullptr) {
            built->close();
        }
    });

    // The sound server's own devices whenever a server answers; ALSA's
    // through PortAudio on a machine without one.
    std::string chosen;
    const std::unique_ptr<kavoth::audio::SoundSystem> sound =
        kavoth::audio::OpenDesktopSoundSystem(&chosen);
    if (command.verbose) {
        std::fprintf(stderr, "kavoth-recorder: sound devices of %s\n", chosen.c_str());
    }
    kavoth::DesktopPlatform platform;
    TFormAudioRecorderMain window(*sound, platform);
    built = &window;
    if (kavoth::TerminationWatcher::Requested()) {
        window.close();
        return 0;
    }

    window.show();

    kavoth::RemoteControl remote(
        [&window](std::uint32_t message) { window.HandleRemoteMessage(message); },
        [&window](const QString& activationToken) {
            kavoth::WindowActivation::Raise(&window, activationToken);
        });
    QString reason;
    if (!remote.Attach(QDBusConnection::sessionBus(), &reason)) {
        notes << "Remote control is not available: " + reason +
                     ".\nThe recorder works as usual without it.";
    }
    if (!notes.isEmpty()) {
        // Said once, from the running event loop, so that a SIGTERM arriving
        // meanwhile still closes the window.
        QTimer::singleShot(0, &window, [&window, &platform, notes] {
            platform.MessageBox(&window, kavoth::MsgKind::Information, notes.join("\n\n"),
                                kavoth::mbOK);
        });
    }

    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window] { window.close(); });

    return app.exec();
}
