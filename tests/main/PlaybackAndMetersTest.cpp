// Playback from the track list and the meters' input, on the scripted
// devices.

#include "MainWindowFixture.h"
#include "support/Control.h"

#include "controls/TLevelMeter.h"

#include <QFile>
#include <QTableView>

#include <cstdint>
#include <vector>

// Drives the main window through its click handlers and checks what reaches the scripted sound
// device. Tests first record short tracks of one constant value, so that a single sample pulled
// from playback tells which track is playing. Recording, writing and playback go on beside the
// clicks, so tests wait with an event loop running, or until the writer is done, before they check
// a result. The meter test instead follows which level source the window uses before, during and
// after a recording.
class PlaybackTest : public MainWindowTest {
protected:
    // Records `buffers` buffers of a constant sample value into a new track.
    void RecordTrack(int buffers, std::int16_t value) {
        window->sbRecordClick();
        // 8096 bytes are 2024 frames of 16-bit stereo. Both channels get the value low byte first:
        // 1111 is 0x0457, stored as 0x57, 0x04.
        std::vector<std::uint8_t> data(8096);
        for (std::size_t i = 0; i < data.size(); i += 2) {
            data[i] = static_cast<std::uint8_t>(value & 0xff);
            data[i + 1] = static_cast<std::uint8_t>((value >> 8) & 0xff);
        }
        for (int i = 0; i < buffers; ++i) {
            ASSERT_TRUE(sound.feed(data));
        }
        // Integer division rounds down, so the wait never asks for more than was fed: two buffers
        // give 4048000 / 44100 = 91 ms. Stop comes only after the recorder has counted them all.
        const std::int64_t expected = buffers * 2024 * 1000LL / 44100;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->Controller().Recorder().recordedTimeMs() >= expected; }, 5000));
        window->sbStopClick();
    }

    std::int16_t FirstPlayedSample() {
        // Four bytes are one stereo frame, of which the left sample is returned. A device that
        // delivers nothing gives 0, which no expected value equals.
        const std::vector<std::uint8_t> bytes = sound.pull(4);
        return bytes.size() < 2 ? 0 : static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    }
};

TEST_F(PlaybackTest, PlayPlaysTheSelectedTrackUntilItsEnd) {
    RecordTrack(2, 1111);
    ASSERT_EQ(window->Row(), 1);
    window->sbPlayClick();
    // Once the writer has closed the track.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().PlaybackRuns(); }, 5000));
    EXPECT_FALSE(Control<QTableView>(window, "Grid")->isEnabled());
    EXPECT_TRUE(sound.playbackRunning());
    EXPECT_EQ(FirstPlayedSample(), 1111);

    // Record is refused while playing.
    const int counter = window->Controller().TrackCounter();
    window->sbRecordClick();
    EXPECT_EQ(window->Controller().TrackCounter(), counter);

    // The device drains the file: playback ends by itself.
    while (!sound.pull(4096).empty() && sound.playbackRunning()) {
    }
    // The end is noticed through the event loop, so the empty device alone does not yet mean that
    // playback has stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Controller().PlaybackRuns(); }, 5000));
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
}

TEST_F(PlaybackTest, NextWhilePlayingStartsTheNextTrackFromItsBeginning) {
    RecordTrack(2, 1111);
    RecordTrack(2, 2222);
    window->SetRow(1);
    window->sbPlayClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().PlaybackRuns(); }, 5000));
    EXPECT_EQ(FirstPlayedSample(), 1111);
    window->sbNextClick();
    EXPECT_EQ(window->Row(), 2);
    // No wait here, unlike after Play: the next track must already be running when the click
    // returns.
    ASSERT_TRUE(window->Controller().PlaybackRuns());
    EXPECT_EQ(FirstPlayedSample(), 2222);
    window->sbNextClick(); // wraps to row 1
    EXPECT_EQ(window->Row(), 1);
    EXPECT_EQ(FirstPlayedSample(), 1111);
    window->sbStopClick();
    EXPECT_FALSE(window->Controller().PlaybackRuns());
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
}

TEST_F(PlaybackTest, PlayDoesNothingWithoutAFileOrOnTheTitleRow) {
    RecordTrack(1, 5);
    window->SetRow(0);
    window->sbPlayClick();
    EXPECT_FALSE(window->Controller().PlaybackRuns());
    window->SetRow(1);
    // The writer must have closed the track before it is removed; otherwise Play could still be
    // waiting for it, and the check right after the click would prove nothing.
    window->Controller().Recorder().waitUntilWritten();
    ASSERT_TRUE(QFile::remove(OutDir() + "/Track001.wav"));
    window->sbPlayClick();
    EXPECT_FALSE(window->Controller().PlaybackRuns());
    EXPECT_TRUE(platform.messages.isEmpty());
}

TEST_F(PlaybackTest, AnOutputThatWillNotOpenIsSaidInAnErrorBox) {
    RecordTrack(1, 5);
    // With the track already written, Play tries the device within the click, so the error can be
    // checked at once.
    window->Controller().Recorder().waitUntilWritten();
    sound.setPlaybackError("device busy");
    window->sbPlayClick();
    EXPECT_FALSE(window->Controller().PlaybackRuns());
    // Stops the test here if there is no message, since front() on an empty list is undefined.
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.kinds.front(), kavoth::MsgKind::Error);
    EXPECT_TRUE(platform.messages.front().contains("device busy"));
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
}

TEST_F(PlaybackTest, MetersFollowTheInputThenTheRecordingThenTheInput) {
    window->show(); // the meters look at their input only while shown
    EXPECT_EQ(window->MeterInput(), &window->Controller().Input().tap());
    EXPECT_TRUE(window->Controller().Input().isOpen());
    window->sbRecordClick();
    EXPECT_EQ(window->MeterInput(), &window->RecorderLevels());
    // The recording takes over from the monitoring input, which opens again after Stop.
    EXPECT_FALSE(window->Controller().Input().isOpen());
    std::vector<std::uint8_t> loud(8096, 0);
    loud[0] = 0x10;
    loud[1] = 0x27; // 10000 on the left
    ASSERT_TRUE(sound.feed(loud));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->Controller().Recorder().recordedTimeMs() > 0; }, 5000));
    // The left meter shows the recorded peak (the meter polls the tap itself).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Control<TLevelMeter>(window, "levelLeft")->Level() >= 5000; }, 5000));
    // Stop comes after the level check because it switches the meters back to the input's tap,
    // away from the recorded peak.
    window->sbStopClick();
    EXPECT_EQ(window->MeterInput(), &window->Controller().Input().tap());
    EXPECT_TRUE(window->Controller().Input().isOpen());
}
