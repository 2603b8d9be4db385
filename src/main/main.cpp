// The recorder's entry point: its command line, the application, the real
// sound system and desktop, the main window, remote control and a clean end
// on SIGTERM.

#include "audio/PortAudioSoundSystem.h"
#include "audio/SoundLibraryLog.h"
#include "cli/CommandLine.h"
#include "controls/AudioGraphics.h"
#include "main/RecorderCommandLine.h"
#include "main/RemoteControl.h"
#include "main/TFormAudioRecorderMain.h"
#include "main/TerminationWatcher.h"
#include "platform/DesktopPlatform.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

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

    kavoth::audio::PortAudioSoundSystem sound;
    kavoth::DesktopPlatform platform;
    TFormAudioRecorderMain window(sound, platform);
    built = &window;
    if (kavoth::TerminationWatcher::Requested()) {
        window.close();
        return 0;
    }

    window.show();

    kavoth::RemoteControl remote(
        [&window](std::uint32_t message) { window.HandleRemoteMessage(message); });
    QString reason;
    if (!remote.Attach(QDBusConnection::sessionBus(), &reason)) {
        // Said once, from the running event loop, so that a SIGTERM arriving
        // meanwhile still closes the window.
        QTimer::singleShot(0, &window, [&window, &platform, reason] {
            platform.MessageBox(&window, kavoth::MsgKind::Information,
                                "Remote control is not available: " + reason +
                                    ".\nThe recorder works as usual without it.",
                                kavoth::mbOK);
        });
    }

    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window] { window.close(); });

    return app.exec();
}
