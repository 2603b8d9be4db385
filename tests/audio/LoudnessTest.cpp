// Loudness measured as tracks are written, held to ffmpeg's ebur128 filter,
// and the ReplayGain tags it gives, as outside readers see them.

#include "WriterFixture.h"
#include "audio/LoudnessMeter.h"
#include "support/FfmpegLoudness.h"
#include "support/TestWav.h"
#include "support/WavReaders.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kavoth::audio::test {
namespace {

using kavoth::test::FfmpegLoudness;
using kavoth::test::FfprobeTags;
using kavoth::test::MeasureWithFfmpeg;
using kavoth::test::RunProgram;

// `seconds` of sound from `sample(frame, channel)` in [-1, 1], as PCM of
// `format`.
std::vector<std::uint8_t> Pcm(const WaveFormat& format, double seconds,
                              const std::function<double(std::int64_t, int)>& sample) {
    const auto frames = static_cast<std::int64_t>(seconds * format.sampleRate);
    std::vector<std::uint8_t> bytes;
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < format.channels; ++c) {
            // Full scale is 2^(bits-1) at every depth, as the meter reads it.
            const double full = std::ldexp(1.0, format.bitsPerSample - 1);
            const auto s = static_cast<std::int32_t>(
                std::clamp<long>(std::lround(sample(i, c) * full), static_cast<long>(-full),
                                 static_cast<long>(full) - 1));
            if (format.bitsPerSample == 8) {
                bytes.push_back(static_cast<std::uint8_t>(s + 128));
                continue;
            }
            const int width = format.bitsPerSample / 8;
            for (int b = 0; b < width; ++b) {
                bytes.push_back(
                    static_cast<std::uint8_t>(static_cast<std::uint32_t>(s) >> (8 * b)));
            }
        }
    }
    return bytes;
}

std::function<double(std::int64_t, int)> Sine(double amplitude, double hz, int rate) {
    return [=](std::int64_t i, int) {
        return amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
    };
}

// White noise whose level steps between `a` and `b` every five seconds, so
// that the loudness range has something to measure.
std::function<double(std::int64_t, int)> Noise(double a, double b, int rate) {
    auto seed = std::make_shared<std::uint32_t>(12345);
    return [=](std::int64_t i, int) {
        *seed = *seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(*seed) / 2147483648.0 - 1.0;
        return white * ((i / (5 * rate)) % 2 == 0 ? a : b);
    };
}

