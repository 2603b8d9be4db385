// A device that hangs inside the sound library (as ALSA's pulse plugin does
// when the sound server freezes) never freezes its caller: closing it
// returns within about a second, leaving its thread behind, and that thread
// never reaches what the caller frees afterwards.

#include "audio/PortAudioCaptureStream.h"
#include "audio/TrackRecorder.h"
#include "audio/WaveIn.h"
#include "support/ScriptedSoundSystem.h"
#include "support/TestWav.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

using namespace kavoth::audio;
using kavoth::test::ReadWavData;

namespace {

using HangingInput = ScriptedSoundSystem::HangingInput;

// What a caller may wait for a hanging device: its second, and room for a
// loaded machine.
constexpr qint64 kCloseBoundMs = 3000;

// Distinct bytes, so that lost, repeated or reordered sound shows.
std::vector<std::uint8_t> counting(std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return out;
}

// Lets the thread left behind go on, as a sound server that wakes up again
// does, once everything it was given has gone, and waits until it has let go
// of the device: the graveyard holds it still, and the test's own handle.
void releaseAndWaitForTheThreadToEnd(const std::shared_ptr<HangingInput>& input) {
    input->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->returned() && input.use_count() <= 2; }, 5000))
        << "the thread left behind did not end once the device answered";
}

class CountingSink final : public CaptureSink {
public:
    bool deliver(const void*, std::size_t) override {
        ++deliveries;
        return true;
    }
    void inputOverflowed() override { ++deliveries; }
    std::atomic<int> deliveries{0};
};

TEST(DeviceHang, AStreamLeftBehindNeverCallsItsSinkAgain) {
    constexpr std::size_t kFrames = 256;
    constexpr std::size_t kFrameBytes = 4;
    auto input = std::make_shared<HangingInput>(counting(2 * kFrames * kFrameBytes));
    input->setChunkBytes(kFrames * kFrameBytes);
    // Outlives the stream's thread whatever happens, so that a call it
    // should not get is counted rather than crashing the test.
    static CountingSink sink;
    {
        PortAudioCaptureStream stream(input, kFrames, kFrameBytes, 44100, sink);
        stream.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return input->hanging(); }, 5000));
        EXPECT_EQ(sink.deliveries, 2);

        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(stream.stop(), WaveError);
        EXPECT_GE(clock.elapsed(), PortAudioCaptureStream::kStopWaitLimit.count() - 50);
        EXPECT_LT(clock.elapsed(), kCloseBoundMs);
        // Stopping again, and destroying, do not wait a second time.
        clock.restart();
        stream.stop();
        EXPECT_THROW(stream.start(), WaveError);
        EXPECT_LT(clock.elapsed(), 100);
    }
    // The device now hands over a chunk; the thread reads it and must keep
    // it.
    releaseAndWaitForTheThreadToEnd(input);
    EXPECT_EQ(sink.deliveries, 2);
}

// The recorder's Stop, then the close of its input: the track file is
// closed and holds every byte delivered before the device hung, the close
// returns within the bound, and the recorder says why.
TEST(DeviceHang, TheRecorderClosesAHangingInputAndKeepsTheTrack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("track.wav"));
    ScriptedSoundSystem sound;
    const WaveFormat format{2, 16, 44100};
    // Whole buffers of the recorder's, so that all of it reaches the file.
    const std::vector<std::uint8_t> before = counting(6 * 8096);
    std::shared_ptr<HangingInput> input = sound.hangNextCapture(before);
    {
        TrackRecorder recorder(sound);
        QStringList failures;
        int stops = 0;
        QObject::connect(&recorder, &TrackRecorder::failed,
                         [&](const QString& message) { failures << message; });
        QObject::connect(&recorder, &TrackRecorder::stopped, [&] { ++stops; });
        recorder.setFormat(format);
        recorder.setFileName(path);
        recorder.start();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return input->hanging() && recorder.recordedTimeMs() >= 6 * 8096 * 1000 / 176400;
            },
            5000));

        QElapsedTimer clock;
        clock.start();
        recorder.stop();
        EXPECT_EQ(stops, 1);
        // The close comes from the event loop once the recorder has stopped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 10000))
            << "the hanging input was not reported";
        EXPECT_LT(clock.elapsed(), kCloseBoundMs);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.front().contains(QStringLiteral("not answering")))
            << failures.front().toStdString();
        recorder.waitUntilWritten();
        EXPECT_TRUE(recorder.isWritten());
    }
    const auto wav = ReadWavData(path);
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.channels(), 2);
    EXPECT_EQ(wav.sampleRate(), 44100);
    EXPECT_EQ(wav.data, before);

    // A new recording opens a device of its own.
    releaseAndWaitForTheThreadToEnd(input);
}

// closeInput() while no track runs (before another reader opens the
// device), and the monitoring input's close: each returns within the bound.
TEST(DeviceHang, ClosingAHangingInputReturns) {
    ScriptedSoundSystem sound;
    std::shared_ptr<HangingInput> recorderInput = sound.hangNextCapture(counting(8096));
    std::shared_ptr<HangingInput> monitorInput;
    {
        TrackRecorder recorder(sound);
        QString failure;
        QObject::connect(&recorder, &TrackRecorder::failed,
                         [&](const QString& message) { failure = message; });
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(dir.filePath(QStringLiteral("track.wav")));
        recorder.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorderInput->hanging(); }, 5000));
        recorder.stop();
        QElapsedTimer clock;
        clock.start();
        recorder.closeInput();
        EXPECT_LT(clock.elapsed(), kCloseBoundMs);
        EXPECT_TRUE(failure.contains(QStringLiteral("not answering"))) << failure.toStdString();

        // The monitoring input opens the device anew, which hangs too.
        monitorInput = sound.hangNextCapture(counting(8096));
        WaveIn monitor(sound);
        monitor.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitorInput->hanging(); }, 5000));
        clock.restart();
        monitor.close();
        EXPECT_LT(clock.elapsed(), kCloseBoundMs);
        EXPECT_FALSE(monitor.isOpen());
    }
    releaseAndWaitForTheThreadToEnd(recorderInput);
    releaseAndWaitForTheThreadToEnd(monitorInput);
}

} // namespace
