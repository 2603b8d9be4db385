// The splitter's track files as a reader the project did not write sees
// them: the real program's tracks open in the system Python's `wave` module,
// which takes nothing but plain PCM, and hold the input's sound end to end.

#include "SplitFixture.h"
#include "support/WavReaders.h"

using kavoth::test::ReaderView;
using kavoth::test::ReadWithPythonWave;

namespace {

struct SideFormat {
    const char* name;
    int rate;
    int channels;
    int format;
};

void PrintTo(const SideFormat& side, std::ostream* os) {
    *os << side.name;
}

class SplitTrackFiles : public SplitFixture, public ::testing::WithParamInterface<SideFormat> {};

TEST_P(SplitTrackFiles, OpenInPythonsWaveModuleAndHoldTheWholeSide) {
    const SideFormat& param = GetParam();
    // Songs loud enough in 8 bits too, of different lengths so that no two
    // tracks match in size and end the recording before the side does.
    // 15.1 s at 22050 Hz is an odd number of frames: the last 8-bit mono
    // track has an odd data size.
    const Side side =
        MakeSide(param.rate, param.channels, {{3, 25600}, {4, 0}, {4, 25600}, {4.1, 0}});
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | param.format);
    const ReaderView input = ReadWithPythonWave(path("side.wav"));
    ASSERT_TRUE(input.opened) << input.error;

    const auto run = kavoth::test::RunProgram(
        KAVOTH_SPLIT, {"-q", "--auto-track", "--min-sec", "5", "-o", outDir(), path("side.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QStringList tracks = QDir(outDir()).entryList({"*.wav"}, QDir::Files, QDir::Name);
    ASSERT_GE(tracks.size(), 2);
    std::vector<std::uint8_t> joined;
    for (const QString& track : tracks) {
        SCOPED_TRACE(track.toStdString());
        const ReaderView view = ReadWithPythonWave(outDir() + "/" + track);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.channels, input.channels);
        EXPECT_EQ(view.bits, input.bits);
        EXPECT_EQ(view.rate, input.rate);
        EXPECT_EQ(static_cast<std::int64_t>(view.data.size()),
                  view.frames * view.channels * view.bits / 8);
        joined.insert(joined.end(), view.data.begin(), view.data.end());
    }
    EXPECT_EQ(joined, input.data);
}

INSTANTIATE_TEST_SUITE_P(Sides, SplitTrackFiles,
                         ::testing::Values(SideFormat{"Stereo16Bit44100", 44100, 2,
                                                      SF_FORMAT_PCM_16},
                                           SideFormat{"Mono8Bit22050", 22050, 1, SF_FORMAT_PCM_U8}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
