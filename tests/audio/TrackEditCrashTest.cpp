// A track edit cut short between any two of its steps on the disk (the
// editor program killed with SIGKILL), or failing at any of them, ends at
// the next start as the tracks were or as the edit made them: every sample
// once, in order, under visible names, and neither a hidden file of the
// edit nor a journal left. Which of the two it is follows the step: before
// the journal says "committing", the tracks as they were; after, the edit.

#include "support/TestWav.h"
#include "support/WavReaders.h"

#include "trackedit/FileSteps.h"
#include "trackedit/TrackFileEdit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

using kavoth::test::ReadWav;
using kavoth::test::RunProgram;
using kavoth::test::WriteWav;
using kavoth::trackedit::EditResult;
using kavoth::trackedit::RecoverInterruptedEdits;
using kavoth::trackedit::Recovery;
using kavoth::trackedit::SetJournalFolder;
using kavoth::trackedit::SetStepHook;

namespace {

// Noise that shows a frame moved, dropped or doubled; multiples of 256 so
// that 8-bit files hold it exactly.
std::vector<short> Noise(std::int64_t frames, int channels, std::uint32_t seed) {
    std::vector<short> samples(static_cast<std::size_t>(frames * channels));
    for (short& s : samples) {
        seed = seed * 1664525U + 1013904223U;
        s = static_cast<short>(static_cast<int>(seed >> 24) * 256 - 32768);
    }
    return samples;
}

// Every file in `folder`, hidden ones included, by name.
QStringList Files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct Track {
    QString name;
    std::int64_t frames;
};

// An edit of tracks cut from one stream of noise: the tracks before it and
// after it, and the editor's command line, where '@' stands for the tracks'
// folder.
struct EditCase {
    const char* name;
    int format;
    int channels;
    std::vector<Track> before;
    std::vector<Track> after;
    QStringList command;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

std::int64_t Frames(const std::vector<Track>& tracks) {
    std::int64_t frames = 0;
    for (const Track& track : tracks) {
        frames += track.frames;
    }
    return frames;
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

const EditCase kCases[] = {
    {"Join",
     kWav16,
     2,
     {{"T1.wav", 3000}, {"T2.wav", 1234}},
     {{"T1.wav", 4234}},
     {"join", "@/T1.wav", "@/T2.wav"}},
    {"JoinFlac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
     2,
     {{"T1.flac", 5000}, {"T2.flac", 4321}},
     {{"T1.flac", 9321}},
     {"join", "@/T1.flac", "@/T2.flac"}},
    // An odd number of 8-bit mono frames: each part ends in a pad byte.
    // Names as a user gives them, which the journal keeps as they are.
    {"SplitOnce",
     SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
     1,
     {{"Side A – Été.wav", 5001}},
     {{"Side A – Été.wav", 2001}, {"Side A 2 %20.wav", 3000}},
     {"split", "@/Side A – Été.wav", "2001", "@/Side A 2 %20.wav"}},
    {"SplitMany",
     kWav16,
     2,
     {{"T1.wav", 6000}},
     {{"T1.wav", 1000}, {"T2.wav", 1500}, {"T3.wav", 1500}, {"T4.wav", 2000}},
     {"splitat", "@/T1.wav", "--", "1000", "2500", "4000", "--", "@/T2.wav", "@/T3.wav",
      "@/T4.wav"}},
    {"RunIntoMoreParts",
     kWav16,
     2,
     {{"T1.wav", 3000}, {"T2.wav", 2000}, {"T3.wav", 1000}},
     {{"T1.wav", 1000}, {"T2.wav", 2500}, {"T3.wav", 1500}, {"T4.wav", 1000}},
     {"splitrun", "@/T1.wav", "@/T2.wav", "@/T3.wav", "--", "1000", "3500", "5000", "--",
      "@/T4.wav"}},
    {"RunIntoFewerParts",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
     2,
     {{"T1.flac", 3000}, {"T2.flac", 2000}, {"T3.flac", 1000}},
     {{"T1.flac", 3500}, {"T2.flac", 2500}},
     {"splitrun", "@/T1.flac", "@/T2.flac", "@/T3.flac", "--", "3500", "--"}},
    {"RunIntoOne",
     kWav16,
     2,
     {{"T1.wav", 3000}, {"T2.wav", 2000}, {"T3.wav", 1000}},
     {{"T1.wav", 6000}},
     {"splitrun", "@/T1.wav", "@/T2.wav", "@/T3.wav", "--", "--"}},
};

const EditCase& Case(const char* name) {
    for (const EditCase& c : kCases) {
        if (QByteArray(c.name) == name) {
            return c;
        }
    }
    throw std::logic_error(name);
}

// The tracks of a case in a folder of their own, with a journal folder
// beside it.
class Stage {
public:
    explicit Stage(const EditCase& c) : case_(c), stream_(Noise(Frames(c.before), c.channels, 7)) {
        QDir(dir_.path()).mkpath("tracks");
        QDir(dir_.path()).mkpath("journal");
        std::size_t at = 0;
        for (const Track& track : c.before) {
            const auto n = static_cast<std::size_t>(track.frames * c.channels);
            written_ =
                written_ && WriteWav(tracks() + "/" + track.name, 22050, c.channels, c.format,
                                     {stream_.begin() + at, stream_.begin() + at + n});
            at += n;
        }
    }

    bool written() const { return written_; }
    QString tracks() const { return dir_.filePath("tracks"); }
    QString journal() const { return dir_.filePath("journal"); }

    // The editor's command line: `options`, then the case's edit.
    QStringList Command(const QStringList& options) const {
        QStringList command = options;
        for (const QString& word : case_.command) {
            command.push_back(QString(word).replace('@', tracks()));
        }
        return command;
    }

    // The tracks' folder holds exactly `tracks` and nothing else, each
    // sample for sample as cut from the stream.
    ::testing::AssertionResult Holds(const std::vector<Track>& expected) const {
        QStringList names;
        for (const Track& track : expected) {
            names.push_back(track.name);
        }
        names.sort();
        if (Files(tracks()) != names) {
            return ::testing::AssertionFailure()
                   << "the folder holds " << Files(tracks()).join(' ').toStdString();
        }
        std::size_t at = 0;
        for (const Track& track : expected) {
            const auto wav = ReadWav(tracks() + "/" + track.name);
            const auto n = static_cast<std::size_t>(track.frames * case_.channels);
            if (!wav.opened || wav.info.format != case_.format || wav.framesRead != track.frames ||
                at + n > stream_.size() ||
                !std::equal(wav.samples.begin(), wav.samples.end(), stream_.begin() + at)) {
                return ::testing::AssertionFailure()
                       << track.name.toStdString() << " is not the expected " << track.frames
                       << " frames (" << wav.framesRead << " read)";
            }
            at += n;
        }
        return ::testing::AssertionSuccess();
    }

private:
    QTemporaryDir dir_;
    const EditCase& case_;
    std::vector<short> stream_;
    bool written_ = true;
};

struct Ended {
    bool killed = false;  // by SIGKILL
    bool stopped = false; // by SIGSTOP, waiting to go on
    int code = -1;        // the exit status when it exited
};

// Starts the editor program with `args`, its output thrown away.
pid_t Start(const QStringList& args) {
    QByteArrayList words{KAVOTH_TRACK_EDIT};
    for (const QString& arg : args) {
        words.push_back(QFile::encodeName(arg));
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits until the program has ended, or with `orStopped` stopped.
Ended Wait(pid_t pid, bool orStopped = false) {
    Ended ended;
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, orStopped ? WUNTRACED : 0) != pid) {
        return ended;
    }
    ended.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ended.stopped = WIFSTOPPED(status);
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended;
}

Ended RunEditor(const QStringList& args) {
    return Wait(Start(args));
}

// The steps the editor makes for `args`, in order, each "STEP<TAB>PATH",
// from a run of it.
QStringList Steps(const QStringList& args) {
    const auto run = RunProgram(KAVOTH_TRACK_EDIT, QStringList{"--steps"} + args);
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.err.toStdString();
    return QString::fromLocal8Bit(run.out).split('\n', Qt::SkipEmptyParts);
}

// The place (from 1) of the first step named `name` after step `after`;
// 0 when there is none.
int StepNumber(const QStringList& steps, const QString& name, int after = 0) {
    for (int i = after; i < steps.size(); ++i) {
        if (steps[i].section('\t', 0, 0) == name) {
            return i + 1;
        }
    }
    return 0;
}

// The place of the last step named `name` before step `before`.
int LastStepBefore(const QStringList& steps, const QString& name, int before) {
    for (int i = before - 1; i > 0; --i) {
        if (steps[i - 1].section('\t', 0, 0) == name) {
            return i;
        }
    }
    return 0;
}

class TrackEditRecovery : public ::testing::Test {
protected:
    void TearDown() override {
        SetStepHook({});
        SetJournalFolder(QString());
    }
};

class TrackEditCrash : public TrackEditRecovery, public ::testing::WithParamInterface<EditCase> {};

// For every step of the edit: the editor killed there, the edit recovered
// (every other time by the editor program, in a process of its own), and
// the tracks are those before the edit up to the commit, those after it
// from then on.
TEST_P(TrackEditCrash, AKillAtAnyStepIsFinishedOrUndoneAtTheNextStart) {
    const EditCase& c = GetParam();
    QStringList steps;
    {
        const Stage stage(c);
        ASSERT_TRUE(stage.written());
        steps = Steps(stage.Command({"--journal", stage.journal()}));
        EXPECT_TRUE(stage.Holds(c.after)) << "the edit run whole";
        EXPECT_EQ(Files(stage.journal()), QStringList());
    }
    const int journalPlaced = StepNumber(steps, "journal: writing");
    const int commit = StepNumber(steps, "journal: committing");
    const int journalRemoved = StepNumber(steps, "journal: remove", commit);
    ASSERT_GT(journalPlaced, 0);
    ASSERT_GT(commit, journalPlaced) << steps.join('\n').toStdString();

    for (int n = 1; n <= steps.size(); ++n) {
        SCOPED_TRACE(QString("killed at step %1: %2").arg(n).arg(steps[n - 1]).toStdString());
        const Stage stage(c);
        ASSERT_TRUE(stage.written());
        const Ended edit = RunEditor(
            stage.Command({"--journal", stage.journal(), "--kill-at", QString::number(n)}));
        ASSERT_TRUE(edit.killed);

        QStringList done;
        if (n % 2 == 1) {
            const auto recover = RunProgram(KAVOTH_TRACK_EDIT, {"recover", stage.journal()});
            ASSERT_TRUE(recover.finished);
            EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
            done = QString::fromLocal8Bit(recover.out).split('\n', Qt::SkipEmptyParts);
        } else {
            const Recovery recovery = RecoverInterruptedEdits(stage.journal());
            EXPECT_EQ(recovery.problems, QStringList());
            done = recovery.done;
        }

        EXPECT_EQ(Files(stage.journal()), QStringList());
        const bool edited = n > commit;
        EXPECT_TRUE(stage.Holds(edited ? c.after : c.before));
        // While the journal is in place the user is told what became of the
        // edit; before, nothing had changed, and after, all was done.
        ASSERT_EQ(done.size(), n > journalPlaced && n <= journalRemoved ? 1 : 0);
        if (!done.isEmpty()) {
            EXPECT_TRUE(done.front().contains(edited ? "finished" : "undone"))
                << done.front().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, TrackEditCrash, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Recovery itself killed at each of its steps, for an edit killed while it
// wrote, and at the start, middle and end of naming in: recovered once
// more, it ends as one recovery would have.
TEST_F(TrackEditRecovery, ARecoveryKilledPartWayIsRecoveredAgain) {
    for (const char* name : {"RunIntoMoreParts", "RunIntoFewerParts"}) {
        const EditCase& c = Case(name);
        QStringList steps;
        {
            const Stage stage(c);
            ASSERT_TRUE(stage.written());
            steps = Steps(stage.Command({"--journal", stage.journal()}));
        }
        const int commit = StepNumber(steps, "journal: committing");
        const int named = StepNumber(steps, "sync folder", commit);
        ASSERT_GT(commit, 0);
        ASSERT_GT(named, commit + 2);
        // The last file written, not yet synced; the first name given; half
        // of them; all of them; tidying up.
        for (const int editKill : {LastStepBefore(steps, "sync", commit), commit + 1,
                                   (commit + named) / 2, named, named + 2}) {
            const auto stageKilledAt = [&](const Stage& stage) {
                const Ended edit = RunEditor(stage.Command(
                    {"--journal", stage.journal(), "--kill-at", QString::number(editKill)}));
                return edit.killed;
            };
            QStringList recoverySteps;
            {
                const Stage stage(c);
                ASSERT_TRUE(stage.written() && stageKilledAt(stage));
                const auto run =
                    RunProgram(KAVOTH_TRACK_EDIT, {"--steps", "recover", stage.journal()});
                // Its steps, without the line it ends with for the user.
                recoverySteps = QString::fromLocal8Bit(run.out)
                                    .split('\n', Qt::SkipEmptyParts)
                                    .filter(QChar('\t'));
            }
            ASSERT_GT(recoverySteps.size(), 2);
            for (int m = 1; m <= recoverySteps.size(); ++m) {
                SCOPED_TRACE(QString("%1 killed at step %2, its recovery at %3: %4")
                                 .arg(name)
                                 .arg(editKill)
                                 .arg(m)
                                 .arg(recoverySteps[m - 1])
                                 .toStdString());
                const Stage stage(c);
                ASSERT_TRUE(stage.written() && stageKilledAt(stage));
                ASSERT_TRUE(RunEditor({"--kill-at", QString::number(m), "recover", stage.journal()})
                                .killed);
                const Recovery recovery = RecoverInterruptedEdits(stage.journal());
                EXPECT_EQ(recovery.problems, QStringList());
                EXPECT_EQ(Files(stage.journal()), QStringList());
                EXPECT_TRUE(stage.Holds(editKill > commit ? c.after : c.before));
            }
        }
    }
}

// A step that fails (as a full disk or a broken drive would) anywhere up to
// the last name given undoes the edit there and then; one while tidying up
// leaves the edit made, with a warning, and its hidden files are removed at
// the next start.
TEST_F(TrackEditRecovery, AFailureAtAnyStepUndoesTheEditOrLeavesItMade) {
    for (const char* name : {"RunIntoMoreParts", "RunIntoFewerParts", "SplitMany"}) {
        const EditCase& c = Case(name);
        QStringList steps;
        {
            const Stage stage(c);
            ASSERT_TRUE(stage.written());
            steps = Steps(stage.Command({"--journal", stage.journal()}));
        }
        const int commit = StepNumber(steps, "journal: committing");
        const int tidy = StepNumber(steps, "sync folder", commit) + 1;
        ASSERT_GT(commit, 0);
        for (int n = 1; n <= steps.size(); ++n) {
            SCOPED_TRACE(QString("%1 failing at step %2: %3")
                             .arg(name)
                             .arg(n)
                             .arg(steps[n - 1])
                             .toStdString());
            const Stage stage(c);
            ASSERT_TRUE(stage.written());
            int count = 0;
            SetStepHook([&count, n](const char*, const QString&) {
                if (++count == n) {
                    throw std::runtime_error("Input/output error");
                }
            });
            SetJournalFolder(stage.journal());
            // The edit through the library, as the window makes it.
            QStringList args = stage.Command({});
            const QString command = args.takeFirst();
            std::vector<QString> lists[3];
            std::size_t list = 0;
            for (const QString& arg : args) {
                if (arg == "--") {
                    ++list;
                } else {
                    lists[list].push_back(arg);
                }
            }
            std::vector<std::int64_t> frames;
            for (const QString& frame : lists[1]) {
                frames.push_back(frame.toLongLong());
            }
            const EditResult result =
                command == "splitrun"
                    ? kavoth::trackedit::SplitRunAt(lists[0], frames, lists[2])
                    : kavoth::trackedit::SplitTrackAt(lists[0].front(), frames, lists[2]);
            SetStepHook({});
            SetJournalFolder(QString());

            if (n < tidy) {
                EXPECT_FALSE(result);
                EXPECT_TRUE(result.error.contains("Input/output error"))
                    << result.error.toStdString();
                EXPECT_TRUE(stage.Holds(c.before));
                EXPECT_EQ(Files(stage.journal()), QStringList());
                continue;
            }
            EXPECT_TRUE(result) << result.error.toStdString();
            EXPECT_TRUE(result.warning.contains("Input/output error"))
                << result.warning.toStdString();
            const Recovery recovery = RecoverInterruptedEdits(stage.journal());
            EXPECT_EQ(recovery.problems, QStringList());
            EXPECT_TRUE(stage.Holds(c.after));
            EXPECT_EQ(Files(stage.journal()), QStringList());
        }
    }
}

// Each new file is complete when it is synced: the sync comes after its
// last write (FLAC's last frame and STREAMINFO, a WAV's pad byte), and the
// file is named in only after it.
TEST_F(TrackEditRecovery, EachFileIsCompleteWhenItIsSynced) {
    for (const char* name : {"JoinFlac", "SplitOnce", "RunIntoFewerParts"}) {
        SCOPED_TRACE(name);
        const EditCase& c = Case(name);
        const Stage stage(c);
        ASSERT_TRUE(stage.written());
        // The frames of each part, by the name of the track it becomes.
        std::map<QString, std::int64_t> expected;
        for (const Track& track : c.after) {
            expected[track.name] = track.frames;
        }
        QStringList synced;
        SetStepHook([&](const char* step, const QString& path) {
            if (QByteArray(step) == "sync") {
                const QString temp = QFileInfo(path).fileName();
                const QString track = temp.mid(1, temp.indexOf(".kavoth-edit-") - 1);
                const auto wav = ReadWav(path);
                EXPECT_EQ(wav.framesRead, expected[track]) << track.toStdString();
                EXPECT_EQ(wav.info.frames, expected[track]) << track.toStdString();
                if ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
                    EXPECT_EQ(QFileInfo(path).size() % 2, 0) << "a RIFF file has an even size";
                }
                synced.push_back(track);
            } else if (QByteArray(step) == "link" || QByteArray(step) == "rename") {
                EXPECT_EQ(synced.size(), static_cast<qsizetype>(c.after.size()))
                    << "a name is given before every file is synced";
            }
        });
        QStringList args = stage.Command({});
        const QString command = args.takeFirst();
        const EditResult result =
            command == "join" ? kavoth::trackedit::JoinTracks(args[0], args[1])
            : command == "split"
                ? kavoth::trackedit::SplitTrack(args[0], args[1].toLongLong(), args[2])
                : kavoth::trackedit::SplitRunAt({args[0], args[1], args[2]}, {3500}, {});
        SetStepHook({});
        ASSERT_TRUE(result) << result.error.toStdString();
        EXPECT_EQ(synced.size(), static_cast<qsizetype>(c.after.size()));
        EXPECT_TRUE(stage.Holds(c.after));
    }
}

// An edit killed just after its commit whose new track's name another
// program takes before the next start cannot be finished: it is undone,
// and the other program's file is left as it is.
TEST_F(TrackEditRecovery, ANameTakenBeforeTheNextStartUndoesTheEdit) {
    const EditCase& c = Case("RunIntoMoreParts");
    QStringList steps;
    {
        const Stage stage(c);
        ASSERT_TRUE(stage.written());
        steps = Steps(stage.Command({"--journal", stage.journal()}));
    }
    const int link = StepNumber(steps, "link", StepNumber(steps, "journal: committing"));
    ASSERT_TRUE(steps.value(link - 1).endsWith("/T4.wav"));
    const Stage stage(c);
    ASSERT_TRUE(stage.written());
    ASSERT_TRUE(
        RunEditor(stage.Command({"--journal", stage.journal(), "--kill-at", QString::number(link)}))
            .killed);
    {
        QFile taken(stage.tracks() + "/T4.wav");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("another program's");
    }

    const Recovery recovery = RecoverInterruptedEdits(stage.journal());
    EXPECT_EQ(recovery.problems, QStringList());
    ASSERT_EQ(recovery.done.size(), 1);
    EXPECT_TRUE(recovery.done.front().contains("undone")) << recovery.done.front().toStdString();
    EXPECT_EQ(Files(stage.journal()), QStringList());
    QFile taken(stage.tracks() + "/T4.wav");
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "another program's");
    ASSERT_TRUE(QFile::remove(stage.tracks() + "/T4.wav"));
    EXPECT_TRUE(stage.Holds(c.before));
}

// Everything under `root`: each file's path and bytes.
std::map<QString, QByteArray> Snapshot(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

// An edit at work in another instance of the program (stopped with
// SIGSTOP while its journal, or the next state of it, is being written) is
// left alone by a recovery meanwhile, and goes on to the end when
// continued.
TEST_F(TrackEditRecovery, AnEditAtWorkInAnotherProcessIsLeftAlone) {
    const EditCase& c = Case("RunIntoMoreParts");
    QStringList steps;
    {
        const Stage stage(c);
        ASSERT_TRUE(stage.written());
        steps = Steps(stage.Command({"--journal", stage.journal()}));
    }
    const int commit = StepNumber(steps, "journal: committing");
    ASSERT_GT(commit, 0);
    // The committing journal written but not yet in place; the first name
    // given.
    for (const int stop : {commit - 1, StepNumber(steps, "link", commit)}) {
        SCOPED_TRACE(steps[stop - 1].toStdString());
        const Stage stage(c);
        ASSERT_TRUE(stage.written());
        const pid_t pid = Start(
            stage.Command({"--journal", stage.journal(), "--stop-at", QString::number(stop)}));
        const Ended paused = Wait(pid, true);
        ASSERT_TRUE(paused.stopped);
        const auto before = Snapshot(QFileInfo(stage.tracks()).path());

        const Recovery recovery = RecoverInterruptedEdits(stage.journal());
        EXPECT_EQ(recovery.done, QStringList());
        EXPECT_EQ(recovery.problems, QStringList());
        EXPECT_TRUE(Snapshot(QFileInfo(stage.tracks()).path()) == before);

        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        EXPECT_EQ(Wait(pid).code, 0);
        EXPECT_TRUE(stage.Holds(c.after));
        EXPECT_EQ(Files(stage.journal()), QStringList());
    }
}

// A journal is outside input. One that names files other than an edit's
// own hidden files beside its tracks, or that is not whole, is left where
// it is, reported, and changes nothing: no file is removed, renamed or
// written. So is one whose folder is not there (a drive not mounted).
TEST_F(TrackEditRecovery, AJournalNamingOtherFilesChangesNothing) {
    QTemporaryDir dir;
    const QString tracks = dir.filePath("tracks");
    const QString other = dir.filePath("other");
    const QString journal = dir.filePath("journal");
    for (const QString& folder : {tracks, other, journal}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(tracks + "/T1.wav", "the first take"));
    ASSERT_TRUE(write(tracks + "/precious.wav", "the only take"));
    ASSERT_TRUE(write(other + "/.T9.wav.kavoth-edit-1-1", "a file elsewhere"));
    ASSERT_TRUE(write(tracks + "/.T1.wav.kavoth-edit-1-1", "a temporary file of T1"));
    ASSERT_TRUE(write(tracks + "/.T1.wav.kavoth-keep-1-2", "a second name of T1"));
    // A second name of the only take that is not one this program gives.
    ASSERT_EQ(::link(QFile::encodeName(tracks + "/precious.wav").constData(),
                     QFile::encodeName(tracks + "/copy.wav").constData()),
              0);
    const QString t = tracks;
    const struct {
        const char* name;
        QString body; // between the state line and the end line
        bool whole = true;
    } cases[] = {
        {"a temporary file in another folder",
         "new " + t + "/T9.wav " + other + "/.T9.wav.kavoth-edit-1-1\n"},
        {"a path through '..'",
         "new " + t + "/T9.wav " + t + "/../other/.T9.wav.kavoth-edit-1-1\n"},
        {"a temporary file that is a track",
         "replace " + t + "/T1.wav " + t + "/precious.wav " + t + "/.T1.wav.kavoth-keep-1-2\n"},
        {"a second name that is a track", "remove " + t + "/precious.wav " + t + "/copy.wav\n"},
        {"a temporary file of another track",
         "new " + t + "/T9.wav " + t + "/.T1.wav.kavoth-edit-1-1\n"},
        {"a relative path", "remove tracks/precious.wav tracks/.precious.wav.kavoth-keep-1-1\n"},
        {"a track named twice", "replace " + t + "/T1.wav " + t + "/.T1.wav.kavoth-edit-1-1 " + t +
                                    "/.T1.wav.kavoth-keep-1-2\nremove " + t + "/T1.wav " + t +
                                    "/.T1.wav.kavoth-keep-1-3\n"},
        {"a line cut short",
         "replace " + t + "/T1.wav " + t + "/.T1.wav.kavoth-edit-1-1 " + t +
             "/.T1.wav.kavoth-keep-1-2\n",
         false},
        {"a folder that is not there", "new " + dir.filePath("gone") + "/T9.wav " +
                                           dir.filePath("gone") + "/.T9.wav.kavoth-edit-1-1\n"},
    };
    for (const auto& k : cases) {
        for (const char* state : {"writing", "committing"}) {
            SCOPED_TRACE(QString("%1, %2").arg(k.name, state).toStdString());
            for (const QString& name : Files(journal)) {
                QFile::remove(journal + "/" + name);
            }
            ASSERT_TRUE(write(journal + "/edit-1-1.journal",
                              QByteArray("kavoth edit journal 1\nstate ") + state + "\n" +
                                  QFile::encodeName(k.body) + (k.whole ? "end\n" : "")));
            const auto before = Snapshot(dir.path());

            const Recovery recovery = RecoverInterruptedEdits(journal);
            EXPECT_EQ(recovery.done, QStringList());
            ASSERT_EQ(recovery.problems.size(), 1);
            EXPECT_TRUE(recovery.problems.front().contains("edit-1-1.journal"))
                << recovery.problems.front().toStdString();
            EXPECT_TRUE(Snapshot(dir.path()) == before);
        }
    }
    // Files in the journal folder that are not journals are not its to
    // touch either.
    for (const QString& name : Files(journal)) {
        QFile::remove(journal + "/" + name);
    }
    ASSERT_TRUE(write(journal + "/notes.txt", "the user's own"));
    const auto before = Snapshot(dir.path());
    const Recovery recovery = RecoverInterruptedEdits(journal);
    EXPECT_EQ(recovery.done, QStringList());
    EXPECT_EQ(recovery.problems, QStringList());
    EXPECT_TRUE(Snapshot(dir.path()) == before);
}

} // namespace
