// The track file editor as a small program, for the tests that run it on a
// file system of their own:
//   kavoth_track_edit join FIRST SECOND
//   kavoth_track_edit split TRACK FRAME SECOND
// Exit status 0 when the edit was made, 1 with the reason on standard error
// when it was not, 2 for a bad command line.
#include "trackedit/TrackFileEdit.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace kavoth::trackedit;
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    EditResult result;
    if (command == "join" && argc == 4) {
        result = JoinTracks(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    } else if (command == "split" && argc == 5) {
        bool ok = false;
        const qint64 frame = QString::fromLocal8Bit(argv[3]).toLongLong(&ok);
        if (!ok) {
            std::fputs("kavoth_track_edit: FRAME must be a number\n", stderr);
            return 2;
        }
        result =
            SplitTrack(QString::fromLocal8Bit(argv[2]), frame, QString::fromLocal8Bit(argv[4]));
    } else {
        std::fputs("usage: kavoth_track_edit join FIRST SECOND | split TRACK FRAME SECOND\n",
                   stderr);
        return 2;
    }
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
