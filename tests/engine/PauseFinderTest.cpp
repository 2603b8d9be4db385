// Finding the pauses of a whole track with the recording's level analysis:
// where they start and end, where to cut them, which ones split a side into
// N songs, and what to suggest when a track has no pause.

#include "engine/PauseFinder.h"
#include "support/GeneratedSide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kavoth::engine;

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kBufferFrames = PauseFinder::kDefaultBufferBytes / 4;

using Piece = kavoth::test::SidePiece;

struct Track {
    std::vector<std::uint8_t> bytes;  // 16-bit stereo, little-endian
    std::vector<std::int64_t> starts; // first frame of each piece, and the end
};

Track MakeTrack(const std::vector<Piece>& pieces) {
    const kavoth::test::GeneratedSide side = kavoth::test::GenerateSide(pieces, kRate);
    return {side.Bytes(), side.starts};
}

SplitSettings Rules(int minSec) {
    SplitSettings settings;
    settings.noiseGate = 132;
    settings.timeGate = 8;
    settings.minSec = minSec;
    return settings;
}

PauseFinder Find(const Track& track, int minSec, std::size_t block = 1 << 20,
                 const SampleLayout& layout = kStereo16,
                 int bufferBytes = PauseFinder::kDefaultBufferBytes) {
    PauseFinder finder(Rules(minSec), layout, kRate, bufferBytes);
    for (std::size_t at = 0; at < track.bytes.size(); at += block) {
        finder.Feed(track.bytes.data() + at, std::min(block, track.bytes.size() - at));
    }
    finder.Finish();
    return finder;
}

const std::vector<Piece>& kSide = kavoth::test::kFourSongSide;

// The known stretch a pause must match, to within the buffer the sound
// stops or starts in.
void ExpectPause(const Pause& pause, const Track& track, int piece) {
    const std::int64_t start = track.starts[static_cast<std::size_t>(piece)];
    const std::int64_t end = track.starts[static_cast<std::size_t>(piece) + 1];
    EXPECT_NEAR(static_cast<double>(pause.startFrame), static_cast<double>(start), kBufferFrames)
        << "piece " << piece;
    EXPECT_NEAR(static_cast<double>(pause.endFrame), static_cast<double>(end), kBufferFrames)
        << "piece " << piece;
    EXPECT_GT(pause.cutFrame, start) << "piece " << piece;
    EXPECT_LT(pause.cutFrame, end) << "piece " << piece;
}

TEST(PauseFinder, RecognisesEveryQuietStretchOfASide) {
    const Track track = MakeTrack(kSide);
    const PauseFinder finder = Find(track, 1);
    EXPECT_EQ(finder.Frames(), track.starts.back());
    const auto& pauses = finder.Pauses();
    ASSERT_EQ(pauses.size(), 4U);
    ExpectPause(pauses[0], track, 1);
    ExpectPause(pauses[1], track, 3); // the quiet passage is quiet by the gate too
    ExpectPause(pauses[2], track, 5);
    ExpectPause(pauses[3], track, 7);
}

TEST(PauseFinder, BestCutsKeepTheLongestPausesInFileOrder) {
    const Track track = MakeTrack(kSide);
    const PauseFinder finder = Find(track, 1);
    const auto& all = finder.Pauses();

    // Four songs: the three real pauses, not the quiet passage.
    EXPECT_EQ(finder.BestCuts(4), (std::vector<Pause>{all[0], all[2], all[3]}));
    // Three songs: the two longest pauses, still in file order.
    EXPECT_EQ(finder.BestCuts(3), (std::vector<Pause>{all[0], all[3]}));
    // More songs than pauses: every pause there is.
    EXPECT_EQ(finder.BestCuts(9), all);
    EXPECT_TRUE(finder.BestCuts(1).empty());
    EXPECT_TRUE(finder.BestCuts(0).empty());
}

TEST(PauseFinder, BlockSizesDoNotChangeWhatIsFound) {
    const Track track = MakeTrack(kSide);
    const auto whole = Find(track, 1).Pauses();
    for (const std::size_t block : {std::size_t{1}, std::size_t{1001}, std::size_t{8096},
                                    std::size_t{8097}, track.bytes.size()}) {
        EXPECT_EQ(Find(track, 1, block).Pauses(), whole) << block << " bytes a block";
    }
}

