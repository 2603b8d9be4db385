// Start-up holds no surprises: a schedule armed with its start already past
// records only once the window is ready, the free-space warning waits for
// the running program, and a termination signal during the first-run
// questions ends the program as Exit does.

#include "MainWindowFixture.h"
#include "support/Control.h"

#include "dialogs/TFormAudioTimer.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QTableView>

#include <csignal>

namespace {

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;

// Days since 30 December 1899, the fraction the time of day.
double Days(const QDateTime& moment) {
    return QDate(1899, 12, 30).daysTo(moment.date()) + moment.time().msecsSinceStartOfDay() / 864e5;
}

QString ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST_F(MainWindowTest, AScheduleWhoseStartHasPassedRecordsOnceStartUpHasFinished) {
    window->close();
    window.reset();
    // Armed an hour ago, to run for a century: far more than any disk holds,
    // so the free-space warning is due at start-up too.
    const QString timer = "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Timer";
    const QDateTime start = platform.now.addSecs(-3600);
    const QDateTime stop = platform.now.addYears(100);
    RegWriteValue(HKEY_CURRENT_USER, timer, "cbTimerOn.Checked", RegValue(true));
    RegWriteValue(HKEY_CURRENT_USER, timer, "StartDate", RegValue::dateTime(Days(start)));
    RegWriteValue(HKEY_CURRENT_USER, timer, "StartTime", RegValue::dateTime(Days(start)));
    RegWriteValue(HKEY_CURRENT_USER, timer, "StopDate", RegValue::dateTime(Days(stop)));
    RegWriteValue(HKEY_CURRENT_USER, timer, "StopTime", RegValue::dateTime(Days(stop)));

    // The user takes over a second to read each box: the schedule's ticks
    // arrive meanwhile.
    const QString first = OutDir() + "/Track001.wav";
    bool recordedDuringStartUp = false;
    bool warnedDuringStartUp = false;
    platform.whileMessageShown = [&](const QString&) {
        const bool startingUp = window == nullptr;
        warnedDuringStartUp = warnedDuringStartUp || startingUp;
        QTest::qWait(1300);
        recordedDuringStartUp = recordedDuringStartUp || (startingUp && QFile::exists(first));
    };
    window = std::make_unique<TFormAudioRecorderMain>(sound, platform);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(window->Controller().Recorder().isRecording());

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->Controller().Recorder().isRecording(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform.messages.isEmpty(); }, 5000));
    platform.whileMessageShown = nullptr;
    EXPECT_FALSE(recordedDuringStartUp);
    EXPECT_FALSE(warnedDuringStartUp);
    EXPECT_EQ(platform.kinds.front(), kavoth::MsgKind::Warning);
    // One track, in the first row of a list that start-up has finished.
    EXPECT_EQ(window->Controller().TrackCounter(), 1);
    EXPECT_EQ(window->RowCount(), 2);
    EXPECT_EQ(window->Cell(0, 0), "Nb");
    EXPECT_EQ(window->Cell(1, 1), "Track001.wav");
    EXPECT_TRUE(window->Controller().RecordingRuns());
    EXPECT_FALSE(Control<QAction>(window, "miGeneralOptions")->isEnabled());
    Control<QCheckBox>(Control<TFormAudioTimer>(window, "FormAudioTimer"), "cbTimerOn")
        ->setChecked(false);
    window->sbStopClick();
}

// The real program on its very first start, ended by SIGTERM (a logout)
// while it asks the first-run question: it closes as Exit does, saving its
// settings, and asks again at the next start.
TEST(StartUpProcess, SigtermDuringTheFirstRunQuestionClosesLikeExit) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath("out");
    const QString settings = root.path() + "/config/kavoth/user.reg";

    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(5000) && bus.waitForReadyRead(5000));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", root.path() + "/config");
    env.insert("XDG_CONFIG_DIRS", root.path() + "/machine");
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine()).trimmed());

    QProcess recorder;
    recorder.setProcessEnvironment(env);
    recorder.setWorkingDirectory(root.path() + "/out");
    recorder.start(KAVOTH_BINARY_DIR "/src/kavoth-recorder", {});
    ASSERT_TRUE(recorder.waitForStarted(10000));
    // Start-up writes its first setting just before it asks.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ReadAll(settings).contains("\"MaxMinSec\""); }, 20000));
    ::kill(static_cast<pid_t>(recorder.processId()), SIGTERM);
    ASSERT_TRUE(recorder.waitForFinished(15000));
    EXPECT_EQ(recorder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(recorder.exitCode(), 0);

    const QString saved = ReadAll(settings);
    EXPECT_TRUE(saved.contains("\"TrackCount\"=dword:00000000")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("\"Installed\"")) << saved.toStdString();

    bus.kill();
    bus.waitForFinished(5000);
}
