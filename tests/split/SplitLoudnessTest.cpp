// The splitter's tracks measured as they are written: their ReplayGain
// values, and one sync of each track file with its sound, headers and tags
// in it.

#include "SplitFixture.h"
#include "SplitTool.h"
#include "audio/LoudnessMeter.h"
#include "audio/TrackTags.h"
#include "support/WavReaders.h"

#include <QFile>
#include <QStandardPaths>

#include <sstream>

using kavoth::split::SplitTool;

namespace {

class SplitLoudnessTest : public SplitFixture {
protected:
    void SetUp() override {
        SplitFixture::SetUp();
        // Two songs at different levels, a pause between them.
        side_ = MakeSide(44100, 2, {{3, 8000}, {1, 0}, {3, 2000}, {1, 0}});
        WriteSide(path("side.wav"), side_, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    int Run(QStringList args) {
        std::ostringstream out;
        err_.str({});
        return SplitTool::Run(args, out, err_, false);
    }

    // The loudness of a track's samples, measured on their own.
    static kavoth::audio::TrackLoudness Measure(const ReadBack& track) {
        kavoth::audio::LoudnessMeter meter(
            kavoth::audio::WaveFormat{track.info.channels, 16, track.info.samplerate});
        meter.add(track.samples.data(), track.samples.size() * sizeof(short));
        return meter.result();
    }

    Side side_;
    std::ostringstream err_;
};

TEST_F(SplitLoudnessTest, TracksCarryTheReplayGainOfTheirOwnSound) {
    for (const char* format : {"wav", "flac"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(Run({"--auto-track", "--min-sec", "1", "--format", format, "--artist", "Band",
                       "--overwrite", "-o", outDir(), path("side.wav")}),
                  0)
            << err_.str();
        std::vector<double> gains;
        for (const char* name : {"Track001", "Track002"}) {
            SCOPED_TRACE(name);
            const QString file = outDir() + "/" + name + "." + format;
            const auto tags = kavoth::audio::ReadTags(QFile::encodeName(file).toStdString());
            EXPECT_EQ(tags.artist, "Band");
            EXPECT_EQ(tags.title, name);
            const auto loudness = Measure(ReadSide(file));
            ASSERT_TRUE(loudness.measured());
            EXPECT_EQ(tags.replayGain.trackGain,
                      kavoth::audio::ReplayGainText(loudness.replayGain()));
            EXPECT_EQ(tags.replayGain.trackPeak,
                      kavoth::audio::ReplayGainPeakText(loudness.truePeak));
            gains.push_back(loudness.replayGain());
        }
        // A quarter of the amplitude: 12 dB more gain (the bits of pause at
        // the tracks' ends weigh a little).
        EXPECT_NEAR(gains[1] - gains[0], 12.04, 0.3);
    }
}

// Every track file is synced once, after its tags are in: counted from the
// system calls of the real program.
TEST_F(SplitLoudnessTest, EachTrackFileIsSyncedOnce) {
    if (QStandardPaths::findExecutable("strace").isEmpty()) {
        GTEST_SKIP() << "strace is missing";
    }
    for (const char* format : {"wav", "flac"}) {
        SCOPED_TRACE(format);
        const QString log = path(QString("calls-%1.txt").arg(format));
        const auto run = kavoth::test::RunProgram(
            "strace", {"-f", "-qq", "-e", "trace=fsync,fdatasync,sync,syncfs,sync_file_range", "-o",
                       log, KAVOTH_SPLIT, "-q", "--auto-track", "--min-sec", "1", "--format",
                       format, "--no-playlist", "--overwrite", "-o", outDir(), path("side.wav")});
        if (run.exitCode != 0 && run.err.contains("ptrace")) {
            GTEST_SKIP() << "no tracing here: " << run.err.toStdString();
        }
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile calls(log);
        ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
        int syncs = 0;
        for (const QByteArray& line : calls.readAll().split('\n')) {
            // A call's start; with threads, its end may follow on a line of
            // its own ("<... fsync resumed>").
            if (line.contains("sync(")) {
                ++syncs;
            }
        }
        const QStringList tracks = QDir(outDir()).entryList({QString("*.") + format}, QDir::Files);
        ASSERT_FALSE(tracks.isEmpty());
        EXPECT_EQ(syncs, tracks.size());
    }
}

} // namespace
