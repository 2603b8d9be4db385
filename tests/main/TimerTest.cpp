// Timer recording driving the main window: the schedule on a scripted clock,
// its guards (sleep and free space), and re-arming after a restart.

#include "MainWindowFixture.h"
#include "dialogs/TFormAudioTimer.h"
#include "main/FreeSpace.h"
#include "main/SleepInhibitor.h"
#include "support/Control.h"

#include <QCheckBox>
#include <QFile>
#include <QTimer>

#include <memory>

namespace {

// All moments fall on one fixed day, so the tests differ only in the time of day and no schedule
// here crosses midnight.
QDateTime At(int h, int mi, int s) {
    return QDateTime(QDate(2026, 12, 14), QTime(h, mi, s));
}

// Stands in for the system's sleep lock and counts how many are held. The guard takes ownership of
// the backend, so the count lives in the test and is reached by reference.
class FakeLock : public kavoth::SleepInhibitor::Backend {
public:
    explicit FakeLock(int& held) : held(held) {}
    int Acquire(const QString&) override {
        ++held;
        // Any fixed handle would do; Release checks that the guard hands back the one it was
        // given.
        return 7;
    }
    void Release(int handle) override {
        EXPECT_EQ(handle, 7);
        --held;
    }
    int& held;
};

class TimerTest : public MainWindowTest {
protected:
    TFormAudioTimer& Dialog() { return *Control<TFormAudioTimer>(window, "FormAudioTimer"); }
    QCheckBox* TimerOn() { return Control<QCheckBox>(&Dialog(), "cbTimerOn"); }

    // Checking the box is what arms the schedule and measures the free space, so both moments and
    // the clock must be set before it.
    void Arm(const QDateTime& start, const QDateTime& stop, const QDateTime& now) {
        Dialog().SetStartMoment(start);
        Dialog().SetStopMoment(stop);
        platform.now = now;
        TimerOn()->setChecked(true);
    }

    // One tick a second until `until`; returns the first tick at which
    // `condition` held, or an invalid moment.
    QDateTime TickUntil(const QDateTime& until, const std::function<bool()>& condition) {
        // The clock moves before the tick, so the starting moment itself gets no tick and `until`
        // does: from 20:00:00 to 20:00:11 makes eleven ticks. No real time passes, as the dialog's
        // tick is called directly.
        while (platform.now < until) {
            platform.now = platform.now.addSecs(1);
            Dialog().TimerTimer();
            if (condition()) {
                return platform.now;
            }
        }
        // An invalid moment equals none of the expected ones, so a condition that never held fails
        // the caller's comparison.
        return QDateTime();
    }

    void StartPlaybackOfARecordedTrack() {
        window->sbRecordClick();
        std::vector<std::uint8_t> data(8096, 0);
        // Each buffer is 2024 frames of 16 bit stereo, about 46 ms at 44100 Hz, so the track lasts
        // some 184 ms.
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(sound.feed(data));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->Controller().Recorder().recordedTimeMs() > 0; }, 5000));
        window->sbStopClick();
        // Row 0 holds the headings, so the first track is in row 1.
        window->SetRow(1);
        window->sbPlayClick();
        // Once the writer has closed the track.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().PlaybackRuns(); }, 5000));
    }
};

TEST_F(TimerTest, AnEveningScheduleRecordsOneTrackBetweenTheTicksAfterItsMoments) {
    Arm(At(22, 0, 0), At(23, 0, 0), At(21, 59, 0));
    const QDateTime started =
        TickUntil(At(23, 30, 0), [&] { return window->Controller().Recorder().isRecording(); });
    // The tick at exactly 22:00:00 does not start the recording; the first one past the moment
    // does. The stop follows the same rule.
    EXPECT_EQ(started, At(22, 0, 1));
    EXPECT_TRUE(window->Controller().RecordingRuns());
    const QString track = window->Cell(1, 1);
    EXPECT_FALSE(track.isEmpty());

    const QDateTime stopped =
        TickUntil(At(23, 30, 0), [&] { return !window->Controller().Recorder().isRecording(); });
    EXPECT_EQ(stopped, At(23, 0, 1));
    EXPECT_FALSE(window->Controller().RecordingRuns());
    // Reaching the stop moment also switches the timer off, so the schedule does not run again.
    EXPECT_FALSE(TimerOn()->isChecked());
    EXPECT_EQ(TimerOn()->text(), "The timer is off");
    // Stopping does not wait for the writer, so the file is looked for only after it has finished.
    window->Controller().Recorder().waitUntilWritten();
    EXPECT_TRUE(QFile::exists(OutDir() + "/" + track));
}

TEST_F(TimerTest, AtTheStartMomentAHandMadeRecordingIsSplitIntoANewTrack) {
    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    const int counter = window->Controller().TrackCounter();
    Arm(At(20, 0, 10), At(20, 5, 0), At(20, 0, 0));
    // The eleventh tick, at 20:00:11, is the first past the start, so the split happens exactly
    // once.
    TickUntil(At(20, 0, 11), [] { return false; });
    EXPECT_EQ(window->Controller().TrackCounter(), counter + 1);
    EXPECT_EQ(window->Row(), 2);
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
}

