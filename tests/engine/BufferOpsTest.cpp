/*
 * Checks level measurement, channel muting and volume scaling on raw PCM buffers, mono and stereo,
 * at 8, 16 and 24 bits. The tests build a buffer with the generator helpers, run an engine
 * function on its bytes, and compare the result with hand-worked tables, a long double reference,
 * or a second run at another depth or on another code path. The byte count passed in may end
 * inside a frame, and guard bytes after it show that nothing beyond the whole frames is written.
 * UseWideVectors outlives the test that calls it, so tests that switch it end with it set to true.
 */
#include "engine/BufferOps.h"
#include "SignalGenerator.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kavoth::engine {
namespace {

using test::MakeBuffer;
using test::Read24;
using test::SampleAt;
using test::SteadyBuffer;

// The 8096 bytes hold for 16-bit stereo only, at 2024 x 4; the same frame count is 4048 bytes in
// kStereo8 and 12144 in kStereo24.
constexpr int kFrames = 2024; // a default 8096-byte buffer
constexpr SampleLayout kMono16{1, 16};
constexpr SampleLayout kStereo8{2, 8};
constexpr SampleLayout kMono8{1, 8};
constexpr SampleLayout kStereo24{2, 24};
constexpr SampleLayout kMono24{1, 24};
// A layout added here also runs through the steady-level, mute, 100 percent, whole-frame and
// fused-pass tests, so their arithmetic must hold for it too.
const SampleLayout kAllLayouts[] = {kStereo16, kMono16, kStereo8, kMono8, kStereo24, kMono24};

std::string Describe(const SampleLayout& layout) {
    return std::to_string(layout.channels) + "ch/" + std::to_string(layout.bits) + "bit";
}

// The engine functions take the length as an int. Tests that append guard bytes call this before
// the resize, or the guards would count as sound.
int Bytes(const std::vector<std::uint8_t>& buffer) {
    return static_cast<int>(buffer.size());
}

// The byte count is kept apart from the buffer so that a case can pass less than the buffer holds,
// as "no bytes" and "half a frame" do.
struct LevelCase {
    const char* name;
    std::vector<std::uint8_t> buffer;
    int bytes;
    double left;
    double right;
};

// A channel's level here is the sum of its sample magnitudes divided by 4 x bytes, which for whole
// frames is the mean magnitude over 16. With 1000 in each frame that is 2024 x 1000 / (4 x 8096) =
// 62.5, and the ceiling is 32768 / 16 = 2048.
TEST(BufferLevelTest, MeasuresSixteenBitStereo) {
    const auto constant = [](int l, int r) {
        return MakeBuffer(kStereo16, kFrames,
                          [=](int, Channel c) { return c == Channel::Left ? l : r; });
    };
    // Two trailing bytes beyond the last whole frame hold a loud sample that
    // must not count, while the divisor is still 4 x bytes.
    std::vector<std::uint8_t> ragged = constant(1000, 1000);
    // The low byte comes first, so 00 80 reads as -32768, the loudest sample there is. Counting it
    // would visibly raise the left level.
    ragged.push_back(0x00);
    ragged.push_back(0x80);
    // SteadyBuffer takes levels, not samples: 200 stands for a magnitude of 3200. The ragged row
    // still sums 2024 frames but divides by 4 x 8098, so it expects about 62.48 instead of 62.5.
    const LevelCase cases[] = {
        {"silence", constant(0, 0), 8096, 0.0, 0.0},
        {"plus and minus 1000", constant(1000, -1000), 8096, 62.5, 62.5},
        {"full-scale square", SteadyBuffer(kStereo16, kFrames, 32767 / 16.0, 32767 / 16.0), 8096,
         32767 / 16.0, 32767 / 16.0},
        {"loud left, quiet right", SteadyBuffer(kStereo16, kFrames, 200, 10), 8096, 200, 10},
        {"most negative sample", constant(-32768, 0), 8096, 2048, 0},
        {"no bytes", constant(1000, 1000), 0, 0.0, 0.0},
        {"half a frame", constant(1000, 1000), 2, 0.0, 0.0},
        {"ragged end", ragged, 8098, kFrames * 1000 / (4.0 * 8098), kFrames * 1000 / (4.0 * 8098)},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(BufferLevel(c.buffer.data(), Channel::Left, c.bytes, kStereo16), c.left);
        EXPECT_DOUBLE_EQ(BufferLevel(c.buffer.data(), Channel::Right, c.bytes, kStereo16), c.right);
        // The call that returns both channels must agree with the two single-channel calls on the
        // same bytes.
        const LevelPair both = BufferLevels(c.buffer.data(), c.bytes, kStereo16);
        EXPECT_DOUBLE_EQ(both.left, c.left);
        EXPECT_DOUBLE_EQ(both.right, c.right);
    }
}

TEST(BufferLevelTest, FullScaleSineMeasuresAbout1304) {
    // Whole cycles matter because a partial one would shift the mean. The mean magnitude of a sine
    // is 2 / pi of its peak, so 32767 gives about 20860, and dividing by 16 gives about 1304.
    const auto tone = test::Tone(kStereo16, kFrames, 32767, 1.0 / 88); // 23 whole cycles
    EXPECT_NEAR(BufferLevel(tone.data(), Channel::Left, Bytes(tone), kStereo16), 1304, 1);
}

// The same sound measures the same level in every recording format; values
// are multiples of 256 so that 8-bit holds them exactly.
TEST(BufferLevelTest, SameSoundSameLevelInEveryFormat) {
    for (const SampleLayout& layout : kAllLayouts) {
        SCOPED_TRACE(Describe(layout));
        // Odd frame counts leave a tail after the vectorised blocks.
        for (int frames : {kFrames, 1, 37}) {
            // Level 256 is a sample magnitude of 4096 and level 64 is 1024. Both are multiples of
            // 256, so no format has to round them.
            const auto buffer = SteadyBuffer(layout, frames, 256, 64);
            const LevelPair levels = BufferLevels(buffer.data(), Bytes(buffer), layout);
            EXPECT_DOUBLE_EQ(levels.left, 256);
            // Mono has a single sample per frame, so asking for the right channel yields the same
            // level as the left.
            EXPECT_DOUBLE_EQ(levels.right, layout.mono() ? 256 : 64);
        }
    }
    // 8-bit silence is 128; byte 0 is the most negative sample.
    const std::vector<std::uint8_t> quiet(100, 128);
    // Byte 0 is 128 steps below silence; on the 16-bit scale that is -32768, hence level 2048.
    const std::vector<std::uint8_t> floor(100, 0);
    EXPECT_DOUBLE_EQ(BufferLevel(quiet.data(), Channel::Left, 100, kStereo8), 0);
    EXPECT_DOUBLE_EQ(BufferLevel(floor.data(), Channel::Right, 100, kMono8), 2048);
}

// One sound at every sample depth. A 24-bit sample whose top 16 bits are
// the 16-bit sample measures exactly the same, whatever its low byte; an
// 8-bit sample measures what the 16-bit sound rounded down to steps of 256
// measures, so within 16 of the sound itself.
TEST(BufferLevelTest, SameSoundSameLevelAtEveryDepth) {
    // A fixed seed makes each run see the same sound. The unsigned arithmetic wraps, which is well
    // defined.
    std::uint32_t seed = 4711;
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        // Dropping the low 8 bits leaves a value below 2^24, so the int is not negative and next()
        // % 200 - 100 stays within -100 to 99.
        return static_cast<int>(seed >> 8);
    };
    // Loud and soft stretches, both extremes and samples just below zero,
    // whose top bits round towards minus infinity.
    std::vector<int> sound;
    // Stereo at kFrames uses the whole of this sound, so a longer frame count below would read
    // past its end. Mono uses only the first half. The extremes sit at indexes 0 and 1, so even
    // the one-frame stereo buffer contains both.
    for (int i = 0; i < 2 * kFrames; ++i) {
        const int pick = i % 101;
        sound.push_back(pick == 0   ? -32768
                        : pick == 1 ? 32767
                        : pick < 10 ? -1
                        : i < kFrames / 2
                            ? next() % 200 - 100
                            : static_cast<int>(std::lround(30000 * std::sin(i / 9.0))));
    }
    // Writes the first samples of the sound at the layout's depth. Each 24-bit sample gets a
    // freshly drawn low byte, so two 24-bit buffers of the same sound differ in bytes, yet both
    // must measure like the 16-bit one.
    const auto depthBuffer = [&](const SampleLayout& layout, int frames) {
        const int samples = frames * (layout.mono() ? 1 : 2);
        std::vector<std::uint8_t> buffer;
        for (int i = 0; i < samples; ++i) {
            const int v = sound[static_cast<std::size_t>(i)];
            if (layout.eightBit()) {
                // The shift rounds towards minus infinity: -1 becomes -1 and is stored as 127, one
                // step below silence, which matches -256 on the 16-bit scale.
                buffer.push_back(static_cast<std::uint8_t>((v >> 8) + 128));
            } else if (layout.twentyFourBit()) {
                const int low = next() & 0xFF;
                buffer.resize(buffer.size() + 3);
                // The low byte is added after multiplying, for negative samples too, so the top 16
                // bits remain exactly v. The extremes still fit: 32767 x 256 + 255 = 8388607.
                test::Write24(&buffer[buffer.size() - 3], v * 256 + low);
            } else {
                buffer.push_back(static_cast<std::uint8_t>(v & 0xFF));
                buffer.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            }
        }
        return buffer;
    };
    // Measures the sound at 16 bits as the yardstick. With steps set, it first rounds samples down
    // to multiples of 256, as the 8-bit conversion does.
    const auto sixteenBit = [&](int channels, int frames, bool steps) {
        const SampleLayout layout{channels, 16};
        auto buffer = depthBuffer(layout, frames);
        if (steps) {
            for (std::size_t i = 0; i < buffer.size(); i += 2) {
                // Clearing the low byte rounds down for negative samples as well: -1 is FF FF and
                // becomes 00 FF, which is -256.
                buffer[i] = 0;
            }
        }
        return BufferLevels(buffer.data(), Bytes(buffer), layout);
    };
    for (const int channels : {2, 1}) {
        for (const int bits : {8, 16, 24}) {
            for (const int frames : {kFrames, 37, 1}) {
                const SampleLayout layout{channels, bits};
                SCOPED_TRACE(Describe(layout) + " " + std::to_string(frames) + " frames");
                const auto buffer = depthBuffer(layout, frames);
                const LevelPair levels = BufferLevels(buffer.data(), Bytes(buffer), layout);
                const LevelPair same = sixteenBit(channels, frames, layout.eightBit());
                // The comparison is exact, with no floating-point tolerance: at 24 bits against
                // the plain sound, at 8 bits against the stepped one.
                EXPECT_EQ(levels.left, same.left);
                EXPECT_EQ(levels.right, same.right);
                const LevelPair exact = sixteenBit(channels, frames, false);
                // Rounding down moves a sample by at most 255, which is 255 / 16, or just under
                // 16, on the level scale.
                EXPECT_NEAR(levels.left, exact.left, 16);
                EXPECT_NEAR(levels.right, exact.right, 16);
            }
        }
    }
    // A ragged end: the part of a frame after the whole ones does not count,
    // while the divisor still takes every byte.
    const auto whole = depthBuffer(kStereo24, 37);
    auto ragged = whole;
    // Four bytes are less than the 6-byte frame, yet hold a complete left sample at the most
    // negative value. It must be ignored, so the 37 frames' sum is divided over 226 bytes instead
    // of 222.
    ragged.insert(ragged.end(), {0x00, 0x00, 0x80, 0x00});
    const LevelPair wholeLevels = BufferLevels(whole.data(), Bytes(whole), kStereo24);
    const LevelPair raggedLevels = BufferLevels(ragged.data(), Bytes(ragged), kStereo24);
    EXPECT_DOUBLE_EQ(raggedLevels.left, wholeLevels.left * Bytes(whole) / Bytes(ragged));
    EXPECT_DOUBLE_EQ(raggedLevels.right, wholeLevels.right * Bytes(whole) / Bytes(ragged));
}