bool Have(const char* program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A writer thread that measures, the measurements kept for the test.
class LoudnessFixture : public WriterFixture {
protected:
    TrackLoudness Record(const char* name, const WaveFormat& format,
                         const std::vector<std::uint8_t>& sound, const TrackTags& tags = {}) {
        measured.writer.open(path(name), format, tags);
        for (std::size_t at = 0; at < sound.size(); at += 8192) {
            const std::size_t n = std::min<std::size_t>(8192, sound.size() - at);
            auto buffer = measured.writer.takeBuffer(n);
            std::copy_n(sound.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
            measured.writer.write(std::move(buffer), n);
        }
        measured.writer.close();
        measured.writer.waitUntilIdle();
        std::lock_guard lock(measured.mutex);
        EXPECT_EQ(measured.paths.back(), path(name));
        return measured.results.back();
    }

    struct Measured {
        std::mutex mutex;
        std::vector<std::string> paths;
        std::vector<TrackLoudness> results;
        std::vector<std::string> failures;
        TrackWriterThread writer{
            [this](std::uint64_t, const std::string& message) {
                std::lock_guard lock(mutex);
                failures.push_back(message);
            },
            [this](const std::string& message) {
                std::lock_guard lock(mutex);
                failures.push_back(message);
            },
            [this](std::uint64_t, const std::string& file, const TrackLoudness& loudness) {
                std::lock_guard lock(mutex);
                paths.push_back(file);
                results.push_back(loudness);
            }};
    } measured;
};

TEST_F(LoudnessFixture, FiguresAgreeWithFfmpegOnTonesAndNoiseAtKnownLevels) {
    if (!Have("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is missing";
    }
    constexpr int kRate = 44100;
    struct Case {
        const char* name;
        std::function<double(std::int64_t, int)> sound;
        double nominal; // LUFS, NAN where not known beforehand
        double peakDb;  // how near the true peaks must be
    };
    // A 1 kHz sine at -23 dBFS in both channels is -23 LUFS (EBU Tech 3341).
    // The true peaks of broadband noise depend on the oversampling filter,
    // which differs between the two meters: they agree within 1.5 dB there,
    // within ffmpeg's rounding on tones.
    const Case cases[] = {
        {"sine-23.wav", Sine(std::pow(10.0, -23.0 / 20.0), 1000, kRate), -23.0, 0.15},
        {"sine-14.wav", Sine(std::pow(10.0, -14.0 / 20.0), 1000, kRate), -14.0, 0.15},
        {"quiet-noise.wav", Noise(0.01, 0.03, kRate), NAN, 1.5},
        {"loud-noise.wav", Noise(0.9, 0.3, kRate), NAN, 1.5},
    };
    const WaveFormat format{2, 16, kRate};
    // Every track written before ffmpeg is started: the thread sanitizer's
    // view of the writer's locks is not to be trusted after a fork.
    std::vector<TrackLoudness> results;
    for (const Case& c : cases) {
        results.push_back(Record(c.name, format, Pcm(format, 20.0, c.sound)));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const TrackLoudness& ours = results[i];
        ASSERT_TRUE(ours.measured());
        const QString file = dir.filePath(c.name);
        const FfmpegLoudness theirs = MeasureWithFfmpeg(file);
        ASSERT_TRUE(theirs.ok) << theirs.error;
        EXPECT_NEAR(ours.integrated, theirs.integrated, 0.1);
        EXPECT_NEAR(ours.range, theirs.range, 0.1);
        // ffmpeg's summary rounds the peak to 0.1 dB.
        EXPECT_NEAR(20.0 * std::log10(ours.truePeak), theirs.truePeakDb, c.peakDb);
        if (!std::isnan(c.nominal)) {
            EXPECT_NEAR(ours.integrated, c.nominal, 0.1);
        }
        const TrackTags tags = ReadTags(QFile::encodeName(file).toStdString());
        EXPECT_EQ(tags.replayGain.trackGain, ReplayGainText(-18.0 - ours.integrated));
        EXPECT_EQ(tags.replayGain.trackPeak, ReplayGainPeakText(ours.truePeak));
    }
    // The noises step by 9.5 dB: a range to measure.
    EXPECT_GT(measured.results[2].range, 5.0);
    EXPECT_GT(measured.results[3].range, 5.0);
    EXPECT_TRUE(measured.failures.empty()) << measured.failures.front();
}

// The tags as players see them: ffprobe reads the ReplayGain values from the
// FLAC file's comments and the WAV file's id3 chunk, metaflac from the FLAC
// file, and the WAV file stays plain PCM to every reader. (ffmpeg reads a
// WAV file's id3 chunk only where it has no INFO list; it reads the INFO
// list then.)
TEST_F(LoudnessFixture, ReplayGainTagsAreReadByOutsideReaders) {
    if (!Have("ffprobe") || !Have("metaflac") || !Have("sox")) {
        GTEST_SKIP() << "ffprobe, metaflac or sox is missing";
    }
    const WaveFormat format{2, 16, 44100};
    const auto sound = Pcm(format, 3.0, Sine(0.5, 440, 44100));
    TrackTags source;
    source.title = "Side A";
    source.artist = "Someone";
    struct Case {
        const char* name;
        TrackTags tags;
        bool ffprobeGain;
    };
    const Case cases[] = {
        {"tagged.flac", source, true},
        {"gain-only.wav", {}, true},
        {"tagged.wav", source, false},
    };
    // Every track written before an outside reader is started (see above).
    std::vector<TrackLoudness> results;
    for (const Case& c : cases) {
        results.push_back(Record(c.name, format, sound, c.tags));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const TrackLoudness& loudness = results[i];
        ASSERT_TRUE(loudness.measured());
        const std::string gain = ReplayGainText(loudness.replayGain());
        const std::string peak = ReplayGainPeakText(loudness.truePeak);
        const QString file = dir.filePath(c.name);
        auto probed = FfprobeTags(file);
        if (c.ffprobeGain) {
            EXPECT_EQ(probed["replaygain_track_gain"], gain);
            EXPECT_EQ(probed["replaygain_track_peak"], peak);
        }
        EXPECT_EQ(probed["title"], c.tags.title);
        EXPECT_EQ(probed["artist"], c.tags.artist);
        const TrackTags read = ReadTags(path(c.name));
        EXPECT_EQ(read.title, c.tags.title);
        EXPECT_EQ(read.replayGain.trackGain, gain);
        EXPECT_EQ(read.replayGain.trackPeak, peak);
    }
    const QString flac = dir.filePath("tagged.flac");
    const auto shown =
        RunProgram("metaflac", {"--show-tag=TITLE", "--show-tag=REPLAYGAIN_TRACK_GAIN",
                                "--show-tag=REPLAYGAIN_TRACK_PEAK", flac});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    const TrackTags read = ReadTags(QFile::encodeName(flac).toStdString());
    EXPECT_EQ(shown.out.toStdString(),
              "TITLE=Side A\nREPLAYGAIN_TRACK_GAIN=" + read.replayGain.trackGain +
                  "\nREPLAYGAIN_TRACK_PEAK=" + read.replayGain.trackPeak + "\n");
    const auto test = RunProgram("flac", {"-t", "-s", flac});
    EXPECT_EQ(test.exitCode, 0) << test.err.toStdString();

    for (const char* name : {"gain-only.wav", "tagged.wav"}) {
        SCOPED_TRACE(name);
        const QString wav = dir.filePath(name);
        for (const auto& reader : kavoth::test::OutsideReaders()) {
            SCOPED_TRACE(reader.name);
            const auto view = reader.read(wav, true);
            ASSERT_TRUE(view.opened) << view.error;
            EXPECT_EQ(view.data, sound);
        }
        const auto libsndfile = kavoth::test::ReadWavData(wav);
        EXPECT_EQ(libsndfile.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(libsndfile.data, sound);
    }
    EXPECT_TRUE(measured.failures.empty()) << measured.failures.front();
}

TEST_F(LoudnessFixture, SilentOrShortTrackGetsNoReplayGain) {
    const WaveFormat format{2, 16, 44100};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sound;
    };
    const Case cases[] = {
        {"silence.wav", Pcm(format, 5.0, [](std::int64_t, int) { return 0.0; })},
        {"short.flac", Pcm(format, 0.3, Sine(0.5, 440, 44100))},
        {"below-gate.wav", Pcm(format, 5.0, Sine(0.0001, 440, 44100))},
    };
    TrackTags source;
    source.title = "Quiet";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackLoudness loudness = Record(c.name, format, c.sound, source);
        EXPECT_FALSE(loudness.measured());
        const TrackTags read = ReadTags(path(c.name));
        EXPECT_EQ(read.title, "Quiet");
        EXPECT_TRUE(read.replayGain.empty()) << read.replayGain.trackGain;
    }
    EXPECT_TRUE(measured.failures.empty()) << measured.failures.front();
}

TEST(LoudnessMeterTest, TheSameSoundMeasuresTheSameAtEveryDepth) {
    std::vector<TrackLoudness> results;
    for (const int bits : {16, 8, 24}) {
        SCOPED_TRACE(bits);
        const WaveFormat format{2, bits, 48000};
        LoudnessMeter meter(format);
        const auto sound = Pcm(format, 3.0, Sine(0.25, 1000, 48000));
        // Odd pieces: frames that straddle two calls are not lost.
        std::size_t at = 0;
        for (std::size_t n = 7; at < sound.size(); n = n * 3 % 9001 + 1) {
            const std::size_t whole = std::min(sound.size() - at, n * format.bytesPerFrame());
            meter.add(sound.data() + at, whole);
            at += whole;
        }
        EXPECT_EQ(meter.frames(), 3u * 48000u);
        results.push_back(meter.result());
        EXPECT_NEAR(results.back().integrated, results.front().integrated, 0.05);
        EXPECT_NEAR(results.back().truePeak, results.front().truePeak, 0.01);
    }
    EXPECT_NEAR(results.front().integrated, 20.0 * std::log10(0.25), 0.1);
    EXPECT_THROW(LoudnessMeter(WaveFormat{2, 32, 48000}), std::invalid_argument);
    EXPECT_THROW(LoudnessMeter(WaveFormat{6, 16, 48000}), std::invalid_argument);
}

// A finished file read back gives what the writer measured as it wrote it:
// the edits' new files are measured this way.
TEST_F(LoudnessFixture, AFinishedFileMeasuresAsItWasWritten) {
    for (const int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        const WaveFormat format{2, bits, 44100};
        const std::string name = "read-back-" + std::to_string(bits) + ".wav";
        const TrackLoudness written =
            Record(name.c_str(), format, Pcm(format, 4.0, Sine(0.2, 1000, 44100)));
        const TrackLoudness read = kavoth::audio::MeasureTrackFile(path(name.c_str()));
        ASSERT_TRUE(read.measured());
        EXPECT_NEAR(read.integrated, written.integrated, 0.05);
        EXPECT_NEAR(read.range, written.range, 0.05);
        EXPECT_NEAR(read.truePeak, written.truePeak, 0.01);
    }
    EXPECT_THROW(kavoth::audio::MeasureTrackFile(path("missing.wav")), std::runtime_error);
}

// The album gain comes from the tracks' measurements alone; it must be what
// libebur128 gives for the same tracks measured together.
TEST(LoudnessMeterTest, AlbumLoudnessEqualsLibebur128OverTheSameTracks) {
    const WaveFormat format{2, 16, 44100};
    const std::vector<std::vector<std::uint8_t>> tracks{
        Pcm(format, 6.0, Sine(0.3, 440, 44100)),
        Pcm(format, 11.0, Noise(0.05, 0.2, 44100)),
        Pcm(format, 4.0, Sine(0.01, 2000, 44100)),
        Pcm(format, 2.0, [](std::int64_t, int) { return 0.0; }),
    };
    std::vector<TrackLoudness> measured;
    std::vector<ebur128_state*> states;
    for (const auto& sound : tracks) {
        LoudnessMeter meter(format);
        meter.add(sound.data(), sound.size());
        measured.push_back(meter.result());
        ebur128_state* st = ebur128_init(2, 44100, EBUR128_MODE_I);
        std::vector<short> shorts(sound.size() / 2);
        std::memcpy(shorts.data(), sound.data(), sound.size());
        ebur128_add_frames_short(st, shorts.data(), shorts.size() / 2);
        states.push_back(st);
        double alone = 0;
        ebur128_loudness_global(st, &alone);
        if (std::isfinite(alone)) {
            // One track taken alone is its own album.
            const TrackLoudness& last = measured.back();
            EXPECT_NEAR(AlbumLoudnessOf({&last}).integrated, last.integrated, 0.001);
        }
    }
    double together = 0;
    ASSERT_EQ(ebur128_loudness_global_multiple(states.data(), states.size(), &together),
              EBUR128_SUCCESS);
    const AlbumLoudness album =
        AlbumLoudnessOf({&measured[0], &measured[1], &measured[2], &measured[3]});
    EXPECT_NEAR(album.integrated, together, 0.001);
    EXPECT_DOUBLE_EQ(album.truePeak, std::max(measured[0].truePeak, measured[1].truePeak));
    for (ebur128_state*& st : states) {
        ebur128_destroy(&st);
    }
    EXPECT_FALSE(measured[3].measured());
    EXPECT_FALSE(AlbumLoudnessOf({&measured[3]}).measured());

    ReplayGainTags tags = TrackReplayGain(measured[0]);
    SetAlbumReplayGain(tags, album);
    EXPECT_EQ(tags.albumGain, ReplayGainText(-18.0 - album.integrated));
    EXPECT_EQ(tags.albumPeak, ReplayGainPeakText(album.truePeak));
}

// The gates are applied over the 100 ms energies libebur128 gives; a
// track's figures must be what libebur128's own gating gives for it.
TEST(LoudnessMeterTest, TrackFiguresEqualLibebur128sOwnGating) {
    struct Case {
        const char* name;
        WaveFormat format;
        double seconds;
        std::function<double(std::int64_t, int)> sound;
        double within = 1e-9; // LU
    };
    // Bursts a second long between seconds of near silence: the relative
    // gates drop the quiet blocks.
    const auto bursts = [](std::int64_t i, int) {
        const double level = (i / 44100) % 3 == 0 ? 0.5 : 0.002;
        return level * std::sin(static_cast<double>(i) * 0.07);
    };
    const Case cases[] = {
        {"steady sine", {2, 16, 44100}, 10.0, Sine(std::pow(10.0, -23.0 / 20.0), 1000, 44100)},
        {"stepping noise", {2, 16, 48000}, 21.0, Noise(0.02, 0.4, 48000)},
        {"mono noise at 8 kHz", {1, 16, 8000}, 12.0, Noise(0.3, 0.05, 8000)},
        // libebur128 gives the energy of the last 1102 frames for 100 ms
        // at 11025 Hz, and gates blocks of four hops of 1103: a frame in
        // 1103 is left out of each hop's energy.
        {"noise at 11025 Hz", {2, 16, 11025}, 12.0, Noise(0.3, 0.05, 11025), 0.002},
        {"bursts", {2, 16, 44100}, 15.3, bursts},
        {"too short for a range", {2, 16, 44100}, 2.5, Sine(0.2, 300, 44100)},
        {"too short for a block", {2, 16, 44100}, 0.3, Sine(0.2, 300, 44100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sound = Pcm(c.format, c.seconds, c.sound);
        LoudnessMeter meter(c.format);
        meter.add(sound.data(), sound.size());
        const TrackLoudness ours = meter.result();

        const auto channels = static_cast<unsigned>(c.format.channels);
        ebur128_state* st = ebur128_init(channels, static_cast<unsigned long>(c.format.sampleRate),
                                         EBUR128_MODE_I | EBUR128_MODE_LRA);
        std::vector<short> shorts(sound.size() / 2);
        std::memcpy(shorts.data(), sound.data(), sound.size());
        ebur128_add_frames_short(st, shorts.data(), shorts.size() / channels);
        double integrated = 0;
        double range = 0;
        ebur128_loudness_global(st, &integrated);
        ebur128_loudness_range(st, &range);
        ebur128_destroy(&st);

        if (std::isfinite(integrated)) {
            EXPECT_NEAR(ours.integrated, integrated, c.within);
        } else {
            EXPECT_FALSE(ours.measured());
        }
        EXPECT_NEAR(ours.range, range, c.within);
    }
}

// A track measured in parts, each on its own meter warmed up by the sound
// just before it, measures as one meter over the whole track: the split
// tool measures the parts of its tracks on several threads.
TEST(LoudnessMeterTest, ATrackMeasuredInPartsMeasuresAsTheWholeTrack) {
    for (const WaveFormat format :
         {WaveFormat{2, 16, 44100}, WaveFormat{2, 24, 96000}, WaveFormat{1, 8, 22050}}) {
        SCOPED_TRACE(format.bitsPerSample);
        const auto sound = Pcm(format, 23.73, Noise(0.05, 0.6, format.sampleRate));
        LoudnessMeter whole(format);
        whole.add(sound.data(), sound.size());
        const TrackLoudness expected = whole.result();
        ASSERT_TRUE(expected.measured());
        ASSERT_GT(expected.range, 1.0);

        const std::size_t frame = format.bytesPerFrame();
        const std::size_t hop = LoudnessHopFrames(format.sampleRate) * frame;
        const std::size_t warm = LoudnessWarmUpFrames(format.sampleRate) * frame;
        // Parts of one hop, of a few and of many: a part shorter than the
        // warm-up takes it from several parts before.
        for (const std::size_t hops : {std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
            SCOPED_TRACE(hops);
            std::vector<LoudnessPart> parts;
            for (std::size_t at = 0; at < sound.size(); at += hops * hop) {
                LoudnessMeter meter(format);
                const std::size_t from = at - std::min(at, warm);
                meter.warmUp(sound.data() + from, at - from);
                meter.add(sound.data() + at, std::min(hops * hop, sound.size() - at));
                parts.push_back(meter.part());
            }
            std::vector<const LoudnessPart*> all;
            for (const LoudnessPart& part : parts) {
                all.push_back(&part);
            }
            const TrackLoudness combined = LoudnessOfParts(all);
            EXPECT_NEAR(combined.integrated, expected.integrated, 1e-9);
            EXPECT_NEAR(combined.range, expected.range, 1e-9);
            EXPECT_EQ(combined.truePeak, expected.truePeak);
            EXPECT_EQ(combined.blockEnergies.size(), expected.blockEnergies.size());
            ASSERT_GE(all.size(), 2u);
            // The parts must meet on the hops.
            std::swap(all.front(), all.back());
            EXPECT_THROW(LoudnessOfParts(all), std::invalid_argument);
        }
    }
}

TEST(LoudnessMeterTest, GainsAndPeaksAreWrittenAsReplayGainReadersExpect) {
    EXPECT_EQ(ReplayGainText(-3.214), "-3.21 dB");
    EXPECT_EQ(ReplayGainText(1.5), "+1.50 dB");
    EXPECT_EQ(ReplayGainText(-0.004), "+0.00 dB");
    EXPECT_EQ(ReplayGainPeakText(0.98855349), "0.988553");
}

} // namespace
} // namespace kavoth::audio::test
