// The real program as a process: driven over D-Bus as the README shows,
// ended by SIGTERM, it closes as Exit does and saves its settings.

#include "ProgramProcess.h"
#include "support/TestWav.h"

TEST_F(ProgramProcessTest, SigtermClosesLikeExitAndSavesTheSettings) {
    UseCaptureDevice();
    Start();
    Send(3100);
    // Sound has reached the file when the signal comes.
    ASSERT_TRUE(WaitForTrack("Track001.wav", 16 * 1024));

    Signal(SIGTERM);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(Settings().contains("\"TrackCount\"=dword:00000001")) << Settings().toStdString();
    // The running recording was ended with a file that opens.
    const kavoth::test::TestWav track = kavoth::test::ReadWav(OutDir() + "/Track001.wav");
    ASSERT_TRUE(track.opened);
    EXPECT_GT(track.info.frames, 0);
}

namespace {

QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A program ended by a crash, a power cut or a kill saves nothing at close:
// what the next track's name is made of must be stored before its file is
// created, or the next start names its first track as an earlier one and
// truncates that recording.
TEST_F(ProgramProcessTest, AKilledProgramNeverMakesTheNextOneOverwriteATrack) {
    const QString namesKey = "Software\\Kavoth\\Track Names";
    WriteSetting(namesKey, "TrackNameList", QString("Intro\r\n"));
    UseCaptureDevice();
    Start();
    Send(3100);
    // Each earlier track holds sound when the program dies.
    ASSERT_TRUE(WaitForTrack("Intro.wav", 64 * 1024));
    Send(3100);
    ASSERT_TRUE(WaitForTrack("Track002.wav", 64 * 1024));
    Kill();
    EXPECT_EQ(ReadSetting("Software\\Kavoth", "TrackCount", 0).toInt(), 2);
    EXPECT_EQ(ReadSetting(namesKey, "TrackNameList", QString("unread")).toString().toStdString(),
              "");

    const QStringList earlier = {"Intro.wav", "Track002.wav"};
    QList<QByteArray> recorded;
    for (const QString& name : earlier) {
        recorded << Content(OutDir() + "/" + name);
    }
    Start();
    Send(3100);
    const auto earlierChanged = [&] {
        for (qsizetype i = 0; i < earlier.size(); ++i) {
            if (Content(OutDir() + "/" + earlier[i]) != recorded[i]) {
                return true;
            }
        }
        return false;
    };
    // The new track's file, or an earlier one taken over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(OutDir() + "/Track003.wav") || earlierChanged(); }, 20000));
    EXPECT_FALSE(earlierChanged());
    EXPECT_TRUE(QFile::exists(OutDir() + "/Track003.wav"));
    EXPECT_EQ(QDir(OutDir()).entryList(QDir::Files).size(), 3);
}

// One copy per settings folder: each copy keeps the track counter in memory
// and stores it at close, so a second copy, closed last, would store a stale
// counter and the next start would record over Track001.wav. A later start
// on the same settings hands over to the running copy and ends.
TEST_F(ProgramProcessTest, ASecondStartHandsOverAndNoTrackIsRecordedOver) {
    UseCaptureDevice();
    Start();
    Send(3100);
    ASSERT_TRUE(WaitForTrack("Track001.wav", 16 * 1024));
    Send(3100);
    ASSERT_TRUE(WaitForTrack("Track002.wav", 16 * 1024));
    Send(3200);

    // Without a display: a start that opened a window would end at once with
    // the toolkit's fatal error.
    const Run second = RunToEnd({}, WithoutDisplay(), 10000);
    ASSERT_TRUE(second.ended) << "the second start is still running";
    EXPECT_EQ(second.status, QProcess::NormalExit);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.err.startsWith("kavoth-recorder: already running"))
        << second.err.toStdString();
    EXPECT_EQ(second.err.count('\n'), 1) << second.err.toStdString();
    EXPECT_TRUE(second.out.isEmpty());
    // The running copy goes on and answers a script that waits for it.
    ASSERT_EQ(program.state(), QProcess::Running);
    Send(3200, true);

    Signal(SIGTERM);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(ReadSetting("Software\\Kavoth", "TrackCount", 0).toInt(), 2);
    const QStringList earlier = {"Track001.wav", "Track002.wav"};
    QList<QByteArray> recorded;
    for (const QString& name : earlier) {
        recorded << Content(OutDir() + "/" + name);
        ASSERT_FALSE(recorded.back().isEmpty()) << name.toStdString();
    }

    Start();
    Send(3100);
    const auto earlierChanged = [&] {
        for (qsizetype i = 0; i < earlier.size(); ++i) {
            if (Content(OutDir() + "/" + earlier[i]) != recorded[i]) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(OutDir() + "/Track003.wav") || earlierChanged(); }, 20000));
    EXPECT_FALSE(earlierChanged());
    EXPECT_TRUE(QFile::exists(OutDir() + "/Track003.wav"));
}

