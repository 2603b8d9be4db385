// The MP3 encoder the recorder hands its session to: encodes every track of
// the session playlist named in the settings ("SessionFile"), shows what was
// made and what failed, and ends when its window closes (by itself shortly
// after every track was made), which ends the recorder's wait. The recorder passes no arguments;
// the options are for scripts.
#include "EncoderSession.h"
#include "EncoderWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QListWidget>
#include <QTextStream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kavoth-mp3-encoder"));
    QApplication::setDesktopFileName(QStringLiteral("kavoth-recorder"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Encodes the tracks of a session playlist to tagged MP3 files."));
    parser.addHelpOption();
    // Not "--session": Qt takes that for the desktop's session management.
    const QCommandLineOption sessionOption(
        QStringLiteral("playlist"),
        QStringLiteral("The playlist to encode, in place of the recorder's last session."),
        QStringLiteral("playlist"));
    const QCommandLineOption exitOption(
        QStringLiteral("exit-when-done"),
        QStringLiteral("End as soon as every track is done, listing what was made and what "
                       "failed on standard output; the exit status is 1 when any track was "
                       "not made."));
    parser.addOption(sessionOption);
    parser.addOption(exitOption);
    parser.process(app);

    using namespace kavoth::encoder;
    const QString session = parser.isSet(sessionOption) ? parser.value(sessionOption)
                                                        : EncoderSession::SessionFileFromSettings();
    EncoderWindow window(session.isEmpty() ? std::vector<EncodeTask>{}
                                           : EncoderSession::TasksFromPlaylist(session),
                         EncodeJob::DefaultWorkers());
    int status = 0;
    if (parser.isSet(exitOption)) {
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
