// The splitter run over generated record sides: where each track ends, what
// each mode keeps, drops or changes, and that Auto Track loses nothing.

#include "SplitJob.h"
#include "SplitFixture.h"
#include "playlist/M3UFile.h"

#include <algorithm>

using kavoth::split::SplitConfig;
using kavoth::split::SplitJob;
using kavoth::split::SplitOutcome;
using kavoth::split::TrackInfo;

namespace {

constexpr int kTone = 8000; // level about 318 per buffer, well above the gate of 132

class SplitJobTest : public SplitFixture {
protected:
    SplitConfig Config(const QString& input) const {
        SplitConfig config;
        config.input = input;
        config.outputDir = outDir();
        config.split.noiseGate = 132;
        config.split.timeGate = 8;
        config.split.minSec = 2;
        return config;
    }

    // Every track's samples end to end.
    static std::vector<short> Joined(const SplitOutcome& outcome) {
        std::vector<short> joined;
        for (const auto& track : outcome.tracks) {
            const ReadBack back = ReadSide(track.path);
            joined.insert(joined.end(), back.samples.begin(), back.samples.end());
        }
        return joined;
    }

    // The side up to the end of its last track: all of it but the run-out,
    // which must be digital silence here.
    static std::vector<short> WithoutRunOut(const Side& side, const SplitOutcome& outcome) {
        const auto kept =
            static_cast<std::ptrdiff_t>((side.frames() - outcome.runOutFrames) * side.channels);
        EXPECT_TRUE(std::all_of(side.samples.begin() + kept, side.samples.end(),
                                [](short s) { return s == 0; }));
        return {side.samples.begin(), side.samples.begin() + kept};
    }
};

// 2024 stereo frames of 16 bits make one recorder buffer of 8096 bytes.
constexpr std::int64_t kStereoBuffer = 2024;

// Tone, pause, tone, pause, tone, and a short tail that ends in a partial
// buffer. The pauses last longer than the time gate of 8 buffers.
Side RecordSide() {
    return MakeSide(44100, 2, {{5, kTone}, {1.5, 0}, {4, kTone}, {1.5, 0}, {3, kTone}, {0.6, 0}});
}

struct InputFormat {
    const char* name;
    int format;
};

class AutoTrackFormats : public SplitJobTest, public ::testing::WithParamInterface<InputFormat> {};

TEST_P(AutoTrackFormats, CutsAtEachPauseAndLosesNothing) {
    const Side side = RecordSide();
    const QString input = path(QString("side.") + GetParam().name);
    WriteSide(input, side, GetParam().format);
    SplitConfig config = Config(input);
    config.split.autoTrack = true;
    config.artist = "Artist";
    config.album = "Album";
    config.year = 1977;
    config.genre = "Rock";

    const SplitOutcome outcome = SplitJob(config).Run();

    // Three songs; the quiet tail after the last is the run-out, no track.
    ASSERT_EQ(outcome.tracks.size(), 3u);
    EXPECT_FALSE(outcome.sourceRanOut);
    EXPECT_GT(outcome.runOutFrames, 0);
    EXPECT_LT(outcome.runOutFrames, side.frames() - side.starts[5]);
    // A track is cut once the time gate holds nothing but the pause.
    for (int pause : {1, 3}) {
        const std::int64_t expected = side.starts[pause] + 8 * kStereoBuffer;
        EXPECT_NEAR(static_cast<double>(outcome.tracks[pause / 2 + 1].startFrame),
                    static_cast<double>(expected), kStereoBuffer)
            << "pause " << pause;
    }
    EXPECT_EQ(Joined(outcome), WithoutRunOut(side, outcome));

    QStringList names;
    for (const auto& track : outcome.tracks) {
        names << track.fileName;
        EXPECT_EQ(track.framesWritten, track.spanFrames);
    }
    EXPECT_EQ(names, QStringList({"Track001.wav", "Track002.wav", "Track003.wav"}));

    QStringList lines;
    TM3UList entries;
    M3UFile::Load(outDir() + "/side.m3u", lines, entries);
    ASSERT_EQ(entries.Count(), 3);
    EXPECT_EQ(lines[1], QDir(outDir()).absolutePath() + "/Track002.wav");
    EXPECT_EQ(entries.Items(1)->FileName(), lines[1]);
    EXPECT_EQ(entries.Items(1)->Artist(), "Artist");
    EXPECT_EQ(entries.Items(1)->Album(), "Album");
    EXPECT_EQ(entries.Items(1)->Year(), "1977");
    EXPECT_EQ(entries.Items(1)->Genre(), "Rock");
    EXPECT_EQ(entries.Items(1)->Path(), QDir(outDir()).absolutePath());
    // Nothing but the tracks and the playlist is left in the folder.
    EXPECT_EQ(outFiles(),
              QStringList({"Track001.wav", "Track002.wav", "Track003.wav", "side.m3u"}));
}

INSTANTIATE_TEST_SUITE_P(Inputs, AutoTrackFormats,
                         ::testing::Values(InputFormat{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           InputFormat{"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
                                           InputFormat{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                           InputFormat{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitJobTest, AutoTrackEndsWhenTwoTracksOfSilenceMatchInSize) {
    const Side side = MakeSide(44100, 2, {{3, kTone}, {20, 0}});
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SplitConfig config = Config(path("side.wav"));
    config.split.autoTrack = true;

    const SplitOutcome outcome = SplitJob(config).Run();

    // Each silent track is cut once 8 of its buffers past 2 s (the first is
    // the 44th, at 2019 ms) fill the time gate: 51 buffers, 2341 ms,
    // 403 kB; the second of equal size ends the recording.
    ASSERT_EQ(outcome.tracks.size(), 3u);
    EXPECT_TRUE(outcome.sourceRanOut);
    EXPECT_EQ(outcome.tracks[1].framesWritten, 51 * kStereoBuffer);
    EXPECT_EQ(outcome.tracks[2].framesWritten, 51 * kStereoBuffer);
    EXPECT_EQ(outcome.endFrame, outcome.tracks[2].startFrame + 51 * kStereoBuffer);
    EXPECT_LT(outcome.endFrame, side.frames());
    EXPECT_EQ(outFiles().size(), 4); // three tracks and the playlist
}

// Quiet music (a 441 Hz sine of amplitude 1500: a level of about 60 a
// buffer, under the gate of 132 alone, well over it across the time gate)
// after pauses of digital silence: each song is one track, and the side is
// never taken for ended while it plays.
TEST_F(SplitJobTest, QuietSongsAfterDigitalPausesAreCutOnlyAtThePauses) {
    const Side side =
        MakeSide(44100, 2, {{5, 1500}, {1.5, 0}, {5, 1500}, {1.5, 0}, {5, 1500}, {1.5, 0}});
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SplitConfig config = Config(path("side.wav"));
    config.split.autoTrack = true;

    const SplitOutcome outcome = SplitJob(config).Run();

    // Three songs; the tail of the last pause, shorter than 2 s, is the
    // run-out.
    ASSERT_EQ(outcome.tracks.size(), 3u);
    EXPECT_FALSE(outcome.sourceRanOut);
    // A cut on the 6th silent buffer, when two levels of the song (about 120)
    // are left in the time gate; the last one starts the run-out.
    for (int pause : {1, 3, 5}) {
        const std::int64_t expected = side.starts[pause] + 6 * kStereoBuffer;
        const std::int64_t cut = pause < 5 ? outcome.tracks[pause / 2 + 1].startFrame
                                           : side.frames() - outcome.runOutFrames;
        EXPECT_NEAR(static_cast<double>(cut), static_cast<double>(expected), kStereoBuffer)
            << "pause " << pause;
    }
    EXPECT_EQ(Joined(outcome), WithoutRunOut(side, outcome));
}

// The side's run-out, the quiet after its last song that is shorter than the
// minimum length, is no track, whether the pauses and the run-out are
// digital silence or hiss. A tail with sound in it stays a track, and so does
// silence that is all the input holds.
TEST_F(SplitJobTest, TheRunOutAfterTheLastSongIsNoTrack) {
    // Songs of different lengths, so that no two tracks match in size and end
    // the recording.
    const std::vector<Stretch> songs = {
        {3, kTone}, {1.5, 0, true}, {4, kTone}, {1.5, 0}, {2.5, kTone},
    };
    const auto with = [&](std::vector<Stretch> tail) {
        std::vector<Stretch> side = songs;
        side.insert(side.end(), tail.begin(), tail.end());
        return side;
    };
    const struct {
        const char* name;
        std::vector<Stretch> side;
        std::size_t tracks;
        bool runOut;
    } cases[] = {
        {"hiss", with({{1.2, 0, true}}), 3, true},
        {"digital silence", with({{1.2, 0}}), 3, true},
        {"a click in the tail", with({{0.6, 0, true}, {0.05, kTone}, {0.6, 0, true}}), 4, false},
        {"nothing but silence", {{1.5, 0}}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Side side = MakeHissingSide(44100, 2, c.side);
        WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        SplitConfig config = Config(path("side.wav"));
        config.split.autoTrack = true;
        config.overwrite = true;
        ASSERT_TRUE(!QDir(outDir()).exists() || QDir(outDir()).removeRecursively());

        const SplitOutcome outcome = SplitJob(config).Run();

        EXPECT_FALSE(outcome.sourceRanOut);
        ASSERT_EQ(outcome.tracks.size(), c.tracks);
        const TrackInfo& last = outcome.tracks.back();
        const std::int64_t end = last.startFrame + last.spanFrames;
        if (c.runOut) {
            // It starts where the rules cut after the last song.
            EXPECT_EQ(outcome.runOutFrames, side.frames() - end);
            EXPECT_NEAR(static_cast<double>(end),
                        static_cast<double>(side.starts[5] + 8 * kStereoBuffer), kStereoBuffer);
        } else {
            EXPECT_EQ(outcome.runOutFrames, 0);
            EXPECT_EQ(end, side.frames());
        }
        const std::vector<short> kept(side.samples.begin(), side.samples.begin() + end * 2);
        EXPECT_EQ(Joined(outcome), kept);
        EXPECT_EQ(outFiles().size(), c.tracks + 1); // and the playlist
    }
}

TEST_F(SplitJobTest, AutoStartDropsLeadingSilenceAndPausesAndCutsWhenSoundReturns) {
    const Side side = MakeSide(44100, 2, {{0.5, 0}, {3, kTone}, {4, 0}, {3, kTone}, {0.3, 0}});
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SplitConfig config = Config(path("side.wav"));
    config.split.autoStart = true;

    const SplitOutcome outcome = SplitJob(config).Run();

    ASSERT_EQ(outcome.tracks.size(), 2u);
    // The buffer that brings the sound back still ends the first track.
    const std::int64_t secondStart = outcome.tracks[1].startFrame;
    EXPECT_GT(secondStart, side.starts[3]);
    EXPECT_LE(secondStart, side.starts[3] + 2 * kStereoBuffer);
    // The leading silence and most of the pause are not written.
    EXPECT_GE(outcome.tracks[0].spanFrames - outcome.tracks[0].framesWritten,
              static_cast<std::int64_t>(3.5 * 44100));
    const ReadBack first = ReadSide(outcome.tracks[0].path);
    std::size_t leadingZeros = 0;
    while (leadingZeros < first.samples.size() && first.samples[leadingZeros] == 0) {
        ++leadingZeros;
    }
    EXPECT_LT(leadingZeros / 2, static_cast<std::size_t>(kStereoBuffer));
    EXPECT_EQ(outcome.tracks[1].framesWritten, side.frames() - secondStart);
}

TEST_F(SplitJobTest, AllowMaxCutsEightBitMonoTracksAtTheMaximumLength) {
    Side side = MakeSide(8000, 1, {{150, 100 * 256}});
    for (short& s : side.samples) {
        s = static_cast<short>(s / 256 * 256); // exact in 8 bits
    }
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    SplitConfig config = Config(path("side.wav"));
    config.split.allowMaxRec = true;
    config.split.maxMin = 1;

    const SplitOutcome outcome = SplitJob(config).Run();

    // 8096 one-byte frames per buffer; the 60th buffer ends at 60.72 s, the
    // first time past one minute.
    ASSERT_EQ(outcome.tracks.size(), 3u);
    EXPECT_EQ(outcome.tracks[0].framesWritten, 60 * 8096);
    EXPECT_EQ(outcome.tracks[1].framesWritten, 60 * 8096);
    EXPECT_EQ(outcome.tracks[2].framesWritten, side.frames() - 120 * 8096);
    const ReadBack back = ReadSide(outcome.tracks[0].path);
    // A plain RIFF/WAVE file while it is under 4 GiB, as the recorder writes.
    EXPECT_EQ(back.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8);
    QFile file(outcome.tracks[0].path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), "RIFF");
    EXPECT_EQ(back.info.channels, 1);
    EXPECT_EQ(back.info.samplerate, 8000);
    EXPECT_EQ(Joined(outcome), side.samples);
}

TEST_F(SplitJobTest, AllowMuteSilencesQuietBuffersOnlyAfterMinSecMinutesAndVolumeScales) {
    const Side side = MakeSide(8000, 1, {{10, kTone}, {2, 300}, {53, kTone}, {5, 300}});
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SplitConfig config = Config(path("side.wav"));
    config.split.allowMute = true;
    config.split.minSec = 1; // one minute for muting
    config.split.volume = 200;

    const SplitOutcome outcome = SplitJob(config).Run();

    ASSERT_EQ(outcome.tracks.size(), 1u);
    const ReadBack back = ReadSide(outcome.tracks[0].path);
    ASSERT_EQ(back.samples.size(), side.samples.size());
    constexpr std::int64_t kMonoBuffer = 4048;
    const std::int64_t lastQuiet = side.starts[3];
    for (std::int64_t i = 0; i < lastQuiet - kMonoBuffer; ++i) {
        ASSERT_EQ(back.samples[i], 2 * side.samples[i]) << "frame " << i;
    }
    for (std::int64_t i = lastQuiet + kMonoBuffer; i < side.frames(); ++i) {
        ASSERT_EQ(back.samples[i], 0) << "frame " << i;
    }
}

} // namespace
