// The splitter's track writer: each track's loudness is measured in parts
// on several threads and must come out as one meter over the whole track
// measures it, at every length a track can have against the parts; tracks
// it abandons are left as they stand, and the ones after them complete.

#include "TrackWriter.h"
#include "audio/LoudnessMeter.h"
#include "audio/TrackTags.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kavoth::audio::LoudnessHopFrames;
using kavoth::audio::LoudnessMeter;
using kavoth::audio::TrackLoudness;
using kavoth::audio::WaveFormat;
using kavoth::split::TrackWriter;
using kavoth::test::Local;

// Noise whose level steps every 1.3 s, as PCM of `format`: the parts of a
// track differ, so a part lost, measured twice or put in the wrong place
// changes the figures.
std::vector<std::uint8_t> SteppingNoise(const WaveFormat& format, std::uint64_t frames) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t seed = 2027;
    const int width = format.bitsPerSample / 8;
    for (std::uint64_t i = 0; i < frames * static_cast<std::uint64_t>(format.channels); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double level = (i / static_cast<std::uint64_t>(format.channels) * 10 / 13 /
                              static_cast<std::uint64_t>(format.sampleRate)) %
                                         3 ==
                                     0
                                 ? 0.7
                                 : 0.05;
        const double white = static_cast<double>(seed) / 2147483648.0 - 1.0;
        const auto s =
            static_cast<std::int32_t>(white * level * std::ldexp(1.0, format.bitsPerSample - 1));
        if (width == 1) {
            bytes.push_back(static_cast<std::uint8_t>(s + 128));
            continue;
        }
        for (int b = 0; b < width; ++b) {
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(s) >> (8 * b)));
        }
    }
    return bytes;
}

// Hands `sound` to the writer in pieces of changing sizes, most of them not
// whole frames.
void WriteInPieces(TrackWriter& writer, const std::vector<std::uint8_t>& sound) {
    std::size_t at = 0;
    for (std::size_t n = 1001; at < sound.size(); n = n * 7 % 300007 + 13) {
        const std::size_t piece = std::min(n, sound.size() - at);
        writer.Write(sound.data() + at, piece);
        at += piece;
    }
}

TEST(SplitTrackWriterTest, TracksOfEveryLengthMeasureAsOneMeterOverThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const WaveFormat format :
         {WaveFormat{2, 16, 44100}, WaveFormat{2, 24, 96000}, WaveFormat{1, 8, 22050}}) {
        SCOPED_TRACE(format.bitsPerSample);
        const std::uint64_t hop = LoudnessHopFrames(format.sampleRate);
        const std::uint64_t part = TrackWriter::kPartHops * hop;
        // Empty; shorter than the warm-up; within a hop of a part's end on
        // either side; exactly two parts; several parts and a bit.
        const std::uint64_t lengths[] = {
            0, hop + 5, part - 1, part, part + 1, 2 * part, 3 * part + 37 * hop + 11};
        TrackWriter writer(format.sampleRate, format.channels, format.bitsPerSample, 70001);
        std::vector<TrackLoudness> expected;
        std::vector<std::string> paths;
        for (const std::uint64_t frames : lengths) {
            const auto sound = SteppingNoise(format, frames);
            LoudnessMeter meter(format);
            meter.add(sound.data(), sound.size());
            expected.push_back(meter.result());
            paths.push_back(
                Local(dir.filePath(QString("%1-%2.wav").arg(format.bitsPerSample).arg(frames))));
            writer.Open(QString::fromStdString(paths.back()));
            WriteInPieces(writer, sound);
            writer.Close();
        }
        writer.WaitUntilCompleted();
        ASSERT_EQ(writer.Loudness().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(lengths[i]);
            const TrackLoudness& got = writer.Loudness()[i];
            ASSERT_EQ(got.measured(), expected[i].measured());
            if (got.measured()) {
                EXPECT_NEAR(got.integrated, expected[i].integrated, 1e-9);
            }
            EXPECT_NEAR(got.range, expected[i].range, 1e-9);
            EXPECT_EQ(got.truePeak, expected[i].truePeak);
            EXPECT_EQ(kavoth::audio::ReadTags(paths[i]).replayGain.trackGain,
                      kavoth::audio::TrackReplayGain(expected[i]).trackGain);
        }
        EXPECT_GT(expected.back().range, 5.0);
    }
}

TEST(SplitTrackWriterTest, AnAbandonedTrackIsLeftAsItStandsAndTheNextCompletes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const WaveFormat format{2, 16, 44100};
    const std::uint64_t part = TrackWriter::kPartHops * LoudnessHopFrames(format.sampleRate);
    const auto sound = SteppingNoise(format, 3 * part + 999);
    {
        TrackWriter writer(format.sampleRate, format.channels, format.bitsPerSample, 1 << 20);
        kavoth::audio::TrackTags tags;
        tags.title = "Kept";
        writer.Open(dir.filePath("abandoned.wav"), tags);
        WriteInPieces(writer, sound);
        writer.Abandon();
        EXPECT_FALSE(writer.IsOpen());
        writer.Open(dir.filePath("kept.wav"), tags);
        WriteInPieces(writer, sound);
        writer.Close();
        // Left open with parts on their way: the writer's end abandons it.
        writer.Open(dir.filePath("left.wav"), tags);
        WriteInPieces(writer, sound);
        writer.WaitUntilCompleted();
        ASSERT_EQ(writer.Loudness().size(), 1u);
        EXPECT_TRUE(writer.Loudness().front().measured());
    }
    EXPECT_EQ(kavoth::audio::ReadTags(Local(dir.filePath("kept.wav"))).title, "Kept");
    for (const char* name : {"abandoned.wav", "left.wav"}) {
        SCOPED_TRACE(name);
        // The sound is in as far as it was handed to the file (all but the
        // last block); no tags were added.
        EXPECT_GE(kavoth::test::Bytes(dir.filePath(name)).size(),
                  static_cast<qsizetype>(sound.size()) - (1 << 20));
        EXPECT_TRUE(kavoth::audio::ReadTags(Local(dir.filePath(name))).title.empty());
    }
}

} // namespace