// The later start's line is the running copy's answer: the copy logs that
// it raised its window before it answers.
TEST_F(ProgramProcessTest, TheHandOverRaisesTheRunningCopysWindow) {
    UseCaptureDevice();
    env.insert("QT_LOGGING_RULES", "kavoth.remote.info=true");
    Start();

    const Run second = RunToEnd({}, WithoutDisplay(), 10000);
    ASSERT_TRUE(second.ended) << "the second start is still running";
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.err.toStdString(),
              "kavoth-recorder: already running; its window was raised.\n");
    QByteArray log;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            log += program.readAllStandardError();
            return log.contains("Activate: the window was raised");
        },
        5000))
        << log.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
}

// Copies on settings folders of their own are independent, also on one bus:
// the second runs without remote control, and a start on its settings finds
// it and asks no other copy to show its window.
TEST_F(ProgramProcessTest, ACopyOnOtherSettingsIsNeitherBlockedNorRaised) {
    UseCaptureDevice();
    const QString otherConfig = root.path() + "/other";
    ASSERT_TRUE(QDir(root.path()).mkpath("other/kavoth"));
    ASSERT_TRUE(
        QFile::copy(root.path() + "/config/kavoth/user.reg", otherConfig + "/kavoth/user.reg"));
    QProcessEnvironment otherEnv = env;
    otherEnv.insert("XDG_CONFIG_HOME", otherConfig);
    otherEnv.insert("QT_LOGGING_RULES", "kavoth.remote.info=true");
    Start(other, otherEnv);
    ASSERT_EQ(NameOwner(), other.processId());

    Launch(program, env);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LockFilePid() == program.processId(); }, 20000))
        << "the copy on the test's settings did not take their lock";

    const Run third = RunToEnd({}, WithoutDisplay(), 10000);
    ASSERT_TRUE(third.ended) << "the third start is still running";
    EXPECT_EQ(third.exitCode, 0);
    const QByteArray expected =
        QString("kavoth-recorder: already running (process %1) on the settings in %2/kavoth; its "
                "window could not be raised: the name com.kavoth.AudioRecorder on this D-Bus "
                "session bus belongs to another program.\n")
            .arg(program.processId())
            .arg(root.path() + "/config")
            .toUtf8();
    EXPECT_EQ(third.err.toStdString(), expected.toStdString());
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(other.state(), QProcess::Running);
    EXPECT_FALSE(other.readAllStandardError().contains("Activate"));
}

// The kernel lets go of the lock when its holder dies, however it dies: a
// copy ended by SIGKILL blocks no later start. The file stays behind with the
// dead copy's number in it.
TEST_F(ProgramProcessTest, AKilledCopysLockDoesNotBlockTheNextStart) {
    UseCaptureDevice();
    Start();
    const qint64 first = program.processId();
    ASSERT_EQ(LockFilePid(), first);
    ASSERT_FALSE(LockIsFree());

    Kill();
    EXPECT_EQ(LockFilePid(), first);
    EXPECT_TRUE(LockIsFree());

    Start();
    EXPECT_EQ(NameOwner(), program.processId());
    EXPECT_EQ(LockFilePid(), program.processId());
    const Run later = RunToEnd({}, WithoutDisplay(), 10000);
    EXPECT_EQ(later.err.toStdString(),
              "kavoth-recorder: already running; its window was raised.\n");
}

// The terminal's options are answered before the lock is looked at, without
// a display, while a copy runs.
TEST_F(ProgramProcessTest, HelpAndVersionAnswerWhileACopyRuns) {
    UseCaptureDevice();
    Start();
    ASSERT_EQ(LockFilePid(), program.processId());
    const std::pair<const char*, const char*> cases[] = {
        {"--help", "Usage: kavoth-recorder"},
        {"--version", "kavoth-recorder (Kavoth Audio Recorder)"},
    };
    for (const auto& [option, answer] : cases) {
        SCOPED_TRACE(option);
        const Run run = RunToEnd({option}, WithoutDisplay(), 10000);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith(answer)) << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    EXPECT_EQ(program.state(), QProcess::Running);
}

// A lock that cannot be taken does not keep the user from recording: the
// recorder says why and runs.
TEST_F(ProgramProcessTest, ALockThatCannotBeTakenIsSaidAndTheRecorderRuns) {
    UseCaptureDevice();
    ASSERT_TRUE(QFile::link(root.path() + "/elsewhere", LockPath()));
    Start();
    EXPECT_EQ(NameOwner(), program.processId());
    QByteArray err;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            err += program.readAllStandardError();
            return err.contains('\n');
        },
        5000));
    EXPECT_TRUE(err.startsWith("kavoth-recorder: The settings folder could not be locked: " +
                               QFile::encodeName(LockPath()) + ": it is a symbolic link."))
        << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/elsewhere"));
}