TEST(MuteChannelTest, SilencesOneChannelOfWholeFramesOnly) {
    for (const SampleLayout& layout : kAllLayouts) {
        for (Channel muted : {Channel::Left, Channel::Right}) {
            SCOPED_TRACE(Describe(layout) + (muted == Channel::Left ? " left" : " right"));
            const int frames = 37;
            // The samples are 256 x (f + 1), never zero and different in each frame, so a frame
            // that was skipped or written to the wrong place shows up.
            auto buffer = MakeBuffer(layout, frames, [](int f, Channel c) {
                return (c == Channel::Left ? 1 : -1) * 256 * (f + 1);
            });
            if (layout.twentyFourBit()) {
                // A low byte left behind would be a sound below the 16-bit scale.
                for (std::size_t i = 0; i < buffer.size(); i += 3) {
                    buffer[i] = 0xC3;
                }
            }
            // Copied before the guard bytes are added, so its size also marks where the whole
            // frames end.
            const std::vector<std::uint8_t> original = buffer;
            // One byte short of an extra frame, then guard bytes past N.
            const int bytes = Bytes(buffer) + layout.bytesPerFrame() - 1;
            // The longest partial frame is 5 bytes, at 24-bit stereo, so 8 guard bytes cover the
            // tail inside the count and some bytes past it.
            buffer.resize(buffer.size() + 8, 0x5A);
            MuteChannel(buffer.data(), muted, bytes, layout);
            for (int f = 0; f < frames; ++f) {
                for (Channel c : {Channel::Left, Channel::Right}) {
                    // Mono has only one sample to silence, so naming either channel mutes it.
                    const bool silenced = layout.mono() || c == muted;
                    const int width = layout.bytesPerSample();
                    // Byte offset of the sample: the right channel follows the left within a
                    // frame, and in mono both channel names lead to the same bytes.
                    const auto at =
                        static_cast<std::size_t>(f * layout.bytesPerFrame() +
                                                 (layout.mono() || c == Channel::Left ? 0 : width));
                    for (int i = 0; i < width; ++i) {
                        const int silence = layout.eightBit() ? 128 : 0;
                        EXPECT_EQ(buffer[at + i], silenced ? silence : original[at + i])
                            << "frame " << f << " byte " << i;
                    }
                }
            }
            for (std::size_t i = original.size(); i < buffer.size(); ++i) {
                EXPECT_EQ(buffer[i], 0x5A) << "byte " << i;
            }
        }
    }
}

