// Recording from the window: Record, Record again (split), Stop, the
// counters, the recording look and failures, on the scripted sound device.

#include "RecordingWindowFixture.h"
#include "support/Control.h"
#include "support/FlacReaders.h"
#include "support/Samples24.h"
#include "support/TestWav.h"

#include "controls/TBitmapSlider.h"
#include "dialogs/TFormRecorderOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

using kavoth::test::Counting;
using kavoth::test::kBuffer;
using kavoth::test::ReadSamples;

class RecordingTest : public RecordingWindowTest {
protected:
    // Records in Auto Track mode with a minimum length of 1 s and feeds
    // digital silence a buffer at a time until the analysis asks for a split
    // (from inside the data event); `command` is queued behind that buffer,
    // as a key press or a remote message arriving meanwhile would be. Returns
    // the number of buffers the first track took, 0 if no split came.
    int RequestSplitWithCommandQueued(const std::function<void()>& command) {
        Control<TBitmapSlider>(window, "MinSec")->SetPosition(1);
        Control<QCheckBox>(window, "cbAutoTrack")->setChecked(true);
        bool requested = false;
        int buffers = 0;
        const auto connection = QObject::connect(
            &window->Controller().Recorder(), &kavoth::audio::TrackRecorder::bufferFilled,
            window.get(), [&](kavoth::audio::WaveHeader*) {
                ++buffers;
                if (!requested && window->Controller().Session().SplitPending()) {
                    requested = true;
                    QMetaObject::invokeMethod(window.get(), command, Qt::QueuedConnection);
                }
            });
        window->sbRecordClick();
        for (int i = 0; i < 100 && !requested; ++i) {
            const int seen = buffers;
            if (!sound.feed(std::vector<std::uint8_t>(kBuffer, 0)) ||
                !QTest::qWaitFor([&] { return buffers > seen; }, 5000)) {
                break;
            }
        }
        QObject::disconnect(connection);
        return requested ? buffers : 0;
    }
};

TEST_F(RecordingTest, RecordSplitAndStopWriteNumberedTracks) {
    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_TRUE(window->Controller().RecordingRuns());
    EXPECT_FALSE(Control<QTableView>(window, "Grid")->isEnabled());
    EXPECT_TRUE(Control<QLabel>(window, "lblTime")->isVisibleTo(window.get()));
    EXPECT_FALSE(Control<QAction>(window, "miGeneralOptions")->isEnabled());
    EXPECT_FALSE(Control<QMenu>(window, "miSession")->menuAction()->isEnabled());
    EXPECT_TRUE(Control<QAction>(window, "miTimer")->isEnabled());
    EXPECT_EQ(window->Controller().TrackCounter(), 1);
    Feed(3);

    window->sbRecordClick(); // split
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->Controller().TrackCounter(), 2);
    Feed(2, 3 * kBuffer / 2);
    window->sbStopClick();

    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_FALSE(window->Controller().RecordingRuns());
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
    EXPECT_FALSE(Control<QLabel>(window, "lblTime")->isVisibleTo(window.get()));
    EXPECT_TRUE(Control<QAction>(window, "miGeneralOptions")->isEnabled());
    EXPECT_EQ(window->RowCount(), 3);
    EXPECT_EQ(window->Cell(1, 1), "Track001.wav");
    EXPECT_EQ(window->Cell(1, 2), "Track002.wav");

    window.reset(); // the writer has finished with every file
    const auto first = ReadSamples(OutDir() + "/Track001.wav");
    const auto second = ReadSamples(OutDir() + "/Track002.wav");
    ASSERT_EQ(first.size(), 3u * kBuffer / 2);
    ASSERT_EQ(second.size(), 2u * kBuffer / 2);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), static_cast<std::int16_t>(3 * kBuffer / 2 - 1));
    EXPECT_EQ(second.front(), static_cast<std::int16_t>(3 * kBuffer / 2));
}

