// The real program asked for a given number of tracks: a side with hiss in
// its pauses and a quiet passage inside one song is cut at the known pauses
// only, into tracks that a reader the project did not write opens and that
// together are the side, sample for sample.

#include "SplitFixture.h"
#include "support/WavReaders.h"

#include <QFileInfo>

#include <cstdint>

using kavoth::test::ReaderView;
using kavoth::test::ReadWithPythonWave;

namespace {

// Four songs; pauses of hiss of three lengths; the second song has a
// passage below the noise gate that is shorter than any pause.
const std::vector<Stretch> kSide = {
    {3.0, 12800},   // 0 song
    {1.6, 0, true}, // 1 pause
    {1.5, 12800},   // 2 song ...
    {0.5, 300},     // 3 ... its quiet passage
    {1.5, 12800},   // 4 ... the same song
    {1.0, 0, true}, // 5 pause
    {2.5, 12800},   // 6 song
    {2.0, 0, true}, // 7 pause
    {2.0, 12800},   // 8 song
    {0.3, 0, true}, // 9 run-out
};
constexpr int kPauses[] = {1, 5, 7};

struct SideFormat {
    const char* name;
    int rate;
    int channels;
    int format;
    // About 46 ms a buffer, as a recording at 44100 Hz, 16-bit stereo has.
    const char* bufferBytes;
};

void PrintTo(const SideFormat& side, std::ostream* os) {
    *os << side.name;
}

class SplitIntoTracks : public SplitFixture, public ::testing::WithParamInterface<SideFormat> {};

TEST_P(SplitIntoTracks, CutsAtTheLongestPausesAndKeepsEverySample) {
    const SideFormat& param = GetParam();
    const Side side = MakeHissingSide(param.rate, param.channels, kSide);
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | param.format);
    const ReaderView input = ReadWithPythonWave(path("side.wav"));
    ASSERT_TRUE(input.opened) << input.error;

    const auto run = kavoth::test::RunProgram(
        KAVOTH_SPLIT,
        {"-q", "--tracks", "4", "--min-sec", "1", "--noise-gate", "132", "--time-gate", "8",
         "--buffer-size", param.bufferBytes, "-o", outDir(), path("side.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(outFiles(), QStringList({"Track001.wav", "Track002.wav", "Track003.wav",
                                       "Track004.wav", "side.m3u"}));

    std::vector<std::uint8_t> joined;
    std::int64_t end = 0;
    for (int t = 0; t < 4; ++t) {
        const QString name = QString::asprintf("Track%03d.wav", t + 1);
        SCOPED_TRACE(name.toStdString());
        const ReaderView view = ReadWithPythonWave(outDir() + "/" + name);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.channels, input.channels);
        EXPECT_EQ(view.bits, input.bits);
        EXPECT_EQ(view.rate, input.rate);
        joined.insert(joined.end(), view.data.begin(), view.data.end());
        end += view.frames;
        // Each track but the last ends inside its pause, not in the quiet
        // passage nor in a song.
        if (t < 3) {
            const auto pause = static_cast<std::size_t>(kPauses[t]);
            EXPECT_GT(end, side.starts[pause]);
            EXPECT_LT(end, side.starts[pause + 1]);
        }
    }
    EXPECT_EQ(end, side.frames());
    EXPECT_TRUE(joined == input.data);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, SplitIntoTracks,
    ::testing::Values(SideFormat{"Stereo16Bit44100", 44100, 2, SF_FORMAT_PCM_16, "8096"},
                      SideFormat{"Mono8Bit22050", 22050, 1, SF_FORMAT_PCM_U8, "1012"}),
    [](const auto& info) { return std::string(info.param.name); });

class SplitIntoTooManyTracks : public SplitFixture {};

// More songs asked for than there are pauses: an error, and nothing written.
TEST_F(SplitIntoTooManyTracks, WritesNothing) {
    const Side side = MakeHissingSide(44100, 2, kSide);
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // Five songs take the quiet passage as a fourth cut; six need more
    // quiet stretches than the side has.
    for (const char* tracks : {"6", "7"}) {
        const auto run = kavoth::test::RunProgram(
            KAVOTH_SPLIT, {"--tracks", tracks, "--min-sec", "1", "--noise-gate", "132",
                           "--time-gate", "8", "-o", outDir(), path("side.wav")});
        EXPECT_EQ(run.exitCode, 6) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("only 4 were found")) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(outDir())) << outFiles().join(' ').toStdString();
    }
}

} // namespace
