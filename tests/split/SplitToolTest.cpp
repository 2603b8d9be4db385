// The splitter as a command: exit codes, the summary, and bad input that
// leaves nothing written.

#include "SplitTool.h"
#include "SplitFixture.h"
#include "settings/KVRegistry.h"
#include "support/SmallFileSystem.h"
#include "support/WavReaders.h"

#include <QFileInfo>

#include <sstream>

using kavoth::split::SplitTool;

namespace {

class SplitToolTest : public SplitFixture {
protected:
    void SetUp() override {
        SplitFixture::SetUp();
        side_ = MakeSide(44100, 2, {{3, 8000}, {1, 0}, {3, 8000}, {1, 0}});
        WriteSide(path("side.wav"), side_, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    int Run(QStringList args) {
        out_.str({});
        err_.str({});
        return SplitTool::Run(args, out_, err_, false);
    }
    // Auto Track with a short minimum length finds two songs; the silence
    // after them is the run-out.
    QStringList SplitArgs() const {
        return {"--auto-track", "--min-sec", "1", "-o", outDir(), path("side.wav")};
    }

    static void WriteBytes(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadBytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    Side side_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(SplitToolTest, SplitsAndSummarisesTheTracks) {
    ASSERT_EQ(Run(SplitArgs() << "--name"
                              << "Song"
                              << "--first"
                              << "9"),
              0)
        << err_.str();
    EXPECT_EQ(outFiles(), QStringList({"Song009.wav", "Song010.wav", "side.m3u"}));
    const std::string out = out_.str();
    EXPECT_NE(out.find("2 tracks found"), std::string::npos) << out;
    EXPECT_NE(out.find("The run-out, 0:00:00.6"), std::string::npos) << out;
    EXPECT_NE(out.find(" 01   0:00:00.00"), std::string::npos) << out;
    EXPECT_NE(out.find("Song010.wav"), std::string::npos) << out;
    EXPECT_TRUE(err_.str().empty()) << err_.str(); // no progress bar off a terminal
}

TEST_F(SplitToolTest, HelpListsTheExitCodes) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out_.str().find("Exit status"), std::string::npos);
    EXPECT_NE(out_.str().find("--overwrite"), std::string::npos);
    EXPECT_NE(out_.str().find("--tracks N"), std::string::npos);
}

TEST_F(SplitToolTest, BadInputIsReportedAndNothingIsWritten) {
    WriteBytes(path("garbage.wav"), QByteArray(5000, 'x'));
    Side wide = side_;
    WriteSide(path("24bit.wav"), wide, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    WriteSide(path("32bit.wav"), wide, SF_FORMAT_WAV | SF_FORMAT_PCM_32);
    WriteSide(path("float.wav"), wide, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Side three = MakeSide(44100, 1, {{0.3, 8000}});
    three.channels = 3;
    three.samples.resize(three.samples.size() / 3 * 3);
    WriteSide(path("three.wav"), three, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteBytes(path("file"), "not a folder");

    const struct {
        QStringList args;
        int code;
        const char* fragment;
    } cases[] = {
        {{"-o", outDir(), path("missing.wav")}, 3, "cannot read"},
        {{"-o", outDir(), path("garbage.wav")}, 3, "cannot read"},
        {{"-o", outDir(), path("32bit.wav")}, 3, "not supported"},
        {{"-o", outDir(), path("float.wav")}, 3, "not supported"},
        {{"-o", outDir(), path("three.wav")}, 3, "not supported"},
        {{"-o", path("file/sub"), path("side.wav")}, 4, "output folder"},
        {{"--noise-gate", "5000", "-o", outDir(), path("side.wav")}, 2, "--noise-gate"},
        {{"--buffer-size", "8094", "-o", outDir(), path("side.wav")}, 2, "frames of 4 bytes"},
        // Given, the default size holds no whole number of 24-bit frames.
        {{"--buffer-size", "8096", "-o", outDir(), path("24bit.wav")}, 2, "frames of 6 bytes"},
        {{"--playlist", path("nofolder/x.m3u"), "-o", outDir(), path("side.wav")}, 4, "playlist"},
        {{"--tracks", "1", "-o", outDir(), path("side.wav")}, 2, "--tracks must be"},
        // A given number of tracks copies the input as it is.
        {{"--tracks", "2", "--volume", "150", "-o", outDir(), path("side.wav")}, 2, "--volume"},
        {{"--tracks", "2", "--allow-max", "-o", outDir(), path("side.wav")}, 2, "--allow-max"},
        {{"--auto-start", "--tracks", "2", "-o", outDir(), path("side.wav")}, 2, "--auto-start"},
        // A cue sheet marks the tracks of the input as it is, beside it;
        // cutting by one takes no rules.
        {{"--cue", "--from-cue", path("side.cue"), path("side.wav")}, 2, "exclude each other"},
        {{"--cue", "-o", outDir(), path("side.wav")}, 2, "-o does not apply"},
        {{"--cue", "--volume", "150", path("side.wav")}, 2, "combined with --volume"},
        {{"--from-cue", path("side.cue"), "--auto-track", "-o", outDir()}, 2, "--auto-track"},
        {{"--from-cue", path("side.cue"), "--noise-gate", "90", "-o", outDir()}, 2, "--noise-gate"},
        // One pause between the two songs; the silence at the end is no pause.
        {{"--tracks", "3", "--min-sec", "1", "-o", outDir(), path("side.wav")},
         6,
         "only 1 were found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.args.join(' ').toStdString();
        EXPECT_NE(err_.str().find(c.fragment), std::string::npos) << err_.str();
        EXPECT_FALSE(QFileInfo::exists(outDir())) << outFiles().join(' ').toStdString();
    }
}

TEST_F(SplitToolTest, NeverOverwritesWithoutBeingTold) {
    ASSERT_TRUE(QDir().mkpath(outDir()));
    // The second track's name is taken: found only once the tracks are known.
    WriteBytes(outDir() + "/Track002.wav", "keep me");

    EXPECT_EQ(Run(SplitArgs()), 5);
    EXPECT_NE(err_.str().find("Track002.wav' exists already"), std::string::npos) << err_.str();
    EXPECT_EQ(outFiles(), QStringList({"Track002.wav"}));
    EXPECT_EQ(ReadBytes(outDir() + "/Track002.wav"), "keep me");

    ASSERT_EQ(Run(SplitArgs() << "--overwrite"), 0) << err_.str();
    EXPECT_EQ(outFiles(), QStringList({"Track001.wav", "Track002.wav", "side.m3u"}));
    EXPECT_NE(ReadBytes(outDir() + "/Track002.wav"), "keep me");

    // A second run finds the playlist and the first track taken at once.
    EXPECT_EQ(Run(SplitArgs()), 5);
}

// The real program with its tracks going to a file system that fills up
// part-way: exit status 1, the reason, and no track, playlist, temporary
// file or folder of its own left behind.
TEST_F(SplitToolTest, AFullDiskFailsPartWayAndLeavesNothingBehind) {
    // About 7 MB of tracks against 1 MB of room.
    const Side big = MakeSide(44100, 2, {{19, 8000}, {1, 0}, {19, 8000}, {1, 0}});
    WriteSide(path("big.wav"), big, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString full = path("full");
    ASSERT_TRUE(QDir().mkpath(full));
    // $1 the small file system, $2 the program, $3 the side, $4 this test's folder.
    const QString script = QStringLiteral(
        "\"$2\" -q --auto-track --min-sec 1 -o \"$1/tracks\" \"$3\" 2> \"$4/err.txt\"\n"
        "echo $? > \"$4/rc\"\n"
        "find \"$1\" -mindepth 1 > \"$4/after.txt\"\n");
    const auto run = kavoth::test::RunOnSmallFileSystem(full, 1024 * 1024, script,
                                                        {KAVOTH_SPLIT, path("big.wav"), path("")});
    if (!run.mounted) {
        GTEST_SKIP() << "no private tmpfs here: " << run.error.toStdString();
    }

    EXPECT_EQ(ReadBytes(path("rc")).trimmed(), "1");
    EXPECT_TRUE(ReadBytes(path("err.txt")).contains("No space left on device"))
        << ReadBytes(path("err.txt")).toStdString();
    EXPECT_EQ(ReadBytes(path("after.txt")), QByteArray());
}

} // namespace

namespace {

// Keep the attack: with Auto Start and a pre-roll of 200 ms, the track file
// begins 8820 frames before the first buffer in which the song is heard,
// sample for sample as the input holds them.
TEST_F(SplitToolTest, PreRollBeginsTheTrackBeforeTheSound) {
    const Side side = MakeSide(44100, 2, {{0.5, 0}, {2, 8000}});
    WriteSide(path("lead.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(Run({"--auto-start", "--pre-roll", "200", "--no-playlist", "-o", outDir(),
                   path("lead.wav")}),
              0)
        << err_.str();
    ASSERT_EQ(outFiles(), QStringList({"Track001.wav"}));
    // The song starts at frame 22050, inside buffer 10 (frames 20240 to
    // 22263), which is still quiet for the gate; buffer 11 ends the wait.
    constexpr std::int64_t kFirstWritten = 11 * 2024;
    constexpr std::int64_t kTrackStart = kFirstWritten - 8820;
    const ReadBack back = ReadSide(outDir() + "/Track001.wav");
    ASSERT_EQ(back.info.frames, side.frames() - kTrackStart);
    const std::vector<short> expected(side.samples.begin() + kTrackStart * 2, side.samples.end());
    EXPECT_TRUE(back.samples == expected);
}

// Cut at a quiet moment: Allow Max at one minute, the quiet cut 20 s ahead.
// The pause at 45 s ends the first track on its 8th silent buffer of 0.1 s,
// long before the limit.
TEST_F(SplitToolTest, QuietCutEndsTheTrackAtThePauseBeforeTheLimit) {
    kavoth::settings::RegWriteValue(kavoth::settings::HKEY_CURRENT_USER, "Software\\Kavoth",
                                    "MinMin", 1);
    const Side side = MakeSide(8000, 1, {{45, 8000}, {2, 0}, {22, 8000}});
    WriteSide(path("radio.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(Run({"--allow-max", "--max-min", "1", "--quiet-cut", "20", "--buffer-size", "1600",
                   "--no-playlist", "-o", outDir(), path("radio.wav")}),
              0)
        << err_.str();
    ASSERT_EQ(outFiles(), QStringList({"Track001.wav", "Track002.wav"}));
    EXPECT_EQ(ReadSide(outDir() + "/Track001.wav").info.frames, 458 * 800);
    EXPECT_EQ(ReadSide(outDir() + "/Track002.wav").info.frames, side.frames() - 458 * 800);
}

} // namespace

// The source data given on the command line go into every track's tags, in
// both ways of splitting; ffprobe reads them back.
TEST_F(SplitToolTest, TracksCarryTheSourceDataAsTags) {
    const QStringList source{"--artist", "Band", "--album", "Live",
                             "--year",   "1999", "--genre", "Rock"};
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"auto track", SplitArgs()},
        {"counted tracks", {"--tracks", "2", "--min-sec", "1", "-o", outDir(), path("side.wav")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(QStringList(c.args) << source << "--first"
                                          << "1"
                                          << "--overwrite"),
                  0)
            << err_.str();
        for (const char* track : {"Track001", "Track002"}) {
            const auto tags = kavoth::test::FfprobeTags(outDir() + "/" + track + ".wav");
            EXPECT_EQ(tags, (std::map<std::string, std::string>{{"artist", "Band"},
                                                                {"album", "Live"},
                                                                {"date", "1999"},
                                                                {"genre", "Rock"},
                                                                {"title", track}}));
        }
    }
}
