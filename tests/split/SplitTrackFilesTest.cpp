// The splitter's track files as a reader the project did not write sees
// them: the real program's tracks open in the system Python's `wave` module,
// which takes nothing but plain PCM, and hold the input's sound end to end.

#include "SplitFixture.h"
#include "support/FlacReaders.h"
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
class SplitTrackFilesFlac : public SplitFixture {};

TEST_P(SplitTrackFiles, OpenInPythonsWaveModuleAndHoldTheWholeSide) {
    const SideFormat& param = GetParam();
    // Songs loud enough in 8 bits too, of different lengths so that no two
    // tracks match in size and end the recording before the side does; the
    // short last one keeps the silence before it from being the run-out.
    // 16.1 s at 22050 Hz is an odd number of frames: the last 8-bit mono
    // track has an odd data size.
    const Side side = MakeSide(param.rate, param.channels,
                               {{3, 25600}, {4, 0}, {4, 25600}, {4.1, 0}, {1, 25600}});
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

// With --format flac the tracks are FLAC files, named so in the playlist,
// each with room for tags, and the reference decoder gives back the side.
TEST_F(SplitTrackFilesFlac, DecodeToTheWholeSide) {
    const Side side = MakeSide(44100, 2, {{3, 25600}, {4, 0}, {4, 25600}, {4.1, 0}, {1, 25600}});
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const ReaderView input = ReadWithPythonWave(path("side.wav"));
    ASSERT_TRUE(input.opened) << input.error;

    const auto run =
        kavoth::test::RunProgram(KAVOTH_SPLIT, {"-q", "--auto-track", "--min-sec", "5", "--format",
                                                "flac", "-o", outDir(), path("side.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    EXPECT_TRUE(QDir(outDir()).entryList({"*.wav"}, QDir::Files).isEmpty());
    const QStringList tracks = QDir(outDir()).entryList({"*.flac"}, QDir::Files, QDir::Name);
    ASSERT_GE(tracks.size(), 2);
    EXPECT_EQ(tracks.front(), "Track001.flac");
    QFile playlist(outDir() + "/side.m3u");
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    const QByteArray listed = playlist.readAll();
    std::vector<std::int16_t> joined;
    for (const QString& track : tracks) {
        SCOPED_TRACE(track.toStdString());
        EXPECT_TRUE(listed.contains(track.toUtf8()));
        const QString file = outDir() + "/" + track;
        const kavoth::test::FlacMetadata meta = kavoth::test::ListWithMetaflac(file);
        ASSERT_TRUE(meta.ok) << meta.error;
        ASSERT_EQ(meta.blocks.size(), 3u);
        EXPECT_EQ(meta.blocks[1].type, "VORBIS_COMMENT");
        EXPECT_EQ(meta.blocks[2].type, "PADDING");
        const kavoth::test::FlacDecode flac = kavoth::test::DecodeWithFlac(file, 16);
        ASSERT_TRUE(flac.ok) << flac.error;
        EXPECT_EQ(static_cast<std::int64_t>(flac.samples.size()), meta.totalSamples * 2);
        joined.insert(joined.end(), flac.samples.begin(), flac.samples.end());
    }
    EXPECT_EQ(joined, kavoth::test::PcmAs16(input.data, 16));
}

} // namespace
