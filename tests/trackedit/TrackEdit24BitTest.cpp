// Joining and cutting 24-bit tracks at high rates: every bit of every
// sample comes back, the tracks keep their depth, rate and file format, and
// the pauses are found where the same sound at 16 bits has them.

#include "support/GeneratedSide.h"
#include "support/Samples24.h"
#include "support/TestWav.h"

#include "trackedit/TrackFileEdit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

using kavoth::test::IntSamples;
using kavoth::test::ReadInts;
using kavoth::test::Widened24;
using kavoth::test::WriteInts;
using kavoth::trackedit::FindPauses;
using kavoth::trackedit::JoinTracks;
using kavoth::trackedit::SplitRunAt;
using kavoth::trackedit::SplitTrackAt;

namespace {

// One parameter set for the suite. The name serves as test name suffix and printed value, so it
// has to be unique and limited to characters GoogleTest allows in test names.
struct TrackFormat {
    const char* name;
    int rate;
    int channels;
    // The libsndfile format word, container and sample type combined, so comparing it whole checks
    // file type and bit depth at once.
    int format;
    const char* extension;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const TrackFormat& format, std::ostream* os) {
    *os << format.name;
}

// Takes the half-open frame range [from, to) of interleaved samples. In stereo, frames 40000 to
// 96001 are elements 80000 to 192002. Nothing is clamped, so the range must lie within the
// samples.
std::vector<int> Slice(const std::vector<int>& samples, int channels, std::int64_t from,
                       std::int64_t to) {
    return {samples.begin() + from * channels, samples.begin() + to * channels};
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The format tag of a WAV file's fmt chunk, 0 when it has none.
int WavFormatTag(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray bytes = file.readAll();
    const qsizetype fmt = bytes.indexOf("fmt ");
    // The tag follows the four-byte chunk id and four-byte size, at offsets 8 and 9, so ten bytes
    // must be there.
    if (fmt < 0 || fmt + 10 > bytes.size()) {
        return 0;
    }
    // The tag is little-endian. Without the casts, a byte of 0x80 or more could sign-extend where
    // char is signed and spoil the result.
    return static_cast<std::uint8_t>(bytes[fmt + 8]) | static_cast<std::uint8_t>(bytes[fmt + 9])
                                                           << 8;
}

class TrackEdit24Bit : public ::testing::TestWithParam<TrackFormat> {
protected:
    QString path(const char* base) const {
        return dir_.filePath(QString(base) + "." + GetParam().extension);
    }
    // Repeatable noise: the seed steps with 32-bit wraparound and its upper half becomes the
    // sample, so seed 1 starts with 15496. The seed left after the last step goes on to Widened24.
    std::vector<int> Sound(std::int64_t frames, std::uint32_t seed) const {
        std::vector<short> samples(static_cast<std::size_t>(frames * GetParam().channels));
        for (short& s : samples) {
            seed = seed * 1664525U + 1013904223U;
            s = static_cast<short>(seed >> 16);
        }
        return Widened24(samples, seed);
    }
    void Write(const char* base, const std::vector<int>& samples) const {
        const TrackFormat& f = GetParam();
        ASSERT_TRUE(WriteInts(path(base), f.rate, f.channels, f.format, samples));
    }
    // The track's samples, holding it to the format it was written in.
    std::vector<int> Read(const char* base) const {
        // The checks are EXPECT because GoogleTest's ASSERT macros need a function returning void.
        const TrackFormat& f = GetParam();
        const IntSamples read = ReadInts(path(base));
        EXPECT_TRUE(read.opened) << base;
        EXPECT_EQ(read.info.format, f.format) << base;
        EXPECT_EQ(read.info.samplerate, f.rate) << base;
        EXPECT_EQ(read.info.channels, f.channels) << base;
        // Only WAV has a fmt chunk, so FLAC tracks skip the tag check.
        if ((f.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
            EXPECT_EQ(WavFormatTag(path(base)), 1) << base << ": plain PCM";
        }
        return read.samples;
    }

    // Each test gets its own fixture and so its own directory, which lets the tests reuse base
    // names such as "a".
    QTemporaryDir dir_;
};

TEST_P(TrackEdit24Bit, JoinKeepsEveryBit) {
    const std::vector<int> a = Sound(30001, 1);
    const std::vector<int> b = Sound(70003, 2);
    Write("a", a);
    Write("b", b);
    const auto result = JoinTracks(path("a"), path("b"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Comparing inside EXPECT_TRUE reports a mismatch without printing the samples. The joined
    // track replaces the first file, and the second must be gone.
    EXPECT_TRUE(Read("a") == Joined(a, b));
    EXPECT_FALSE(QFile::exists(path("b")));
}

TEST_P(TrackEdit24Bit, SplittingATrackAndARunKeepsEveryBit) {
    const int channels = GetParam().channels;
    const std::vector<int> whole = Sound(150000, 3);
    Write("a", whole);
    // Two cuts need two new paths, as the first piece stays in "a". The pieces are 40000, 56001
    // and 53999 frames long.
    const auto split = SplitTrackAt(path("a"), {40000, 96001}, {path("b"), path("c")});
    ASSERT_TRUE(split.ok) << split.error.toStdString();
    EXPECT_TRUE(Read("a") == Slice(whole, channels, 0, 40000));
    EXPECT_TRUE(Read("b") == Slice(whole, channels, 40000, 96001));
    EXPECT_TRUE(Read("c") == Slice(whole, channels, 96001, 150000));

    // The three cut anew across their joins.
    const auto run = SplitRunAt({path("a"), path("b"), path("c")}, {12345, 140000}, {});
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    // Run cuts count frames from the start of the first track. The new "b" takes 27655 frames from
    // the old "a", all 56001 of its own and 43999 from "c", 127655 in total.
    EXPECT_TRUE(Read("a") == Slice(whole, channels, 0, 12345));
    EXPECT_TRUE(Read("b") == Slice(whole, channels, 12345, 140000));
    EXPECT_TRUE(Read("c") == Slice(whole, channels, 140000, 150000));
}

// The search reads the top 16 bits: the low byte's noise moves no pause.
TEST_P(TrackEdit24Bit, PausesAreThoseOfTheSameSoundAt16Bits) {
    const TrackFormat& f = GetParam();
    kavoth::test::GeneratedSide side =
        kavoth::test::GenerateSide(kavoth::test::kFourSongSide, f.rate);
    if (f.channels == 1) {
        std::vector<short> mono;
        // Keeps the first sample of each stereo pair. The frame count is unchanged, so the frame
        // positions in side.starts still hold.
        for (std::size_t i = 0; i < side.samples.size(); i += 2) {
            mono.push_back(side.samples[i]);
        }
        side.samples = mono;
    }
    Write("side", Widened24(side.samples));
    const QString side16 = dir_.filePath("side16.wav");
    ASSERT_TRUE(kavoth::test::WriteWav(side16, f.rate, f.channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                       side.samples));

    kavoth::engine::SplitSettings settings;
    settings.noiseGate = 132;
    settings.timeGate = 8;
    settings.minSec = 1;
    const auto wide = FindPauses({path("side")}, settings);
    ASSERT_TRUE(wide) << wide.error.toStdString();
    const auto narrow = FindPauses({side16}, settings);
    ASSERT_TRUE(narrow) << narrow.error.toStdString();
    EXPECT_EQ(wide.finder->Pauses(), narrow.finder->Pauses());
    const auto cuts = wide.finder->BestCuts(4);
    ASSERT_EQ(cuts.size(), 3U);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // The segments of the generated side in which the three cuts must fall, in order. They are
        // tied to kFourSongSide, so a change to its layout means changing these indices too.
        const auto pause = static_cast<std::size_t>(std::vector<int>{1, 5, 7}[i]);
        EXPECT_GE(cuts[i].cutFrame, side.starts[pause]) << i;
        EXPECT_LT(cuts[i].cutFrame, side.starts[pause + 1]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TrackEdit24Bit,
    ::testing::Values(
        TrackFormat{"Wav24Bit96kHzStereo", 96000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav"},
        TrackFormat{"Wav24Bit192kHzMono", 192000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav"},
        TrackFormat{"Flac24Bit96kHzStereo", 96000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac"},
        TrackFormat{"Flac24Bit176kHzMono", 176400, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