// With FLAC chosen the tracks are FLAC files named ".flac", which the
// reference decoder reads back sample for sample; the size column shows
// what the file holds on the disk, not the size of the sound as WAV.
TEST_F(RecordingTest, FlacChosenRecordsFlacTracksSizedByTheirFiles) {
    Control<QComboBox>(window, "cbFileFormat")->setCurrentText("FLAC");
    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    Feed(22);
    window->Controller().Recorder().waitUntilWritten();
    window->TimerTimer();
    const QString first = OutDir() + "/Track001.flac";
    EXPECT_EQ(window->Cell(2, 1), "0:00:01:00");
    EXPECT_EQ(window->Cell(3, 1), QString::number(QFileInfo(first).size() / 1024));
    EXPECT_LT(window->Cell(3, 1).toInt(), 173);
    EXPECT_EQ(Control<QLabel>(window, "lblSize")->text(), window->Cell(3, 1));

    window->sbRecordClick(); // split
    Feed(2, 22 * kBuffer / 2);
    window->sbStopClick();
    EXPECT_EQ(window->Cell(1, 1), "Track001.flac");
    EXPECT_EQ(window->Cell(1, 2), "Track002.flac");
    EXPECT_FALSE(QFile::exists(OutDir() + "/Track001.wav"));

    window.reset(); // the writer has finished with every file
    const auto counting = [](int first, int count) {
        std::vector<std::int16_t> samples;
        for (int i = 0; i < count; ++i) {
            samples.push_back(static_cast<std::int16_t>(first + i));
        }
        return samples;
    };
    const kavoth::test::FlacDecode one = kavoth::test::DecodeWithFlac(first, 16);
    ASSERT_TRUE(one.ok) << one.error;
    EXPECT_EQ(one.samples, counting(0, 22 * kBuffer / 2));
    const kavoth::test::FlacDecode two =
        kavoth::test::DecodeWithFfmpeg(OutDir() + "/Track002.flac");
    ASSERT_TRUE(two.ok) << two.error;
    EXPECT_EQ(two.samples, counting(22 * kBuffer / 2, 2 * kBuffer / 2));
}

// The General Options are open when a remote Record starts a recording
// (the dialog's own event loop delivers it), and their OK then asks for
// another rate: the recording's tracks keep its format and its stream
// through a split, and the next recording takes the new rate.
TEST_F(RecordingTest, OptionsChangedWhileARecordingStartedKeepItsFormatToItsEnd) {
    auto* options = Control<TFormRecorderOptions>(window, "FormRecorderOptions");
    bool startedInside = false;
    QTimer::singleShot(0, options, [&] {
        window->HandleRemoteMessage(3100);
        startedInside = options->isVisible() && window->Controller().Recorder().isRecording();
        Control<QComboBox>(options, "cbSampleRate")->setCurrentText("22,050");
        options->pbOKClick();
    });
    Control<QAction>(window, "miGeneralOptions")->trigger();
    ASSERT_TRUE(startedInside);
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(options->SampleRate(), 22050);
    const int opens = sound.captureOpens();
    Feed(2);
    window->sbRecordClick(); // split
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(sound.captureOpens(), opens) << "the stream went on";
    EXPECT_EQ(sound.lastCaptureFormat().sampleRate, 44100);
    Feed(2, kBuffer);
    window->sbStopClick();
    window->Controller().Recorder().waitUntilWritten();
    for (const int row : {1, 2}) {
        const kavoth::test::TestWav wav = kavoth::test::ReadWav(window->TrackPath(row));
        ASSERT_TRUE(wav.opened);
        EXPECT_EQ(wav.info.samplerate, 44100);
        // Two buffers each, without a sample lost at the split.
        std::vector<std::int16_t> expected(kBuffer);
        std::iota(expected.begin(), expected.end(), static_cast<std::int16_t>((row - 1) * kBuffer));
        EXPECT_EQ(wav.samples, expected);
    }

    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(sound.lastCaptureFormat().sampleRate, 22050);
    window->sbStopClick();
}

// 24 bits at 96 kHz chosen in the options: the device is opened so, and the
// tracks, WAV and FLAC, hold every bit of what it delivered.
TEST_F(RecordingTest, TwentyFourBitsAtNinetySixKilohertzAreRecordedBitForBit) {
    auto* options = Control<TFormRecorderOptions>(window, "FormRecorderOptions");
    Control<QComboBox>(options, "cbBits")->setCurrentText("24");
    Control<QComboBox>(options, "cbSampleRate")->setCurrentText("96,000");
    // As libsndfile gives 24-bit samples: in the top three bytes of an int.
    // Every byte of a sample varies, the lowest one included.
    std::vector<int> samples;
    for (int i = 0; i < 8094; ++i) { // three whole buffers
        const int value = ((i * 7919) % 16777216) - 8388608;
        samples.push_back(static_cast<int>(static_cast<std::uint32_t>(value) << 8));
    }
    const std::vector<std::uint8_t> bytes = kavoth::test::Packed24(samples);
    for (const char* type : {"WAV", "FLAC"}) {
        SCOPED_TRACE(type);
        Control<QComboBox>(window, "cbFileFormat")->setCurrentText(type);
        window->sbRecordClick();
        ASSERT_TRUE(window->Controller().Recorder().isRecording());
        EXPECT_EQ(sound.lastCaptureFormat().bitsPerSample, 24);
        EXPECT_EQ(sound.lastCaptureFormat().sampleRate, 96000);
        ASSERT_TRUE(sound.feed(bytes));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->Controller().Recorder().recordedTimeMs() >= 20; }, 5000));
        window->sbStopClick();
        window->Controller().Recorder().waitUntilWritten();
        const QString path = window->TrackPath(window->Row());
        const kavoth::test::IntSamples read = kavoth::test::ReadInts(path);
        ASSERT_TRUE(read.opened) << path.toStdString();
        EXPECT_EQ(read.info.samplerate, 96000);
        EXPECT_EQ(read.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
        ASSERT_EQ(read.samples.size(), samples.size());
        EXPECT_TRUE(read.samples == samples) << "not bit for bit";
    }
    EXPECT_EQ(Control<QLabel>(window, "StatusPanel2")->text(), "96000 Hz; 24 Bits; Stereo");
}