TEST_F(TimerTest, APlayingTrackAtTheStartIsLeftAloneAndStoppedAtTheStopMoment) {
    StartPlaybackOfARecordedTrack();
    const int counter = window->Controller().TrackCounter();
    Arm(At(20, 0, 5), At(20, 0, 30), At(20, 0, 0));
    TickUntil(At(20, 0, 10), [] { return false; });
    // The schedule counts as started although it recorded nothing, and this lets the stop moment
    // end the playback later.
    EXPECT_TRUE(Dialog().TimerStarted);
    EXPECT_TRUE(window->Controller().PlaybackRuns());
    EXPECT_EQ(window->Controller().TrackCounter(), counter);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());

    const QDateTime stopped =
        TickUntil(At(20, 1, 0), [&] { return !window->Controller().PlaybackRuns(); });
    EXPECT_EQ(stopped, At(20, 0, 31));
    EXPECT_FALSE(TimerOn()->isChecked());
}

TEST_F(TimerTest, AnArmedTimerIsArmedAgainAfterARestartAndActsAtTheNextTick) {
    Arm(At(21, 0, 0), At(21, 30, 0), At(20, 0, 0));
    Restart();
    ASSERT_TRUE(TimerOn()->isChecked());
    EXPECT_TRUE(Dialog().ScheduleRunning());
    EXPECT_EQ(Dialog().StartMoment().time(), QTime(21, 0, 0));
    // The clock jumps ten minutes past the start without a tick between: a start that was missed
    // is caught up while the stop is still ahead.
    platform.now = At(21, 10, 0);
    Dialog().TimerTimer();
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
}

TEST_F(TimerTest, ArmingWarnsWhenTheSpanWillNotFitButArmsAnyway) {
    qint64 free = 0;
    QString askedFolder;
    // The lambda reads `free` by reference, so the test can change the answer between two armings.
    window->SetFreeBytesOf([&](const QString& folder) {
        askedFolder = folder;
        return free;
    });
    // One hour at 44100 Hz, 16 bit stereo: 635 MB.
    free = 176400LL * 3600 + 44;
    // Exactly enough space: 176400 bytes a second for 3600 seconds plus 44 for the header. The
    // hour until the start is not counted.
    Arm(At(22, 0, 0), At(23, 0, 0), At(21, 0, 0));
    EXPECT_TRUE(platform.messages.isEmpty());
    EXPECT_EQ(askedFolder, OutDir());

    // The space is measured at arming, so the timer goes off and on again to have one byte less
    // noticed.
    TimerOn()->setChecked(false);
    free -= 1;
    TimerOn()->setChecked(true);
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.kinds.front(), kavoth::MsgKind::Warning);
    EXPECT_TRUE(platform.messages.front().contains("free"))
        << platform.messages.front().toStdString();
    EXPECT_TRUE(Dialog().ScheduleRunning());
}

TEST_F(TimerTest, TheMachineStaysAwakeWhileArmedOrRecording) {
    int held = 0;
    window->SleepGuard()->SetBackend(std::make_unique<FakeLock>(held));
    EXPECT_EQ(held, 0);

    // Armed but not yet recording, the timer alone holds the lock. When the recording joins it the
    // count stays 1, as both share one lock.
    Arm(At(22, 0, 0), At(22, 0, 30), At(21, 59, 58));
    EXPECT_EQ(held, 1);
    TickUntil(At(22, 0, 1), [] { return false; });
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(held, 1);
    TimerOn()->setChecked(false);
    EXPECT_EQ(held, 1) << "the recording still runs";
    window->sbStopClick();
    EXPECT_EQ(held, 0);

    // A recording made by hand takes the lock too, with the timer off.
    window->sbRecordClick();
    EXPECT_EQ(held, 1);
    window->sbStopClick();
    EXPECT_EQ(held, 0);
}

} // namespace

namespace {

TEST(FreeSpace, AFolderStillToBeCreatedIsMeasuredOnItsNearestExistingParent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::int64_t parent = FreeSpace::BytesAvailable(dir.path());
    ASSERT_GT(parent, 0);
    const std::int64_t missing = FreeSpace::BytesAvailable(dir.path() + "/not/yet/made");
    // Both measure the same file system; other writers may move it a little.
    EXPECT_NEAR(static_cast<double>(missing), static_cast<double>(parent), 64.0 * 1024 * 1024);
}

TEST(FreeSpace, TheSpanRunsFromTheLaterOfStartAndNowAndIsNeverUnderASecond) {
    const QDate day(2026, 12, 14);
    const struct {
        QTime start, stop, now;
        std::int64_t seconds;
    } cases[] = {
        {QTime(22, 0), QTime(23, 0), QTime(21, 0), 3600},
        {QTime(22, 0), QTime(23, 0), QTime(22, 30), 1800},
        {QTime(22, 0), QTime(21, 0), QTime(20, 0), 1},
        {QTime(8, 0), QTime(9, 0), QTime(20, 0), 1},
    };
    // At 100 bytes a second the second case needs 100 * 1800 + 44 = 180044 bytes, as half the hour
    // has gone. In the last two the stop lies before the start or before now, and the span is held
    // at one second.
    for (const auto& c : cases) {
        EXPECT_EQ(FreeSpace::BytesNeeded(100, QDateTime(day, c.start), QDateTime(day, c.stop),
                                         QDateTime(day, c.now)),
                  100 * c.seconds + 44);
    }
    // Space equal to the need is enough; one byte short warns.
    EXPECT_TRUE(FreeSpace::Warning(100, 100).isEmpty());
    EXPECT_TRUE(FreeSpace::Warning(100, -1).isEmpty()) << "unknown free space warns of nothing";
    EXPECT_FALSE(FreeSpace::Warning(101, 100).isEmpty());
}

} // namespace
