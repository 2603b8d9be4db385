#include "engine/PeakSummary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace kavoth::engine;

namespace {

using Bytes = std::vector<std::uint8_t>;

PeakSummary Summarise(int channels, PcmEncoding encoding, const Bytes& bytes) {
    PeakSummary summary(channels, encoding);
    summary.Append(bytes.data(), bytes.size());
    return summary;
}

// Little-endian 16-bit samples as bytes.
Bytes Words(const std::vector<int>& samples) {
    Bytes bytes;
    for (int sample : samples) {
        const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

struct FormatCase {
    std::string name;
    int channels;
    PcmEncoding encoding;
    Bytes bytes;
    std::vector<Peak> expected; // one block's peaks, channel by channel
};

class PeakSummaryFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PeakSummaryFormatTest, TakesTheExtremesOfEachChannelOnTheSixteenBitScale) {
    const FormatCase& c = GetParam();
    const PeakSummary summary = Summarise(c.channels, c.encoding, c.bytes);
    ASSERT_EQ(summary.Blocks(), 1);
    EXPECT_EQ(summary.Frames(), static_cast<std::int64_t>(c.bytes.size()) /
                                    (c.channels * BytesPerSample(c.encoding)));
    for (int channel = 0; channel < c.channels; ++channel) {
        EXPECT_EQ(summary.BlockPeak(0, channel), c.expected[channel]) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PeakSummaryFormatTest,
    ::testing::Values(
        // 8-bit: unsigned about 128; 0 is the most negative, 255 is 127 x 256.
        FormatCase{
            "Unsigned8Mono", 1, PcmEncoding::Unsigned8, {128, 0, 255, 129}, {{-32768, 32512}}},
        FormatCase{"Unsigned8Stereo",
                   2,
                   PcmEncoding::Unsigned8,
                   {130, 120, 128, 100, 140, 128},
                   {{0, 3072}, {-7168, 0}}},
        FormatCase{"Signed16Stereo",
                   2,
                   PcmEncoding::Signed16,
                   Words({-5, 7, 32767, -32768, 100, 0}),
                   {{-5, 32767}, {-32768, 7}}},
        // A one-sample block of a channel whose only value is the peak.
        FormatCase{"Signed16Mono", 1, PcmEncoding::Signed16, Words({-1234}), {{-1234, -1234}}},
        // 24-bit: the top two bytes. 0x7FFFFF is 32767, 0x800000 -32768,
        // -1 stays -1, 0x000100 is 1.
        FormatCase{"Signed24Stereo",
                   2,
                   PcmEncoding::Signed24,
                   {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00},
                   {{-1, 32767}, {-32768, 1}}},
        // 32-bit: the top two bytes; 0x00010000 is 1, 0xFFFF0000 is -1.
        FormatCase{"Signed32Mono",
                   1,
                   PcmEncoding::Signed32,
                   {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
                   {{-1, 32767}}}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(PeakSummaryTest, ExtremesFallIntoTheBlockOfTheirFrame) {
    // 16-bit stereo over two and a bit blocks. Each extreme sits on the
    // first or last frame of a block, and the last block is short, so its
    // end is scanned outside the 32-sample steps.
    constexpr int kFrames = 2 * PeakSummary::kBlockFrames + 44;
    std::vector<int> samples(2 * kFrames, 0);
    auto set = [&](int frame, int channel, int value) { samples[2 * frame + channel] = value; };
    set(0, 0, 1000);
    set(255, 1, -2000);
    set(256, 1, 3000);
    set(511, 0, -4000);
    set(512, 0, -5);
    set(kFrames - 1, 1, 6000);
    const PeakSummary summary = Summarise(2, PcmEncoding::Signed16, Words(samples));

    ASSERT_EQ(summary.Blocks(), 3);
    EXPECT_EQ(summary.Frames(), kFrames);
    const std::vector<Peak> expected{{0, 1000}, {-2000, 0}, {-4000, 0},
                                     {0, 3000}, {-5, 0},    {0, 6000}};
    EXPECT_EQ(summary.Peaks(), expected);
}

TEST(PeakSummaryTest, RecordingFormatsAreReadAsTheirEncoding) {
    const PeakSummary mono8(SampleLayout{1, 8});
    EXPECT_EQ(mono8.Channels(), 1);
    EXPECT_EQ(mono8.Encoding(), PcmEncoding::Unsigned8);
    const PeakSummary stereo16(kStereo16);
    EXPECT_EQ(stereo16.Channels(), 2);
    EXPECT_EQ(stereo16.Encoding(), PcmEncoding::Signed16);
    const PeakSummary stereo24(SampleLayout{2, 24});
    EXPECT_EQ(stereo24.Channels(), 2);
    EXPECT_EQ(stereo24.Encoding(), PcmEncoding::Signed24);
}

// Appending a track in buffers of any size, cut inside frames and blocks,
// gives the same summary as appending it at once.
TEST(PeakSummaryTest, BuffersOfAnySizeGiveTheSameSummaryAsOneBuffer) {
    struct Format {
        int channels;
        PcmEncoding encoding;
    };
    const Format formats[] = {{2, PcmEncoding::Signed16}, {1, PcmEncoding::Signed16},
                              {3, PcmEncoding::Signed16}, {2, PcmEncoding::Unsigned8},
                              {3, PcmEncoding::Signed24}, {2, PcmEncoding::Signed32}};
    std::mt19937 random(15);
    for (const Format& format : formats) {
        const int frameBytes = format.channels * BytesPerSample(format.encoding);
        Bytes track(static_cast<std::size_t>(1777 * frameBytes));
        for (std::uint8_t& byte : track) {
            byte = static_cast<std::uint8_t>(random());
        }
        const PeakSummary whole = Summarise(format.channels, format.encoding, track);
        ASSERT_EQ(whole.Frames(), 1777);

        for (const std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{333},
                                       std::size_t{1024}, std::size_t{4099}}) {
            PeakSummary pieces(format.channels, format.encoding);
            for (std::size_t at = 0; at < track.size(); at += size) {
                pieces.Append(track.data() + at, std::min(size, track.size() - at));
            }
            EXPECT_EQ(pieces.Frames(), whole.Frames()) << frameBytes << " bytes/frame, " << size;
            EXPECT_EQ(pieces.Peaks(), whole.Peaks()) << frameBytes << " bytes/frame, " << size;
        }
    }
}

TEST(PeakSummaryTest, AReservedTrackIsAppendedWithoutMovingTheBlocks) {
    constexpr int kFrames = 100'000;
    const Bytes buffer = Words(std::vector<int>(2 * 1000, 7));
    PeakSummary summary(kStereo16);
    summary.Reserve(kFrames);
    const Peak* blocks = summary.Peaks().data();
    for (int frames = 0; frames < kFrames; frames += 1000) {
        summary.Append(buffer.data(), buffer.size());
    }
    EXPECT_EQ(summary.Frames(), kFrames);
    EXPECT_EQ(summary.Peaks().data(), blocks);
}

TEST(PeakSummaryTest, BlocksFromElsewhereMustCoverTheFrames) {
    const std::vector<Peak> twoBlocks{{-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}};
    const PeakSummary fits = PeakSummary::FromBlocks(2, 257, twoBlocks);
    EXPECT_EQ(fits.Frames(), 257);
    EXPECT_EQ(fits.BlockPeak(1, 1), (Peak{-4, 4}));

    EXPECT_EQ(PeakSummary::FromBlocks(2, 256, twoBlocks).Frames(), 0);
    EXPECT_EQ(PeakSummary::FromBlocks(2, 513, twoBlocks).Frames(), 0);
    EXPECT_EQ(PeakSummary::FromBlocks(1, 257, twoBlocks).Frames(), 0);
}

class PeakReduceTest : public ::testing::Test {
protected:
    // Four full blocks of stereo; block b has left peaks {-b-1, b+1} and
    // right peaks {-10(b+1), 10(b+1)}.
    PeakReduceTest()
        : summary(PeakSummary::FromBlocks(
              2, 4 * PeakSummary::kBlockFrames,
              {{-1, 1}, {-10, 10}, {-2, 2}, {-20, 20}, {-3, 3}, {-30, 30}, {-4, 4}, {-40, 40}})) {}

    std::vector<Peak> Reduce(int columns, int channel = PeakSummary::kAllChannels) {
        std::vector<Peak> out{{9, 9}}; // overwritten, whatever it held
        summary.Reduce(columns, out, channel);
        return out;
    }

    PeakSummary summary;
};

TEST_F(PeakReduceTest, ColumnsTakeTheExtremesOfTheBlocksTheyCover) {
    EXPECT_EQ(Reduce(1), (std::vector<Peak>{{-40, 40}}));
    EXPECT_EQ(Reduce(2, 0), (std::vector<Peak>{{-2, 2}, {-4, 4}}));
    EXPECT_EQ(Reduce(4, 1), (std::vector<Peak>{{-10, 10}, {-20, 20}, {-30, 30}, {-40, 40}}));
    // Three columns over four blocks: 341, 341 and 342 frames, each reaching
    // into the next block.
    EXPECT_EQ(Reduce(3, 0), (std::vector<Peak>{{-2, 2}, {-3, 3}, {-4, 4}}));
    // Columns narrower than a block show the block they start in.
    EXPECT_EQ(Reduce(8, 0),
              (std::vector<Peak>{
                  {-1, 1}, {-1, 1}, {-2, 2}, {-2, 2}, {-3, 3}, {-3, 3}, {-4, 4}, {-4, 4}}));
}

TEST_F(PeakReduceTest, NothingToShowGivesFlatColumns) {
    EXPECT_TRUE(Reduce(0).empty());
    std::vector<Peak> out;
    PeakSummary().Reduce(3, out);
    EXPECT_EQ(out, (std::vector<Peak>{{}, {}, {}}));
}

TEST(PeakSummaryTest, AShortLastBlockIsReducedWithTheOthers) {
    // 300 frames of mono: the second block holds 44 frames.
    std::vector<int> samples(300, 0);
    samples[299] = 500;
    const PeakSummary summary = Summarise(1, PcmEncoding::Signed16, Words(samples));
    std::vector<Peak> out;
    summary.Reduce(3, out);
    EXPECT_EQ(out, (std::vector<Peak>{{0, 0}, {0, 0}, {0, 500}}));
}

} // namespace
