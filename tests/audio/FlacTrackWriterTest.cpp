// FLAC tracks as the writer thread writes them, read back by decoders the
// project did not write.
#include "WavFile.h"
#include "WriterFixture.h"
#include "support/FlacReaders.h"

#include "audio/FlacTrackWriter.h"
#include "audio/TrackFileType.h"
#include "audio/TrackWriterThread.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace kavoth::audio;
using namespace kavoth::audio::test;
using namespace kavoth::test;

namespace {

// A tone with noise on it, in the recorder's byte layout: the encoder's
// predictors have something to predict and something they cannot.
std::vector<std::uint8_t> toneWithNoise(const WaveFormat& format, std::size_t frames) {
    // Asks for one noise value per channel sample, the range that index i below runs over.
    const auto noise = testSound(frames * static_cast<std::size_t>(format.channels), 3);
    std::vector<std::uint8_t> out;
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < format.channels; ++c) {
            // Each channel has its own pitch, 440 Hz for channel 0 and 550 Hz for channel 1, so
            // swapped or mixed-up channels can't compare equal.
            const double tone =
                std::sin(2 * M_PI * (440.0 + 110 * c) * static_cast<double>(f) / format.sampleRate);
            const std::size_t i =
                f * static_cast<std::size_t>(format.channels) + static_cast<std::size_t>(c);
            if (format.bitsPerSample == 8) {
                // The tone stays within 100 either way and the noise term is small, so the sum
                // fits eight bits without a clamp.
                const int v = static_cast<int>(100 * tone) + (noise[i] % 16) - 8;
                // 8-bit PCM is unsigned around 128: a value of -100 is stored as 28.
                out.push_back(static_cast<std::uint8_t>(v + 128));
            } else if (format.bitsPerSample == 24) {
                // Noise in the low byte too, and full scale at both ends.
                const int v =
                    std::clamp(static_cast<int>(8'400'000 * tone) +
                                   (noise[i] << 8 | noise[(i + 1) % noise.size()]) - 0x8000,
                               -0x800000, 0x7FFFFF);
                // Going through an unsigned type gives the two's complement bytes, low byte first:
                // -0x800000 becomes 00 00 80.
                const auto u = static_cast<std::uint32_t>(v);
                out.push_back(static_cast<std::uint8_t>(u & 0xFF));
                out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
                out.push_back(static_cast<std::uint8_t>((u >> 16) & 0xFF));
            } else {
                // A peak of 30000 leaves headroom for the noise, so the narrowing to 16 bits below
                // can't wrap.
                const int v = static_cast<int>(30000 * tone) + (noise[i] % 512) - 256;
                const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
                out.push_back(static_cast<std::uint8_t>(u & 0xFF));
                out.push_back(static_cast<std::uint8_t>(u >> 8));
            }
        }
    }
    return out;
}

// Adds nothing to WriterFixture; it gives the plain tests their suite name and the parameterized
// suite its base.
class FlacTrackTest : public WriterFixture {};

TEST(TrackFileTypes, TheNameTellsTheKind) {
    EXPECT_EQ(TrackFileTypeOf("/music/Track001.flac"), TrackFileType::Flac);
    EXPECT_EQ(TrackFileTypeOf("SIDE A.FLAC"), TrackFileType::Flac);
    EXPECT_EQ(TrackFileTypeOf("Track001.wav"), TrackFileType::Wav);
    // Without a dot there is no extension, and whatever is not FLAC counts as WAV.
    EXPECT_EQ(TrackFileTypeOf("flac"), TrackFileType::Wav);
    // Only the last extension decides.
    EXPECT_EQ(TrackFileTypeOf("Song.flac.wav"), TrackFileType::Wav);
    EXPECT_EQ(TrackFileExtension(TrackFileType::Flac), ".flac");
    EXPECT_EQ(TrackFileExtension(TrackFileType::Wav), ".wav");
}

struct FlacFormat {
    const char* name;
    // Filled in the order channels, bits, sample rate, as in {2, 24, 96000}.
    WaveFormat format;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const FlacFormat& f, std::ostream* os) {
    *os << f.name;
}

// The fixture already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring a second copy of that base.
class FlacTracksForOutsideDecoders : public FlacTrackTest,
                                     public ::testing::WithParamInterface<FlacFormat> {};

