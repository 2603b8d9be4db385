// The real program on a 24-bit side at 96 kHz: its tracks keep the depth,
// the rate and every bit of every sample, in WAV as readers the project did
// not write see them and in FLAC, and its cue sheet counts CD frames at the
// side's own rate.

#include "SplitFixture.h"
#include "support/Samples24.h"
#include "support/WavReaders.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>

#include <cstdint>

using kavoth::test::OutsideReaders;
using kavoth::test::Packed24;
using kavoth::test::ReaderView;
using kavoth::test::ReadInts;
using kavoth::test::Widened24;
using kavoth::test::WriteInts;
using Samples24 = kavoth::test::IntSamples;

namespace {

constexpr int kRate = 96000;

// Four songs and three pauses of hiss; the last pause is followed by a
// song, so that no run-out plays a part.
const std::vector<Stretch> kSide = {
    {2.0, 12800},   // 0 song
    {1.6, 0, true}, // 1 pause
    {2.5, 12800},   // 2 song
    {1.0, 0, true}, // 3 pause
    {2.0, 12800},   // 4 song
    {2.0, 0, true}, // 5 pause
    {2.0, 12800},   // 6 song
};
constexpr int kPauses[] = {1, 3, 5};

Samples24 ReadThroughLibsndfile(const QString& path) {
    Samples24 read = ReadInts(path);
    EXPECT_TRUE(read.opened) << "libsndfile cannot read " << path.toStdString();
    return read;
}

class Split24Bit : public SplitFixture {
protected:
    void SetUp() override {
        SplitFixture::SetUp();
        side = MakeHissingSide(kRate, 2, kSide);
        samples = Widened24(side.samples);
        ASSERT_TRUE(
            WriteInts(path("side.wav"), kRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, samples));
    }

    kavoth::test::ProgramRun Split(QStringList arguments) {
        arguments = QStringList{"-q",           "--tracks", "4",           "--min-sec", "1",
                                "--noise-gate", "132",      "--time-gate", "8"} +
                    arguments;
        return kavoth::test::RunProgram(KAVOTH_SPLIT, arguments << path("side.wav"));
    }

    // Each track but the last ends inside its pause.
    void ExpectCutInThePauses(const std::vector<std::int64_t>& lengths) {
        ASSERT_EQ(lengths.size(), 4U);
        std::int64_t end = 0;
        for (std::size_t t = 0; t < 3; ++t) {
            end += lengths[t];
            const auto pause = static_cast<std::size_t>(kPauses[t]);
            EXPECT_GT(end, side.starts[pause]) << t;
            EXPECT_LT(end, side.starts[pause + 1]) << t;
        }
    }

    Side side;
    std::vector<int> samples;
};

TEST_F(Split24Bit, WavTracksAreTheSideBitForBitToEveryReader) {
    const auto run = Split({"-o", outDir()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList tracks{"Track001.wav", "Track002.wav", "Track003.wav", "Track004.wav"};
    EXPECT_EQ(outFiles(), tracks + QStringList{"side.m3u"});

    const std::vector<std::uint8_t> expected = Packed24(samples);
    for (const auto& reader : OutsideReaders()) {
        SCOPED_TRACE(reader.name);
        std::vector<std::uint8_t> joined;
        std::vector<std::int64_t> lengths;
        for (const QString& name : tracks) {
            SCOPED_TRACE(name.toStdString());
            const ReaderView view = reader.read(outDir() + "/" + name, true);
            ASSERT_TRUE(view.opened) << view.error;
            EXPECT_EQ(view.channels, 2);
            EXPECT_EQ(view.bits, 24);
            EXPECT_EQ(view.rate, kRate);
            EXPECT_EQ(static_cast<std::int64_t>(view.data.size()), view.frames * 6);
            joined.insert(joined.end(), view.data.begin(), view.data.end());
            lengths.push_back(view.frames);
        }
        EXPECT_TRUE(joined == expected);
        ExpectCutInThePauses(lengths);
    }

    std::vector<int> joined;
    for (const QString& name : tracks) {
        const Samples24 read = ReadThroughLibsndfile(outDir() + "/" + name);
        EXPECT_EQ(read.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24) << name.toStdString();
        joined.insert(joined.end(), read.samples.begin(), read.samples.end());
    }
    EXPECT_TRUE(joined == samples);
}

TEST_F(Split24Bit, FlacTracksStay24Bit) {
    const auto run = Split({"--format", "flac", "--no-playlist", "-o", outDir()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(outFiles(),
              QStringList({"Track001.flac", "Track002.flac", "Track003.flac", "Track004.flac"}));
    std::vector<int> joined;
    std::vector<std::int64_t> lengths;
    for (const QString& name : outFiles()) {
        SCOPED_TRACE(name.toStdString());
        const Samples24 read = ReadThroughLibsndfile(outDir() + "/" + name);
        EXPECT_EQ(read.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
        EXPECT_EQ(read.info.samplerate, kRate);
        EXPECT_EQ(read.info.channels, 2);
        joined.insert(joined.end(), read.samples.begin(), read.samples.end());
        lengths.push_back(read.info.frames);
    }
    EXPECT_TRUE(joined == samples);
    ExpectCutInThePauses(lengths);
}

// The sheet's indexes lie in the pauses, in CD frames of the 96 kHz side
// (1280 samples each); with the track files at 24 bits they are the direct
// split's cuts, rounded to the nearest frame, and cutting by the sheet
// gives the direct split's tracks.
TEST_F(Split24Bit, TheCueSheetIndexesTheCutsInCdFramesAt96kHz) {
    const auto cue = Split({"--cue"});
    ASSERT_EQ(cue.exitCode, 0) << cue.err.toStdString();
    QFile sheet(path("side.cue"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sheet.readAll());
    static const QRegularExpression index(R"(INDEX 01 (\d\d):(\d\d):(\d\d))");
    std::vector<std::int64_t> frames;
    for (auto it = index.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        frames.push_back((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 75 +
                         m.captured(3).toLongLong());
    }
    ASSERT_EQ(frames.size(), 4U) << text.toStdString();
    EXPECT_EQ(frames[0], 0);
    for (std::size_t t = 1; t < 4; ++t) {
        const auto pause = static_cast<std::size_t>(kPauses[t - 1]);
        EXPECT_GT(frames[t] * 1280, side.starts[pause]) << t;
        EXPECT_LT(frames[t] * 1280, side.starts[pause + 1]) << t;
    }

    const auto direct = Split({"--no-playlist", "-o", path("direct")});
    ASSERT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    const auto cut = kavoth::test::RunProgram(
        KAVOTH_SPLIT, {"-q", "--from-cue", path("side.cue"), "--no-playlist", "-o", outDir()});
    ASSERT_EQ(cut.exitCode, 0) << cut.err.toStdString();
    std::int64_t start = 0;
    for (std::size_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const QString name = QString::asprintf("Track%03zu.wav", t + 1);
        const Samples24 expected = ReadThroughLibsndfile(path("direct") + "/" + name);
        const Samples24 read = ReadThroughLibsndfile(outDir() + "/" + name);
        EXPECT_EQ(read.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        EXPECT_TRUE(read.samples == expected.samples);
        EXPECT_EQ(frames[t], (2 * start * 75 + kRate) / (2 * kRate));
        start += expected.info.frames;
    }
}

} // namespace
