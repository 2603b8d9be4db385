/*
 * Checks how input sound becomes meter peaks: first LevelTap alone, with its peak calculation and
 * its holding of peaks until read, then WaveIn on top of a scripted sound system. The WaveIn tests
 * feed buffers by hand, read the peaks from tap() and run the Qt event loop themselves where a
 * notice has to arrive. They also follow the device through opening, closing, loss and a failed
 * start, and check that the input can be started again after each.
 */
#include "audio/WaveIn.h"
#include "audio/LevelTap.h"
#include "support/ScriptedSoundSystem.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace kavoth::audio;

namespace {

using Bytes = std::vector<std::uint8_t>;

// 16-bit little-endian samples as bytes.
Bytes pcm16(std::initializer_list<int> samples) {
    Bytes out;
    for (const int s : samples) {
        // Going through int16_t first keeps the two's complement pattern: -200 becomes 0xFF38 and
        // is stored as 0x38, 0xFF.
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

// Takes the first argument by value and appends to that copy; used to put a stray half frame
// behind whole ones.
Bytes plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LevelTapTest, PeaksOfEachFormatOnTheSixteenBitScale) {
    struct Case {
        const char* what;
        Bytes data;
        WaveFormat format;
        PeakLevels expected;
    };
    // Peaks are magnitudes, left then right, so full negative scale gives 32768, one more than a
    // 16-bit sample can hold. 8-bit samples are centred on 128 and scaled by 256: in the stereo
    // case left has 128 and 255, giving 127 * 256, and right has 0 and 130, giving 128 * 256 =
    // 32768. In the 24-bit case with a low byte, 0x0000FF counts as 0 and 0xFFFFFF, which is -1,
    // counts as 1.
    const Case cases[] = {
        {"16-bit stereo", pcm16({100, -200, -3000, 50, 2999, 0}), {2, 16, 44100}, {3000, 200}},
        {"16-bit negative full scale", pcm16({-32768, 32767}), {2, 16, 44100}, {32768, 32767}},
        {"16-bit mono shows on both", pcm16({5, -7000, 6999}), {1, 16, 44100}, {7000, 7000}},
        {"16-bit part frame ignored",
         plus(pcm16({10, -20}), {0xFF, 0x7F}),
         {2, 16, 44100},
         {10, 20}},
        {"8-bit stereo", {128, 0, 255, 130}, {2, 8, 22050}, {127 * 256, 32768}},
        {"8-bit mono shows on both", {128, 120, 140, 128}, {1, 8, 8000}, {12 * 256, 12 * 256}},
        {"8-bit silence", {128, 128, 128, 128}, {2, 8, 8000}, {0, 0}},
        {"empty buffer", {}, {2, 16, 44100}, {0, 0}},
        {"24-bit low byte below the scale",
         {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
         {2, 24, 96000},
         {0, 1}},
        {"24-bit negative full scale",
         {0, 0, 0x80, 0xFF, 0xFF, 0x7F},
         {2, 24, 96000},
         {32768, 32767}},
        {"24-bit part frame ignored",
         {0, 0, 0x10, 0, 0, 0x20, 0, 0x7F},
         {2, 24, 48000},
         {0x1000, 0x2000}},
        {"unsupported sample size", pcm16({9000, 9000}), {1, 32, 44100}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LevelTap::peaksOf(c.data.data(), c.data.size(), c.format), c.expected) << c.what;
    }
}

// The meters read the same for one sound at every depth: a 24-bit sample
// counts by its top 16 bits (its low byte, here noise, below the scale).
TEST(LevelTapTest, OneSoundPeaksTheSameAtEveryDepth) {
    // 16-bit values that 8 bits hold exactly, so every depth carries them whole.
    const std::vector<int> sound{0, 256, -512, 32512, -32768, -25600, 1024, 0, -256, 12800};
    // Encodes the same samples at the wanted depth, low byte first for 16 and 24 bits.
    const auto at = [&](int bits) {
        Bytes out;
        for (std::size_t i = 0; i < sound.size(); ++i) {
            const int s = sound[i];
            if (bits == 8) {
                // Unsigned with the middle at 128: -32768 becomes 0 and 32512 becomes 255. The
                // division is exact because the values are multiples of 256.
                out.push_back(static_cast<std::uint8_t>(s / 256 + 128));
                continue;
            }
            if (bits == 24) {
                // The lowest byte of the 24, different from sample to sample. The peaks must come
                // out as if it were not there.
                out.push_back(static_cast<std::uint8_t>(0x35 * (i + 1)));
            }
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        return out;
    };
    for (const int channels : {1, 2}) {
        // Stereo: left 32768 (-32768), right 32512; mono: both 32768.
        const PeakLevels expected =
            channels == 2 ? PeakLevels{32768, 32512} : PeakLevels{32768, 32768};
        for (const int bits : {8, 16, 24}) {
            const Bytes data = at(bits);
            EXPECT_EQ(LevelTap::peaksOf(data.data(), data.size(), {channels, bits, 96000}),
                      expected)
                << channels << " channels, " << bits << " bits";
        }
    }
}

// Left is given 1000, 4000 and 2000, so 4000 is held although a lower value came last. A read
// hands over the peak and resets that channel to 0, which is why a second read of the left gives
// 0.
TEST(LevelTapTest, HoldsTheHighestPeakUntilItsChannelIsRead) {
    LevelTap tap;
    tap.publish(1000, 9000);
    tap.publish(4000, 10);
    tap.publish(PeakLevels{2000, 20});
    EXPECT_EQ(tap.read(LevelTap::Channel::Left), 4000);
    EXPECT_EQ(tap.read(LevelTap::Channel::Left), 0);
    // Reading one channel leaves the other for its own reader.
    EXPECT_EQ(tap.read(LevelTap::Channel::Right), 9000);
    tap.publish(300, 400);
    EXPECT_EQ(tap.read(), (PeakLevels{300, 400}));
    EXPECT_EQ(tap.read(), (PeakLevels{0, 0}));
}

class WaveInTest : public ::testing::Test {
protected:
    // Declared before waveIn, which is built on it, so that it also outlives waveIn.
    ScriptedSoundSystem sound;
    WaveIn waveIn{sound};
};

TEST_F(WaveInTest, MeasuresWhatItReceivesOnTheChosenDevice) {
    waveIn.setDeviceId(2);
    waveIn.start();
    EXPECT_TRUE(waveIn.isOpen());
    EXPECT_TRUE(sound.captureRunning());
    EXPECT_EQ(sound.lastCaptureDevice(), 2);
    EXPECT_EQ(sound.lastCaptureFormat(), (WaveFormat{2, 16, 44100}));
    waveIn.start(); // already open: nothing
    EXPECT_EQ(sound.captureOpens(), 1);

    // Frames are left, right pairs. Over both buffers the left peak is 1200 and the right 2500,
    // from the -2500 in the first buffer, so peaks add up across buffers until they are read.
    ASSERT_TRUE(sound.feed(pcm16({100, -2500, 1200, 40})));
    ASSERT_TRUE(sound.feed(pcm16({-700, 30, 800, 900})));
    EXPECT_EQ(waveIn.tap().read(), (PeakLevels{1200, 2500}));
    // Quieter than before: the earlier read must have cleared the peaks for these to show.
    ASSERT_TRUE(sound.feed(pcm16({5, 6})));
    EXPECT_EQ(waveIn.tap().read(), (PeakLevels{5, 6}));
}

// The meters hear of new peaks from a notice on the UI thread; buffers that
// come before the notice is handled share it.
TEST_F(WaveInTest, TellsOfNewPeaksOncePerEventLoopPass) {
    int notices = 0;
    QObject::connect(&waveIn, &WaveIn::levelsPublished, [&] { ++notices; });
    waveIn.start();
    ASSERT_TRUE(sound.feed(pcm16({100, 200})));
    ASSERT_TRUE(sound.feed(pcm16({300, 400})));
    EXPECT_EQ(notices, 0) << "the notice is posted, not sent from the capture side";
    // Delivers the posted notice by hand. Two buffers came before it, yet one signal results; the
    // buffer fed after it must post a new one.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(sound.feed(pcm16({5, 6})));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(notices, 2);
    // No sound has come since the last pass, so no further notice may be waiting.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(notices, 2);
}

TEST_F(WaveInTest, CloseStopsTheDeviceAndClearsTheMeters) {
    waveIn.start();
    // Left unread on purpose, so that the zero peaks after close() come from the closing and not
    // from an earlier read.
    ASSERT_TRUE(sound.feed(pcm16({3000, 3000})));
    waveIn.close();
    EXPECT_FALSE(waveIn.isOpen());
    EXPECT_FALSE(sound.captureOpen());
    EXPECT_EQ(sound.captureCloses(), 1);
    EXPECT_EQ(waveIn.tap().read(), (PeakLevels{0, 0}));
    // With the device closed the buffer is not taken, so it cannot bring the meters back up.
    EXPECT_FALSE(sound.feed(pcm16({3000, 3000})));
    waveIn.close(); // already closed: nothing
    EXPECT_EQ(sound.captureCloses(), 1);

    // Started again, as after a recording.
    waveIn.start();
    ASSERT_TRUE(sound.feed(pcm16({10, 20})));
    EXPECT_EQ(waveIn.tap().read(), (PeakLevels{10, 20}));
}

TEST_F(WaveInTest, ADeviceThatGoesAwayClosesTheInputWhichOpensAgainLater) {
    int lost = 0;
    QObject::connect(&waveIn, &WaveIn::inputLost, [&] { ++lost; });
    waveIn.start();
    sound.loseCapture();
    // The loss is handled in the event loop, so the checks come after a pass through it.
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(waveIn.isOpen());
    EXPECT_FALSE(sound.captureOpen());
    waveIn.start();
    EXPECT_TRUE(waveIn.isOpen());
    EXPECT_EQ(sound.captureOpens(), 2);
}

// A start that throws must leave nothing half open: isOpen() stays false, and the same object
// opens normally once the device is free.
TEST_F(WaveInTest, BusyDeviceThrowsAndStaysClosed) {
    sound.setCaptureError("The input device is busy.");
    EXPECT_THROW(waveIn.start(), WaveError);
    EXPECT_FALSE(waveIn.isOpen());
    sound.setCaptureError("");
    waveIn.start();
    EXPECT_TRUE(waveIn.isOpen());
}

} // namespace