TEST_F(RecordingTest, CountersRunInTheTrackRowAndUnderTheButtons) {
    window->sbRecordClick();
    Feed(22); // just over a second
    window->TimerTimer();
    EXPECT_EQ(window->Cell(2, 1), "0:00:01:00");
    EXPECT_EQ(window->Cell(3, 1), "173");
    EXPECT_EQ(Control<QLabel>(window, "lblTime")->text(), "0:00:01:00");
    EXPECT_EQ(Control<QLabel>(window, "lblSize")->text(), "173");
    window->sbStopClick();
}

TEST_F(RecordingTest, DisabledCountersLeaveTheCellsAndKeepTheLampOn) {
    Control<QAction>(window, "miDisableTimeCounters")->trigger();
    ASSERT_TRUE(Control<QAction>(window, "miDisableTimeCounters")->isChecked());
    window->sbRecordClick();
    EXPECT_FALSE(window->CounterTimer()->isActive());
    Feed(25);
    window->TimerTimer();
    EXPECT_EQ(window->Cell(2, 1), "");
    EXPECT_EQ(Control<QLabel>(window, "lblTime")->text(), "");
    EXPECT_TRUE(Control<QLabel>(window, "ledRecordOn")->isVisibleTo(window.get()));
    window->sbStopClick();
}

TEST_F(RecordingTest, RecordWhilePlayingDoesNothing) {
    ASSERT_TRUE(window->Controller().PlayStarted());
    window->sbRecordClick();
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->Controller().TrackCounter(), 0);
    EXPECT_EQ(window->RowCount(), 1);
}

TEST_F(RecordingTest, StopWhileIdleOnlyRestoresTheIdleLook) {
    ASSERT_TRUE(window->Controller().RecordingStarted());
    const int opens = sound.captureOpens();
    window->sbStopClick();
    EXPECT_FALSE(window->Controller().RecordingRuns());
    EXPECT_EQ(sound.captureOpens(), opens); // the monitoring input is not restarted
}

TEST_F(RecordingTest, ABusyDeviceDropsTheTrackSilently) {
    sound.setCaptureError("device busy");
    window->sbRecordClick();
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->Controller().TrackCounter(), 1); // already counted
    EXPECT_EQ(window->RowCount(), 2);                  // row already set up
    // Nothing records: the list stays the user's, before Stop and after.
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
    EXPECT_TRUE(platform.messages.isEmpty());
    window->sbStopClick();
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
    EXPECT_EQ(window->Controller().state(), RecorderController::State::Idle);
}

TEST_F(RecordingTest, ADeviceThatStopsDeliveringEndsTheRecordingWithAMessage) {
    window->Controller().Recorder().setStallTimeoutMs(200);
    window->sbRecordClick();
    Feed(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform.messages.isEmpty(); }, 5000));
    EXPECT_EQ(platform.kinds.front(), kavoth::MsgKind::Error);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_FALSE(window->Controller().RecordingRuns());
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
    window.reset();
    EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav").size(), 2u * kBuffer / 2);
}

TEST_F(RecordingTest, ClosingTheWindowCompletesTheRecording) {
    window->sbRecordClick();
    Feed(4);
    window->close();
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    window.reset();
    EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav").size(), 4u * kBuffer / 2);
}

TEST_F(RecordingTest, RemoteRecordAndStop) {
    window->HandleRemoteMessage(3100);
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
    window->HandleRemoteMessage(3200);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
}

