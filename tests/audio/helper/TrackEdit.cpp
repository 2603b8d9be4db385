// The track file editor as a small program, for the tests that run it on a
// file system of their own:
//   kavoth_track_edit join FIRST SECOND
//   kavoth_track_edit split TRACK FRAME SECOND
//   kavoth_track_edit splitrun TRACKS... -- FRAMES... -- NEW...
// Exit status 0 when the edit was made, 1 with the reason on standard error
// when it was not, 2 for a bad command line.
#include "trackedit/TrackFileEdit.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <vector>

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
    } else if (command == "splitrun") {
        // The tracks of the run, the frames to cut at, the new parts' files.
        std::vector<QString> lists[3];
        std::vector<std::int64_t> frames;
        std::size_t list = 0;
        for (int i = 2; i < argc; ++i) {
            const QString arg = QString::fromLocal8Bit(argv[i]);
            if (arg == "--" && list < 2) {
                ++list;
            } else {
                lists[list].push_back(arg);
            }
        }
        for (const QString& text : lists[1]) {
            bool ok = false;
            frames.push_back(text.toLongLong(&ok));
            if (!ok) {
                std::fputs("kavoth_track_edit: FRAMES must be numbers\n", stderr);
                return 2;
            }
        }
        result = SplitRunAt(lists[0], frames, lists[2]);
    } else {
        std::fputs("usage: kavoth_track_edit join FIRST SECOND | split TRACK FRAME SECOND | "
                   "splitrun TRACKS... -- FRAMES... -- NEW...\n",
                   stderr);
        return 2;
    }
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
