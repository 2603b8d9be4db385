/*
 * Checks the scripted sound system, where the test itself takes the hardware's place: pull asks a
 * playback source for bytes and feed offers bytes to a capture sink. Both move data only between a
 * stream's start and its end or stop, and destroying the stream is what counts as a close. The
 * small source and sink below keep byte counts, so each test can tell exactly how much got
 * through.
 */
#include "support/ScriptedSoundSystem.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kavoth::audio;

namespace {

class CountingSource : public PlaybackSource {
public:
    explicit CountingSource(std::size_t total) : left_(total) {}
    std::size_t render(void* data, std::size_t bytes) override {
        // Clamping to what is left makes the last render short and later ones return 0; with 10
        // bytes, requests of 4 and 10 give 4 and 6.
        const std::size_t n = std::min(bytes, left_);
        std::memset(data, 0x5a, n);
        left_ -= n;
        return n;
    }

private:
    std::size_t left_;
};

class NullSink : public CaptureSink {
public:
    bool deliver(const void*, std::size_t bytes) override {
        received += bytes;
        return true;
    }
    void inputOverflowed() override { ++overflows; }
    std::size_t received = 0;
    int overflows = 0;
};

TEST(ScriptedSoundSystem, PlaybackStreamIsPulledUntilItsSourceRunsDry) {
    ScriptedSoundSystem sound;
    CountingSource source(10);
    auto stream = sound.openPlayback(1, WaveFormat{1, 8, 8000}, source);
    EXPECT_EQ(sound.lastPlaybackDevice(), 1);
    EXPECT_TRUE(sound.pull(4).empty()) << "pulled before start";
    stream->start();
    EXPECT_EQ(sound.pull(4), std::vector<std::uint8_t>(4, 0x5a));
    EXPECT_FALSE(stream->finished());
    // The 6 bytes also show that the pull before start took nothing from the source. This short
    // render ends the stream without a call to stop.
    EXPECT_EQ(sound.pull(10).size(), 6u);
    EXPECT_TRUE(stream->finished());
    EXPECT_FALSE(sound.playbackRunning());
    stream.reset();
    EXPECT_EQ(sound.playbackCloses(), 1);
}

TEST(ScriptedSoundSystem, CaptureStreamFeedsItsSinkOnlyWhileRunning) {
    ScriptedSoundSystem sound;
    NullSink sink;
    sound.setCaptureError("busy");
    EXPECT_THROW(sound.openCapture(0, WaveFormat{}, 64, sink), WaveError);
    sound.setCaptureError({});
    auto stream = sound.openCapture(2, WaveFormat{}, 64, sink);
    EXPECT_THROW(sound.openCapture(0, WaveFormat{}, 64, sink), WaveError) << "opened twice";
    EXPECT_FALSE(sound.feed(std::vector<std::uint8_t>(8)));
    stream->start();
    EXPECT_TRUE(sound.feed(std::vector<std::uint8_t>(8)));
    sound.reportOverflow();
    stream->stop();
    EXPECT_FALSE(sound.feed(std::vector<std::uint8_t>(8)));
    stream.reset();
    // Three feeds of 8 bytes were offered, but only the one between start and stop counts.
    EXPECT_EQ(sink.received, 8u);
    EXPECT_EQ(sink.overflows, 1);
    // The two refused opens leave no trace: they are not counted, and their device 0 does not
    // replace 2 below.
    EXPECT_EQ(sound.captureOpens(), 1);
    EXPECT_EQ(sound.captureCloses(), 1);
    EXPECT_EQ(sound.lastCaptureDevice(), 2);
    EXPECT_EQ(sound.lastFramesPerChunk(), 64u);
}

// The lists have the shape of the real sound system's: the default device
// first whenever there is a device, then the devices numbered from 0.
TEST(ScriptedSoundSystem, DeviceListsPutTheDefaultDeviceBeforeTheNumberedOnes) {
    ScriptedSoundSystem sound;
    // Both devices carry id 7 to show that ids given here are replaced by position: -1 for the
    // default, then 0 and 1.
    sound.setInputDevices({{7, "Line In", 2}, {7, "USB Turntable", 1}});
    sound.setOutputDevices({});
    const std::vector<DeviceInfo> inputs = sound.inputDevices();
    ASSERT_EQ(inputs.size(), 3u);
    for (std::size_t place = 0; place < inputs.size(); ++place) {
        EXPECT_EQ(inputs[place].id, static_cast<int>(place) - 1);
    }
    EXPECT_EQ(inputs[0].name, "Default device");
    EXPECT_EQ(inputs[0].maxChannels, 2);
    EXPECT_EQ(inputs[2].name, "USB Turntable");
    EXPECT_TRUE(sound.outputDevices().empty());
}

} // namespace
