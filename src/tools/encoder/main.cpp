// The MP3 encoder the recorder hands its session to: encodes every track of
// the session playlist named in the settings ("SessionFile"), shows what was
// made and what failed, and ends when its window closes (by itself shortly
// after every track was made), which ends the recorder's wait. The recorder passes no arguments;
// the options are for scripts.
#include "EncoderCommandLine.h"
#include "EncoderSession.h"
#include "EncoderWindow.h"

#include "cli/CommandLine.h"

#include <QApplication>
#include <QListWidget>
#include <QTextStream>

int main(int argc, char** argv) {
    using namespace kavoth::encoder;
    // Read before the application object exists: --help and --version are
    // answered on a terminal without a display.
    const EncoderCommandLine::Result command =
        EncoderCommandLine::Parse(kavoth::cli::CommandLine::Arguments(argc, argv));
    if (command.action != EncoderCommandLine::Action::Run) {
        return EncoderCommandLine::Answer(command);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kavoth-mp3-encoder"));
    QApplication::setDesktopFileName(QStringLiteral("kavoth-recorder"));

    const QString session =
        command.playlist ? *command.playlist : EncoderSession::SessionFileFromSettings();
    EncoderWindow window(session.isEmpty() ? std::vector<EncodeTask>{}
                                           : EncoderSession::TasksFromPlaylist(session),
                         EncodeJob::DefaultWorkers());
    int status = 0;
    if (command.exitWhenDone) {
        QObject::connect(
            &window, &EncoderWindow::jobFinished, &app,
            [&window, &status] {
                QTextStream out(stdout);
                for (int i = 0; i < window.resultList()->count(); ++i) {
                    out << window.resultList()->item(i)->text() << '\n';
                }
                const auto count = static_cast<int>(window.Job().Tasks().size());
                for (int i = 0; i < count; ++i) {
                    if (window.Job().Result(i).status != EncodeResult::Status::Made) {
                        status = 1;
                    }
                }
                QApplication::quit();
            },
            // Queued: an empty session finishes inside Start, before
            // the event loop that quit() ends is running.
            Qt::QueuedConnection);
    }
    window.show();
    window.Start();
    const int loop = QApplication::exec();
    return loop != 0 ? loop : status;
}
