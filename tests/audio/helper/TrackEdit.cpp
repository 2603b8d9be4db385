// The track file editor as a small program, for the tests that run it on a
// file system of their own or kill it part-way:
//   kavoth_track_edit [OPTIONS] join FIRST SECOND
//   kavoth_track_edit [OPTIONS] split TRACK FRAME SECOND
//   kavoth_track_edit [OPTIONS] splitat TRACK -- FRAMES... -- NEW...
//   kavoth_track_edit [OPTIONS] splitrun TRACKS... -- FRAMES... -- NEW...
//   kavoth_track_edit [OPTIONS] recover JOURNAL-FOLDER
// Options:
//   --journal FOLDER  keep the edit's journal in FOLDER
//   --steps           print each step on the disk ("STEP<TAB>PATH") as it is made
//   --kill-at N       raise SIGKILL at the Nth step (from 1), before it is made
//   --stop-at N       raise SIGSTOP at the Nth step, and go on when continued
// Exit status 0 when the edit was made (recover: nothing was left), 1 with
// the reason on standard error when it was not, 2 for a bad command line.
#include "trackedit/FileSteps.h"
#include "trackedit/TrackFileEdit.h"

#include <QString>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

int Usage() {
    std::fputs("usage: kavoth_track_edit [--journal FOLDER] [--steps] [--kill-at N] [--stop-at N] "
               "join FIRST SECOND | split TRACK FRAME SECOND | "
               "splitat TRACK -- FRAMES... -- NEW... | "
               "splitrun TRACKS... -- FRAMES... -- NEW... | recover FOLDER\n",
               stderr);
    return 2;
}

// Splits the words after a command at "--" into three lists.
void Lists(int from, int argc, char** argv, std::vector<QString> (&lists)[3]) {
    std::size_t list = 0;
    for (int i = from; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--" && list < 2) {
            ++list;
        } else {
            lists[list].push_back(arg);
        }
    }
}

bool Frames(const std::vector<QString>& texts, std::vector<std::int64_t>& frames) {
    for (const QString& text : texts) {
        bool ok = false;
        frames.push_back(text.toLongLong(&ok));
        if (!ok) {
            std::fputs("kavoth_track_edit: FRAMES must be numbers\n", stderr);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kavoth::trackedit;
    int at = 1;
    long killAt = 0;
    long stopAt = 0;
    bool printSteps = false;
    for (; at < argc; ++at) {
        const QString option = QString::fromLocal8Bit(argv[at]);
        if (option == "--steps") {
            printSteps = true;
        } else if ((option == "--journal" || option == "--kill-at" || option == "--stop-at") &&
                   at + 1 < argc) {
            const QString value = QString::fromLocal8Bit(argv[++at]);
            bool ok = true;
            if (option == "--journal") {
                SetJournalFolder(value);
            } else {
                (option == "--kill-at" ? killAt : stopAt) = value.toLong(&ok);
            }
            if (!ok) {
                return Usage();
            }
        } else {
            break;
        }
    }
    if (printSteps || killAt > 0 || stopAt > 0) {
        SetStepHook([printSteps, killAt, stopAt, count = 0L](const char* step,
                                                             const QString& path) mutable {
            ++count;
            if (printSteps) {
                std::printf("%s\t%s\n", step, path.toLocal8Bit().constData());
                std::fflush(stdout);
            }
            if (count == killAt) {
                std::raise(SIGKILL);
            }
            if (count == stopAt) {
                std::raise(SIGSTOP);
            }
        });
    }

    const QString command = at < argc ? QString::fromLocal8Bit(argv[at]) : QString();
    const int args = argc - at - 1; // after the command
    EditResult result;
    if (command == "join" && args == 2) {
        result =
            JoinTracks(QString::fromLocal8Bit(argv[at + 1]), QString::fromLocal8Bit(argv[at + 2]));
    } else if (command == "split" && args == 3) {
        bool ok = false;
        const qint64 frame = QString::fromLocal8Bit(argv[at + 2]).toLongLong(&ok);
        if (!ok) {
            std::fputs("kavoth_track_edit: FRAME must be a number\n", stderr);
            return 2;
        }
        result = SplitTrack(QString::fromLocal8Bit(argv[at + 1]), frame,
                            QString::fromLocal8Bit(argv[at + 3]));
    } else if (command == "splitat" || command == "splitrun") {
        // The track or the run's tracks, the frames to cut at, the new
        // parts' files.
        std::vector<QString> lists[3];
        std::vector<std::int64_t> frames;
        Lists(at + 1, argc, argv, lists);
        if (!Frames(lists[1], frames)) {
            return 2;
        }
        if (command == "splitat") {
            if (lists[0].size() != 1) {
                return Usage();
            }
            result = SplitTrackAt(lists[0].front(), frames, lists[2]);
        } else {
            result = SplitRunAt(lists[0], frames, lists[2]);
        }
    } else if (command == "recover" && args == 1) {
        const Recovery recovery = RecoverInterruptedEdits(QString::fromLocal8Bit(argv[at + 1]));
        for (const QString& line : recovery.done) {
            std::printf("%s\n", line.toLocal8Bit().constData());
        }
        for (const QString& line : recovery.problems) {
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        }
        return recovery.problems.isEmpty() ? 0 : 1;
    } else {
        return Usage();
    }
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        return 1;
    }
    if (!result.warning.isEmpty()) {
        std::fprintf(stderr, "%s\n", result.warning.toLocal8Bit().constData());
    }
    return 0;
}
