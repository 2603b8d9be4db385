// A recording whose input device goes away (unplugged, or the sound server
// restarted): the track is closed, the window waits for the sound, and the
// recording goes on in the next track once the device is back.

#include "DevicesDialog.h"
#include "RecordingWindowFixture.h"
#include "controls/TKVButton.h"
#include "dialogs/TFormAboutKavoth.h"
#include "dialogs/TFormAudioTimer.h"
#include "support/Control.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

#include <functional>

using kavoth::test::kBuffer;
using kavoth::test::ReadSamples;

namespace {

class InputLossTest : public RecordingWindowTest {
protected:
    // Records three buffers into the first track, then the device goes away;
    // `present` says whether the sound system lists it meanwhile.
    void RecordThenLoseTheInput(bool present) {
        window->sbRecordClick();
        ASSERT_TRUE(window->Controller().Recorder().isRecording());
        Feed(3);
        sound.setInputPresent(present);
        sound.loseCapture();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().WaitingForInput(); }, 5000));
    }

    // What the window shows while it waits: still recording to every
    // command, with no track running and nothing asked.
    void ExpectWaiting() {
        EXPECT_TRUE(window->Controller().WaitingForInput());
        EXPECT_FALSE(window->Controller().Recorder().isRecording());
        EXPECT_TRUE(window->Controller().RecordingRuns());
        EXPECT_FALSE(Control<QTableView>(window, "Grid")->isEnabled());
        EXPECT_FALSE(Control<QAction>(window, "miGeneralOptions")->isEnabled());
        EXPECT_FALSE(Control<QAction>(window, "miInputDevice")->isEnabled());
        EXPECT_TRUE(Control<QLabel>(window, "ledRecordOn")->isVisibleTo(window.get()) ||
                    Control<QLabel>(window, "lblTime")->isVisibleTo(window.get()));
        EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Waiting for the sound input"))
            << window->statusBar()->currentMessage().toStdString();
        EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('|').toStdString();
    }

    // The second track holds the buffers fed after the return.
    void ExpectSecondTrackHoldsTheFedSound() {
        Feed(2, 1000);
        window->sbStopClick();
        EXPECT_EQ(window->RowCount(), 3);
        EXPECT_EQ(window->Cell(1, 2), "Track002.wav");
        EXPECT_EQ(window->Controller().TrackCounter(), 2);
        window.reset();
        EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav").size(), 3u * kBuffer / 2);
        const auto second = ReadSamples(OutDir() + "/Track002.wav");
        ASSERT_EQ(second.size(), 2u * kBuffer / 2);
        EXPECT_EQ(second.front(), 1000);
    }
};

TEST_F(InputLossTest, TheTrackIsClosedAndTheNextStartsWhenTheDeviceIsAnnouncedBack) {
    RecordThenLoseTheInput(false);
    ExpectWaiting();
    EXPECT_EQ(window->RowCount(), 2);
    window->Controller().Recorder().waitUntilWritten();
    EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav").size(), 3u * kBuffer / 2);

    // Commands that are refused while a recording runs stay refused.
    window->miNewClick();
    DevicesDialogLines seen;
    EXPECT_FALSE(UseDevicesDialog(*window, seen));
    window->SetRow(1);
    window->sbPlayClick();
    EXPECT_FALSE(window->Controller().PlaybackRuns());
    EXPECT_TRUE(QFileInfo::exists(OutDir() + "/Track001.wav"));
    EXPECT_TRUE(platform.messages.isEmpty());

    // A notice while the device is still missing changes nothing; nor does
    // a Record, which tries it at once.
    sound.announceDevicesChanged();
    QCoreApplication::processEvents();
    window->sbRecordClick();
    ExpectWaiting();
    EXPECT_EQ(window->RowCount(), 2);

    sound.setInputPresent(true);
    sound.announceDevicesChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_FALSE(window->Controller().WaitingForInput());
    EXPECT_FALSE(window->statusBar()->currentMessage().startsWith("Waiting"));
    EXPECT_FALSE(Control<QLabel>(window, "lblInputLost")->isVisibleTo(window.get()));
    ExpectSecondTrackHoldsTheFedSound();
}