// Independent reference: long double holds s x V / 100 closely enough that
// only true ties sit on a half, and nearbyint rounds those to even.
long double RoundedScaled(long double sample, int percent, long double low, long double high) {
    // nearbyint follows the current rounding mode, so ties go to even only once this is set.
    // Rounding comes before the clamp: 25 percent of 1002 is 250.5 and gives 250, while 400
    // percent of 8192 is 32768 and is held at 32767.
    std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyint(sample * percent / 100.0L);
    return std::fmin(std::fmax(r, low), high);
}

TEST(ApplyVolumeGainTest, RoundsTiesToEvenAndSaturates) {
    struct GainCase {
        int percent;
        int in;
        int out;
    };
    // The range is not symmetric: at 400 percent, -8192 lands exactly on -32768 and is kept, while
    // 8192 gives 32768 and clips to 32767.
    const GainCase cases[] = {
        {200, 1001, 2002},     {200, -1001, -2002}, {25, 1001, 250},
        {25, 1002, 250},       {25, 1003, 251},     {25, -1001, -250},
        {25, -1003, -251},     {25, 2, 0},          {25, 6, 2},
        {150, 1, 2},           {150, 3, 4},         {150, -3, -4},
        {150, -32768, -32768}, {400, 8191, 32764},  {400, 8192, 32767},
        {400, -8192, -32768},  {400, 20000, 32767}, {400, -20000, -32768},
        {101, 32767, 32767},   {0, -32768, 0},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " at " + std::to_string(c.percent) + " %");
        auto buffer = MakeBuffer(kStereo16, 1, [&](int, Channel) { return c.in; });
        ApplyVolumeGain(buffer.data(), Bytes(buffer), c.percent, kStereo16);
        EXPECT_EQ(SampleAt(buffer, kStereo16, 0, Channel::Left), c.out);
        EXPECT_EQ(SampleAt(buffer, kStereo16, 0, Channel::Right), c.out);
    }
}