TEST_F(RecordingTest, AStopArrivingWhileASplitIsPendingCancelsTheSplit) {
    ASSERT_GT(RequestSplitWithCommandQueued([this] { window->sbStopClick(); }), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Controller().RecordingRuns(); }, 5000));
    QTest::qWait(50);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->Controller().TrackCounter(), 1);
    EXPECT_EQ(window->RowCount(), 2);
}

// The split rules end the recording when two tracks in a row come out the
// same size (the source has run out): the window looks idle, Clear still
// waits for Stop, and Play plays a track, which ends the recording.
TEST_F(RecordingTest, AfterTheRulesEndTheRecordingPlayPlaysATrack) {
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(1);
    Control<QCheckBox>(window, "cbAutoTrack")->setChecked(true);
    window->sbRecordClick();
    const auto ended = [&] {
        return window->Controller().state() == RecorderController::State::RecordingEnded;
    };
    for (int i = 0; i < 200 && !ended(); ++i) {
        const std::int64_t before = window->Controller().Recorder().recordedTimeMs();
        ASSERT_TRUE(sound.feed(std::vector<std::uint8_t>(kBuffer, 0)));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->Controller().Recorder().recordedTimeMs() != before; }, 5000));
    }
    ASSERT_EQ(window->Controller().state(), RecorderController::State::RecordingEnded);
    EXPECT_EQ(window->Controller().TrackCounter(), 2);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
    window->miNewClick();
    EXPECT_TRUE(platform.messages.isEmpty());

    window->SetRow(1);
    window->sbPlayClick();
    // Once the writer has closed the track.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Controller().Player().isPlaying(); }, 5000));
    EXPECT_EQ(window->Controller().state(), RecorderController::State::Playing);
    window->sbStopClick();
    EXPECT_EQ(window->Controller().state(), RecorderController::State::Idle);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->Controller().TrackCounter(), 2);
}

// Record handled after the analysis asked for a split, before that split
// completed (F12 or message 3100 queued behind the buffer): one new track,
// not a second one started inside the first.
TEST_F(RecordingTest, RecordWhileASplitIsPendingStartsExactlyOneTrack) {
    const int firstTrack =
        RequestSplitWithCommandQueued([this] { window->HandleRemoteMessage(3100); });
    ASSERT_GT(firstTrack, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().TrackCounter() >= 2; }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->Controller().TrackCounter(), 2);
    EXPECT_EQ(window->RowCount(), 3);
    EXPECT_EQ(window->Controller().Recorder().fileName(), OutDir() + "/Track002.wav");
    Feed(2, kBuffer / 2);
    window->sbStopClick();
    window.reset();
    EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav").size(),
              static_cast<std::size_t>(firstTrack) * kBuffer / 2);
    EXPECT_EQ(ReadSamples(OutDir() + "/Track002.wav").size(), 2u * kBuffer / 2);
    EXPECT_FALSE(QFile::exists(OutDir() + "/Track003.wav"));
}

// The writer lags behind a split, so a track that has already ended can
// still fail on its way to the disk while the next one records: the message
// is shown, and the running track keeps its look and its protection.
TEST_F(RecordingTest, AFailureOfAnEndedTrackLeavesTheRunningTrackAlone) {
    window->sbRecordClick();
    Feed(2);
    window->sbRecordClick(); // split: Track002 records
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    emit window->Controller().Recorder().failed("Cannot write the track file \"" + OutDir() +
                                                "/Track001.wav\": No space left on device");
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_TRUE(platform.messages.front().contains("Track001.wav"));
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
    EXPECT_TRUE(window->Controller().RecordingRuns());
    EXPECT_FALSE(Control<QTableView>(window, "Grid")->isEnabled());
    EXPECT_FALSE(Control<QAction>(window, "miGeneralOptions")->isEnabled());
    EXPECT_TRUE(Control<QLabel>(window, "lblTime")->isVisibleTo(window.get()));
    // Clear is refused without a question while the track records.
    window->miNewClick();
    EXPECT_EQ(platform.messages.size(), 1);
    Feed(1, kBuffer);
    window->sbStopClick();
    window.reset();
    EXPECT_EQ(ReadSamples(OutDir() + "/Track002.wav").size(), 1u * kBuffer / 2);
}

TEST_F(RecordingTest, TheCounterStartsAgainAtOneInsteadOfOverflowing) {
    window->Controller().SetTrackCounter(2147483647);
    window->sbRecordClick();
    EXPECT_EQ(window->Controller().TrackCounter(), 1);
    EXPECT_EQ(window->Cell(1, 1), "Track001.wav");
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
    window->sbStopClick();
}