// Without a notice (a sound system that says nothing) the retry finds the
// device; a start that fails meanwhile leaves no row and no number used.
TEST_F(InputLossTest, TheRetryFindsTheDeviceAndAFailedStartKeepsWaiting) {
    RecordThenLoseTheInput(true);
    // Listed, but every start fails until the retry after this one.
    sound.setCaptureError("Device or resource busy");
    QTest::qWait(1500);
    ExpectWaiting();
    EXPECT_EQ(window->RowCount(), 2);
    EXPECT_EQ(window->Controller().TrackCounter(), 1);

    sound.setCaptureError("");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->Controller().Recorder().isRecording(); }, 3000));
    EXPECT_FALSE(window->Controller().WaitingForInput());
    ExpectSecondTrackHoldsTheFedSound();
}

TEST_F(InputLossTest, StopEndsTheWaitWithoutANewTrack) {
    RecordThenLoseTheInput(false);
    window->sbStopClick();
    EXPECT_FALSE(window->Controller().WaitingForInput());
    EXPECT_FALSE(window->Controller().RecordingRuns());
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
    EXPECT_TRUE(Control<QAction>(window, "miInputDevice")->isEnabled());

    sound.setInputPresent(true);
    sound.announceDevicesChanged();
    QTest::qWait(1300); // past a retry
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->RowCount(), 2);
    EXPECT_TRUE(platform.messages.isEmpty());
}

TEST_F(InputLossTest, TheTimersStopMomentEndsTheWait) {
    auto& timer = *Control<TFormAudioTimer>(window, "FormAudioTimer");
    const auto at = [](int h, int m, int s) {
        return QDateTime(QDate(2026, 12, 14), QTime(h, m, s));
    };
    timer.SetStartMoment(at(20, 0, 0));
    timer.SetStopMoment(at(20, 0, 30));
    platform.now = at(19, 59, 58);
    Control<QCheckBox>(&timer, "cbTimerOn")->setChecked(true);
    const auto tickUntil = [&](const QDateTime& until, const std::function<bool()>& done) {
        while (platform.now < until && !done()) {
            platform.now = platform.now.addSecs(1);
            timer.TimerTimer();
        }
        return done();
    };
    ASSERT_TRUE(
        tickUntil(at(20, 0, 5), [&] { return window->Controller().Recorder().isRecording(); }));
    Feed(3);
    sound.setInputPresent(false);
    sound.loseCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().WaitingForInput(); }, 5000));

    ASSERT_TRUE(tickUntil(at(20, 1, 0), [&] { return !window->Controller().RecordingRuns(); }));
    // At the first tick past the stop moment, as without the loss.
    EXPECT_GE(platform.now, at(20, 0, 30));
    EXPECT_LE(platform.now, at(20, 0, 31));
    EXPECT_FALSE(window->Controller().WaitingForInput());
    sound.setInputPresent(true);
    sound.announceDevicesChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->RowCount(), 2);
}

// The device comes back while a modal box runs its own event loop: the
// recording goes on from that loop, and the box closes as usual.
TEST_F(InputLossTest, TheDeviceComingBackUnderAModalBoxResumesTheRecording) {
    RecordThenLoseTheInput(false);
    bool resumedUnderTheBox = false;
    ASSERT_TRUE(WithModal<TFormAboutKavoth>(
        [&](TFormAboutKavoth* about) {
            sound.setInputPresent(true);
            sound.announceDevicesChanged();
            resumedUnderTheBox = QTest::qWaitFor(
                [&] { return window->Controller().Recorder().isRecording(); }, 2000);
            Control<TKVButton>(about, "pbClose")->Click();
        },
        [&] { window->miAboutClick(); }));
    EXPECT_TRUE(resumedUnderTheBox);
    EXPECT_FALSE(window->Controller().WaitingForInput());
    ExpectSecondTrackHoldsTheFedSound();
}

} // namespace