// Every 16-bit sample value through the vectorised path, against the
// reference, for volumes around every boundary of the fixed-point scheme.
TEST(ApplyVolumeGainTest, EverySixteenBitSampleMatchesReference) {
    // 32768 frames of two samples make 65536 values: frame 0 starts at -32768 on the left and the
    // last frame ends at 32767 on the right.
    std::vector<std::uint8_t> all = MakeBuffer(kStereo16, 32768, [](int f, Channel c) {
        return 2 * f + (c == Channel::Left ? 0 : 1) - 32768;
    });
    // Both code paths must match the same reference, so they also match each other.
    for (const bool wide : {true, false}) {
        UseWideVectors(wide);
        for (int percent : {0,   1,   25,  33,  49,  50,   51,    99,    101,       150,
                            199, 250, 333, 399, 400, 1000, 65535, 65536, 1'000'000, -50}) {
            SCOPED_TRACE(std::to_string(percent) + (wide ? " wide" : " portable"));
            auto buffer = all;
            ApplyVolumeGain(buffer.data(), Bytes(buffer), percent, kStereo16);
            int mismatches = 0;
            // The limit stops the reports for one volume from flooding the output; the remaining
            // volumes still run.
            for (int f = 0; f < 32768 && mismatches < 5; ++f) {
                for (Channel c : {Channel::Left, Channel::Right}) {
                    const int in = SampleAt(all, kStereo16, f, c);
                    const auto want = RoundedScaled(in, percent, -32768, 32767);
                    const int got = SampleAt(buffer, kStereo16, f, c);
                    if (got != want) {
                        ++mismatches;
                        ADD_FAILURE()
                            << in << " became " << got << ", want " << static_cast<int>(want);
                    }
                }
            }
        }
    }
    // Failures above do not end the test, so this line is reached and later tests start on the
    // wide path.
    UseWideVectors(true);
}