// Every decoder gives back exactly the samples recorded, while the track is
// still being written (up to its last whole frame, with the length not yet
// known) and once it is closed (with its length and MD5 signature). The file
// starts with an empty VORBIS_COMMENT and at least 8 KiB of PADDING.
TEST_P(FlacTracksForOutsideDecoders, DecodeToTheRecordedSamples) {
    const WaveFormat format = GetParam().format;
    const int bits = format.bitsPerSample;
    const auto frame = static_cast<std::size_t>(format.bytesPerFrame());
    // Three whole blocks of 4096 frames and 1001 over, 13289 in all. The remainder can't fill a
    // block, so it reaches the file only when the track is closed.
    const std::size_t frames = 3 * 4096 + 1001;
    const auto sound = toneWithNoise(format, frames);
    const QString file = dir.filePath("t.flac");
    writer.open(path("t.flac"), format);
    // Buffers of the recorder's odd size, crossing the encoder's blocks.
    for (std::size_t at = 0; at < sound.size(); at += 8096 - 8096 % frame) {
        // The step is the largest whole number of frames within 8096 bytes: 8096 for 4-byte
        // frames, 8094 for 6-byte ones. The last slice is whatever remains.
        write(slice(sound, at, std::min<std::size_t>(8096 - 8096 % frame, sound.size() - at)));
    }
    // Writing happens on another thread, so the counters and the file are only worth comparing
    // once it is idle.
    writer.waitUntilIdle();
    // This counts the PCM taken in, including the 1001 frames not yet in the file, while
    // fileBytes() below follows the encoded size on disk.
    EXPECT_EQ(writer.bytesWritten(), sound.size());
    EXPECT_EQ(static_cast<qint64>(writer.fileBytes()), QFileInfo(file).size());
    const std::vector<std::int16_t> all = PcmAs16(sound, bits);
    {
        SCOPED_TRACE("still being written");
        const FlacDecode flac = DecodeWithFlac(file, bits);
        ASSERT_TRUE(flac.ok) << flac.error;
        const std::size_t whole = 3 * 4096 * static_cast<std::size_t>(format.channels);
        ASSERT_EQ(flac.samples.size(), whole);
        // The length check above must come first, since this form of std::equal reads as many
        // elements from the second range as the first one has.
        EXPECT_TRUE(std::equal(flac.samples.begin(), flac.samples.end(), all.begin()));
        const FlacDecode ffmpeg = DecodeWithFfmpeg(file, bits);
        ASSERT_TRUE(ffmpeg.ok) << ffmpeg.error;
        // Compared with the other decoder's output rather than with the whole recording, which
        // also holds the unfinished last block.
        EXPECT_EQ(ffmpeg.samples, flac.samples);
        EXPECT_EQ(ffmpeg.packed24, flac.packed24);
        const FlacMetadata meta = ListWithMetaflac(file);
        ASSERT_TRUE(meta.ok) << meta.error;
        // In STREAMINFO a total of 0 stands for an unknown length, so readers accept the
        // unfinished file.
        EXPECT_EQ(meta.totalSamples, 0) << "length not known yet";
    }
    // Closing writes out the short last block and settles the length and signature, again on the
    // writer thread, hence the second wait.
    writer.close();
    writer.waitUntilIdle();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(static_cast<qint64>(writer.fileBytes()), QFileInfo(file).size());
    // The 16-bit noise is small beside the tone, which leaves the predictors enough to save; the
    // other depths are not held to a size.
    if (bits == 16) {
        EXPECT_LT(QFileInfo(file).size(), static_cast<qint64>(sound.size())) << "compressed";
    }

    const FlacDecode flac = DecodeWithFlac(file, bits);
    ASSERT_TRUE(flac.ok) << flac.error;
    EXPECT_EQ(flac.samples, all);
    const FlacDecode ffmpeg = DecodeWithFfmpeg(file, bits);
    ASSERT_TRUE(ffmpeg.ok) << ffmpeg.error;
    EXPECT_EQ(ffmpeg.samples, all);
    if (bits == 24) {
        // Every bit of the 24, not only the top 16 the comparisons above see.
        EXPECT_TRUE(flac.packed24 == sound) << "flac decodes other samples";
        EXPECT_TRUE(ffmpeg.packed24 == sound) << "ffmpeg decodes other samples";
    }
    // The -t option decodes without output and checks the result against the MD5 signature stored
    // in the file.
    const ProgramRun test = RunProgram("flac", {"-t", "-s", file});
    EXPECT_EQ(test.exitCode, 0) << "MD5 signature: " << test.err.toStdString();

    const FlacMetadata meta = ListWithMetaflac(file);
    ASSERT_TRUE(meta.ok) << meta.error;
    EXPECT_EQ(meta.totalSamples, static_cast<std::int64_t>(frames));
    EXPECT_EQ(meta.channels, format.channels);
    EXPECT_EQ(meta.bits, bits);
    EXPECT_EQ(meta.rate, format.sampleRate);
    // Fatal on a mismatch, because the lines below index three blocks.
    ASSERT_EQ(meta.blocks.size(), 3u);
    EXPECT_EQ(meta.blocks[0].type, "STREAMINFO");
    EXPECT_EQ(meta.blocks[1].type, "VORBIS_COMMENT");
    EXPECT_EQ(meta.comments, 0);
    EXPECT_EQ(meta.blocks[2].type, "PADDING");
    // Padding lets tags grow later without the audio frames being moved.
    EXPECT_GE(meta.blocks[2].length, 8192);
    EXPECT_TRUE(meta.blocks[2].isLast);

    // A third decoder, libsndfile, must also recognise the file as FLAC and find the same frames.
    const TestWav read = ReadWav(file);
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_EQ(read.info.frames, static_cast<sf_count_t>(frames));
    EXPECT_EQ(std::vector<std::int16_t>(read.samples.begin(), read.samples.end()), all);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, FlacTracksForOutsideDecoders,
                         ::testing::Values(FlacFormat{"Mono8Bit8000", {1, 8, 8000}},
                                           FlacFormat{"Stereo8Bit22050", {2, 8, 22050}},
                                           FlacFormat{"Mono16Bit11025", {1, 16, 11025}},
                                           FlacFormat{"Stereo16Bit44100", {2, 16, 44100}},
                                           FlacFormat{"Stereo16Bit48000", {2, 16, 48000}},
                                           FlacFormat{"Mono24Bit44100", {1, 24, 44100}},
                                           FlacFormat{"Stereo24Bit96000", {2, 24, 96000}},
                                           FlacFormat{"Stereo24Bit192000", {2, 24, 192000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk ends the track at its last whole frame: the failure is
// reported, and the file decodes without error up to there.
TEST_F(FlacTrackTest, DiskFullLeavesTheWholeFramesDecodable) {
    const WaveFormat format{2, 16, 44100};
    // Twenty blocks are 327680 bytes of PCM, enough to pass the 60000-byte limit even when
    // compressed.
    const auto sound = toneWithNoise(format, 20 * 4096);
    const QString file = dir.filePath("full.flac");
    {
        // The wait stays inside this scope so that the thread's writes meet the limit; the limit
        // is gone before the decoders start.
        FileSizeLimit limit(60000);
        writer.open(path("full.flac"), format);
        write(sound);
        writer.waitUntilIdle();
    }
    // One failure for the track, however many blocks were still to come. The track is not closed
    // before it is decoded, so the file must be readable as the failure left it.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("full.flac"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find(std::strerror(EFBIG)), std::string::npos) << failures[0];
    EXPECT_LE(QFileInfo(file).size(), 60000);

    const FlacDecode flac = DecodeWithFlac(file, 16);
    ASSERT_TRUE(flac.ok) << flac.error;
    // At least one stereo block, 8192 samples; an empty result would otherwise pass the remainder
    // check below.
    ASSERT_GE(flac.samples.size(), 2u * 4096);
    EXPECT_EQ(flac.samples.size() % (2 * 4096), 0u) << "whole frames";
    const std::vector<std::int16_t> all = PcmAs16(sound, 16);
    EXPECT_TRUE(std::equal(flac.samples.begin(), flac.samples.end(), all.begin()));
    const FlacDecode ffmpeg = DecodeWithFfmpeg(file);
    ASSERT_TRUE(ffmpeg.ok) << ffmpeg.error;
    EXPECT_EQ(ffmpeg.samples, flac.samples);
}

TEST_F(FlacTrackTest, UnsupportedFormatIsRefusedBeforeAnythingIsWritten) {
    // Only the rate of 700000 Hz is out of the ordinary; two channels of 16 bits are accepted in
    // the tests above.
    writer.open(path("odd.flac"), WaveFormat{2, 16, 700000});
    writer.waitUntilIdle();
    // The writer thread refuses it; the failure names the track.
    std::lock_guard lock(failuresMutex);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("odd.flac"), std::string::npos);
}

} // namespace