TEST(PauseFinder, LeadInRunOutAndStretchesBeforeTheMinimumLengthAreNoPauses) {
    const struct {
        const char* name;
        std::vector<Piece> pieces;
        int minSec;
        std::vector<int> pauses; // pieces found as pauses
    } cases[] = {
        {"lead-in and run-out", {{3, 0, 40}, {3, 8000}, {1, 0}, {3, 8000}, {3, 0, 40}}, 1, {2}},
        {"ends before the minimum length", {{1, 8000}, {1, 0}, {5, 8000}}, 3, {}},
        // Counted from where the quiet began, not from the minimum length.
        {"straddles the minimum length", {{2, 8000}, {2, 0}, {3, 8000}}, 3, {1}},
        {"starts after the minimum length", {{5, 8000}, {1, 0, 40}, {2, 8000}}, 3, {1}},
        {"loud hiss is sound", {{3, 8000}, {2, 0, 800}, {3, 8000}}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Track track = MakeTrack(c.pieces);
        const std::vector<Pause> found = Find(track, c.minSec).Pauses();
        ASSERT_EQ(found.size(), c.pauses.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            ExpectPause(found[i], track, c.pauses[i]);
        }
    }
}

TEST(PauseFinder, CutsAtThePausesQuietestMoment) {
    // Hiss that gets quieter in its last half second: the cut lies there,
    // away from the pause's middle.
    const Track hiss = MakeTrack({{3, 8000}, {1.5, 0, 60}, {0.5, 0, 8}, {3, 8000}});
    const std::vector<Pause> uneven = Find(hiss, 1).Pauses();
    ASSERT_EQ(uneven.size(), 1U);
    EXPECT_GE(uneven[0].cutFrame, hiss.starts[2]);
    EXPECT_LT(uneven[0].cutFrame, hiss.starts[3]);

    // Digital silence is equally quiet throughout: cut in its middle.
    const Track silence = MakeTrack({{3, 8000}, {2, 0}, {3, 8000}});
    const std::vector<Pause> even = Find(silence, 1).Pauses();
    ASSERT_EQ(even.size(), 1U);
    const double middle = (silence.starts[1] + silence.starts[2]) / 2.0;
    EXPECT_NEAR(static_cast<double>(even[0].cutFrame), middle, kBufferFrames);
}

TEST(PauseFinder, SuggestsThePausesOrElseTheQuietestWindows) {
    const Track side = MakeTrack(kSide);
    const PauseFinder withPauses = Find(side, 1);
    std::vector<std::int64_t> cuts;
    for (const Pause& pause : withPauses.BestCuts(4)) {
        cuts.push_back(pause.cutFrame);
    }
    EXPECT_EQ(withPauses.SuggestedMarks(3), cuts);

    // No pause: the softer bars of the song, the softest first in rank but
    // listed in file order.
    const Track song = MakeTrack({{2, 8000}, {1, 3000}, {3, 8000}, {1, 1500}, {2, 8000}});
    const PauseFinder noPauses = Find(song, 1);
    ASSERT_TRUE(noPauses.Pauses().empty());
    const auto one = noPauses.SuggestedMarks(1);
    ASSERT_EQ(one.size(), 1U);
    EXPECT_GE(one[0], song.starts[3]);
    EXPECT_LT(one[0], song.starts[4]);
    const auto two = noPauses.SuggestedMarks(2);
    ASSERT_EQ(two.size(), 2U);
    EXPECT_GE(two[0], song.starts[1]);
    EXPECT_LT(two[0], song.starts[2]);
    EXPECT_EQ(two[1], one[0]);
}

// The 24-bit track of the same sound: each 16-bit sample in the top two
// bytes, below it a low byte of noise that the levels must not hear.
Track TwentyFourBit(const Track& track) {
    Track deep{{}, track.starts};
    std::uint32_t seed = 77;
    for (std::size_t i = 0; i + 1 < track.bytes.size(); i += 2) {
        seed = seed * 1664525U + 1013904223U;
        deep.bytes.push_back(static_cast<std::uint8_t>(seed >> 24));
        deep.bytes.push_back(track.bytes[i]);
        deep.bytes.push_back(track.bytes[i + 1]);
    }
    return deep;
}

// Songs with pauses of hiss and of digital silence, and a quiet passage:
// in buffers of the same frames, a 24-bit track is cut where its 16-bit
// one is, to the frame.
TEST(PauseFinder, TwentyFourBitFindsWhatSixteenBitFinds) {
    std::vector<Piece> pieces = kSide;
    pieces.insert(pieces.end(), {{1.4, 0}, {2.5, 6000}, {1.0, 0, 25}, {0.8, 0}, {2.0, 9000}});
    const Track shallow = MakeTrack(pieces);
    const Track deep = TwentyFourBit(shallow);
    const SampleLayout stereo24{2, 24};
    for (const std::size_t block : {std::size_t{8097}, std::size_t{1} << 20}) {
        SCOPED_TRACE(std::to_string(block) + " bytes a block");
        const PauseFinder sixteen = Find(shallow, 1, block);
        const PauseFinder twentyFour =
            Find(deep, 1, block, stereo24, kBufferFrames * stereo24.bytesPerFrame());
        ASSERT_EQ(sixteen.Pauses().size(), 6U);
        EXPECT_EQ(twentyFour.Frames(), sixteen.Frames());
        EXPECT_EQ(twentyFour.Pauses(), sixteen.Pauses());
        EXPECT_EQ(twentyFour.BestCuts(5), sixteen.BestCuts(5));
        EXPECT_EQ(twentyFour.SuggestedMarks(3), sixteen.SuggestedMarks(3));
    }
}

} // namespace