// 24-bit samples are scaled at their full value, the low byte included, and
// clip at both ends of the 24-bit range.
TEST(ApplyVolumeGainTest, ScalesTwentyFourBitAtFullPrecisionAndClips) {
    struct GainCase {
        int percent;
        int in;
        int out;
    };
    constexpr int kTop = 8388607;
    constexpr int kBottom = -8388608;
    // The large volumes check that scaling survives big factors: 1'000'000'000 percent of 1 is
    // 10000000, beyond the 24-bit top, so it clips. A negative volume flips the sign, so -100
    // percent of the bottom is 8388608 and clips to the top.
    const GainCase cases[] = {
        {50, 257, 128}, // 128.5 to even
        {50, 259, 130}, // 129.5 to even
        {50, -257, -128},
        {150, 3, 4},
        {150, -3, -4},
        {25, 1001, 250},
        {25, 1003, 251},
        {200, 0x123456, 0x2468AC},
        {400, 2097151, 8388604},
        {400, 2097152, kTop},
        {400, -2097152, kBottom},
        {400, -2097153, kBottom},
        {101, kTop, kTop},
        {150, kBottom, kBottom},
        {0, kBottom, 0},
        {65536, 1, 655},
        {1'000'000'000, 1, kTop},
        {1'000'000'000, -1, kBottom},
        {-50, 3, -2},
        {-100, kBottom, kTop},
    };
    for (const SampleLayout& layout : {kStereo24, kMono24}) {
        for (const GainCase& c : cases) {
            SCOPED_TRACE(Describe(layout) + " " + std::to_string(c.in) + " at " +
                         std::to_string(c.percent) + " %");
            // Two samples, which are one stereo frame or two mono frames, followed by two guard
            // bytes.
            std::vector<std::uint8_t> buffer(2 * 3 + 2, 0x5A);
            test::Write24(buffer.data(), c.in);
            test::Write24(buffer.data() + 3, c.in);
            ApplyVolumeGain(buffer.data(), 6, c.percent, layout);
            EXPECT_EQ(Read24(buffer.data()), c.out);
            EXPECT_EQ(Read24(buffer.data() + 3), c.out);
            EXPECT_EQ(buffer[6], 0x5A) << "byte past N";
            EXPECT_EQ(buffer[7], 0x5A) << "byte past N";
        }
    }
}

// 24-bit samples across the whole range, and the values where the results
// saturate, against the reference, on both sides of every change of method.
TEST(ApplyVolumeGainTest, TwentyFourBitSamplesMatchReference) {
    std::vector<int> values;
    // The odd step varies the low byte from value to value. It stops at 8388483, short of the top,
    // so the edge list supplies the last values.
    for (int v = -8388608; v <= 8388607; v += 251) {
        values.push_back(v);
    }
    // The pairs surround the clipping points. At 400 percent these are 2097152 and -2097153; at
    // 150 percent, 5592405 gives 8388607.5, which rounds to 8388608 and clips, while -5592405
    // rounds to -8388608 and just fits.
    for (int edge : {-8388608, -8388607, -1, 0, 1, 8388606, 8388607, 2097151, 2097152, -2097152,
                     -2097153, 5592405, 5592406, -5592405, -5592406}) {
        values.push_back(edge);
    }
    std::vector<std::uint8_t> all(3 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        test::Write24(all.data() + 3 * i, values[i]);
    }
    for (const bool vectors : {true, false}) {
        UseWideVectors(vectors);
        for (const int percent : {0,         1,
                                  25,        33,
                                  49,        50,
                                  51,        99,
                                  101,       150,
                                  333,       400,
                                  65535,     65536,
                                  1'000'000, (1 << 29) - 1,
                                  1 << 29,   2'147'483'647,
                                  -1,        -50,
                                  -333}) {
            SCOPED_TRACE(std::to_string(percent) + (vectors ? " % on vectors" : " % portable"));
            auto buffer = all;
            // In mono each sample is a whole frame. The number of values is odd, so in stereo the
            // last one would be half a frame and stay unscaled.
            ApplyVolumeGain(buffer.data(), Bytes(buffer), percent, kMono24);
            int mismatches = 0;
            for (std::size_t i = 0; i < values.size() && mismatches < 5; ++i) {
                const auto want = RoundedScaled(values[i], percent, -8388608, 8388607);
                const int got = Read24(buffer.data() + 3 * i);
                if (got != want) {
                    ++mismatches;
                    ADD_FAILURE() << values[i] << " became " << got << ", want "
                                  << static_cast<int>(want);
                }
            }
        }
    }
    UseWideVectors(true);
}

TEST(ApplyVolumeGainTest, HundredPercentLeavesBytesUntouched) {
    // 8099 bytes leave a partial frame in each layout with more than one byte per frame, so the
    // tail is covered too.
    std::vector<std::uint8_t> buffer(8099);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const auto original = buffer;
    // The buffer is not refilled between layouts, so a change made by one layout would also fail
    // those after it.
    for (const SampleLayout& layout : kAllLayouts) {
        ApplyVolumeGain(buffer.data(), Bytes(buffer), 100, layout);
        EXPECT_EQ(buffer, original) << Describe(layout);
    }
}

TEST(ApplyVolumeGainTest, ScalesEightBitAboutSilence) {
    struct EightBitCase {
        int percent;
        int in; // byte value
        int out;
    };
    // Scaling works on the distance from 128, which is added back afterwards: byte 100 is -28,
    // four times that is -112, and the result is 16.
    const EightBitCase cases[] = {
        {25, 138, 130},  // 10 x 0.25 = 2.5 -> 2
        {25, 142, 132},  // 14 x 0.25 = 3.5 -> 4
        {25, 118, 126},  // -10 -> -2.5 -> -2
        {150, 129, 130}, // 1.5 -> 2
        {400, 255, 255}, // 127 x 4 clips at 127
        {400, 0, 0},     // -128 x 4 clips at -128
        {400, 100, 16},  // -28 x 4 = -112
        {200, 128, 128}, // silence stays silence
        {0, 255, 128},
    };
    for (const SampleLayout& layout : {kStereo8, kMono8}) {
        for (const EightBitCase& c : cases) {
            SCOPED_TRACE(Describe(layout) + " byte " + std::to_string(c.in) + " at " +
                         std::to_string(c.percent));
            // Two bytes are passed, one stereo frame or two mono frames, and the third must keep
            // its value.
            std::vector<std::uint8_t> buffer(3, static_cast<std::uint8_t>(c.in));
            ApplyVolumeGain(buffer.data(), 2, c.percent, layout);
            EXPECT_EQ(buffer[0], c.out);
            EXPECT_EQ(buffer[1], c.out);
            EXPECT_EQ(buffer[2], c.in) << "byte past N";
        }
    }
}

TEST(ApplyVolumeGainTest, ScalesEveryWholeFrameAndNothingBeyond) {
    for (const SampleLayout& layout : kAllLayouts) {
        SCOPED_TRACE(Describe(layout));
        const int frames = 37; // not a multiple of the vector width
        // Levels 64 and 32 are magnitudes 1024 and 512, or 4 and 2 steps at 8 bits, so doubling is
        // exact and cannot clip in any of the layouts.
        auto buffer = SteadyBuffer(layout, frames, 64, 32);
        const auto original = buffer;
        const int bytes = Bytes(buffer) + layout.bytesPerFrame() - 1;
        buffer.resize(buffer.size() + 8, 0x5A);
        ApplyVolumeGain(buffer.data(), bytes, 200, layout);
        for (int f = 0; f < frames; ++f) {
            for (Channel c : {Channel::Left, Channel::Right}) {
                EXPECT_EQ(SampleAt(buffer, layout, f, c), 2 * SampleAt(original, layout, f, c))
                    << "frame " << f;
            }
        }
        for (std::size_t i = original.size(); i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], 0x5A) << "byte " << i;
        }
    }
}

// The single pass that measures and scales gives what the two separate
// calls give, on the wide vectors and on the portable code, at lengths
// around the vector widths and past the point where the wide sums fold.
TEST(MeasureAndApplyGainTest, SameAsLevelsThenGainOnEveryPath) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return seed >> 16;
    };
    // Over a million 16-bit stereo frames, mostly near 32768 in magnitude, add up to more than
    // 2^32 per channel, so a 32-bit total would overflow. The extra 130 bytes leave a ragged end
    // for 16-bit and 24-bit stereo.
    std::vector<std::uint8_t> noise(4 * 1024 * 1024 + 130);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // Mostly loud: runs of the most negative sample test the sums' width.
        noise[i] = i % 2 == 1 && next() % 4 != 0 ? 0x80 : static_cast<std::uint8_t>(next());
    }
    struct Result {
        LevelPair levels;
        std::vector<std::uint8_t> bytes;
    };
    // Measures first and scales second, since the level is that of the sound before the gain. Each
    // run works on its own copy of the noise, so no run sees another's output.
    const auto separate = [&](int bytes, int percent, const SampleLayout& layout) {
        Result r{{}, std::vector<std::uint8_t>(noise.begin(), noise.begin() + bytes)};
        r.levels = BufferLevels(r.bytes.data(), bytes, layout);
        ApplyVolumeGain(r.bytes.data(), bytes, percent, layout);
        return r;
    };
    const auto fused = [&](int bytes, int percent, const SampleLayout& layout) {
        Result r{{}, std::vector<std::uint8_t>(noise.begin(), noise.begin() + bytes)};
        r.levels = MeasureAndApplyGain(r.bytes.data(), bytes, percent, layout);
        return r;
    };
    for (const SampleLayout& layout : kAllLayouts) {
        // The short lengths include none at all, less than one stereo frame, and both sides of 64
        // bytes; 8099 adds a ragged end to a full-sized buffer.
        for (const int bytes : {0, 2, 6, 62, 64, 66, 130, 8096, 8099, Bytes(noise)}) {
            for (const int percent : {100, 25, 150, 400}) {
                SCOPED_TRACE(Describe(layout) + " " + std::to_string(bytes) + " bytes at " +
                             std::to_string(percent));
                // The switch must be set before the calls it is meant to affect. Each round ends
                // on true, so the wide path is on when the test finishes.
                UseWideVectors(false);
                const Result portable = separate(bytes, percent, layout);
                const Result portableFused = fused(bytes, percent, layout);
                UseWideVectors(true);
                const Result wide = separate(bytes, percent, layout);
                const Result wideFused = fused(bytes, percent, layout);
                // The portable two-call result is the reference, and the other three must equal it
                // exactly in levels and in bytes.
                for (const Result* r : {&portableFused, &wide, &wideFused}) {
                    EXPECT_EQ(r->levels, portable.levels);
                    EXPECT_TRUE(r->bytes == portable.bytes);
                }
            }
        }
    }
}

} // namespace
} // namespace kavoth::engine
