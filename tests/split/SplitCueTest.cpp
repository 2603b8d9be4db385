// A side kept whole with its cue sheet: --cue writes the sheet of the
// tracks a split finds, --from-cue cuts the side by it into the very files
// the split writes, and a sheet that does not fit is refused with nothing
// written.

#include "CueSheet.h"
#include "SplitFixture.h"
#include "SplitTool.h"

#include <QFileInfo>

#include <cstdlib>
#include <sstream>

using kavoth::split::CueSheet;
using kavoth::split::SplitTool;

namespace {

class SplitCueTest : public SplitFixture {
protected:
    int Run(const QStringList& args) {
        out_.str({});
        err_.str({});
        return SplitTool::Run(args, out_, err_, false);
    }
    static QByteArray ReadBytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteBytes(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Every file of the test's folder, hidden ones too, the settings aside.
    QStringList AllFiles() const {
        QStringList files = QDir(path("")).entryList(
            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        files.removeAll("config");
        return files;
    }
    static QStringList Tracks(const QString& dir) {
        return QDir(dir).entryList({"Track*"}, QDir::Files, QDir::Name);
    }

    std::ostringstream out_;
    std::ostringstream err_;
};

struct RoundTrip {
    const char* name;
    int rate;
    int channels;
    int format;
    std::vector<Stretch> side;
    QStringList rules;
    bool runOut; // the split leaves the run-out out
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class SplitCueRoundTrip : public SplitCueTest, public ::testing::WithParamInterface<RoundTrip> {};

// Songs of different lengths after pauses of hiss and of digital silence,
// and a short run-out of hiss.
const std::vector<Stretch> kSongs = {
    {3.0, 12800}, {1.6, 0, true}, {4.0, 12800}, {1.2, 0},
    {2.5, 12800}, {1.4, 0, true}, {3.5, 12800}, {1.2, 0, true},
};

TEST_P(SplitCueRoundTrip, CutsTheSameTracksAsTheSplitSampleForSample) {
    const RoundTrip& c = GetParam();
    const Side side = MakeHissingSide(c.rate, c.channels, c.side);
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | c.format);
    const QStringList source{"--artist", "The Band", "--album", "Live",
                             "--year",   "1971",     "--genre", "Folk"};

    ASSERT_EQ(Run(QStringList(c.rules) << source << "-o" << path("direct") << path("side.wav")), 0)
        << err_.str();
    const QStringList direct = Tracks(path("direct"));
    ASSERT_GE(direct.size(), 3) << out_.str();

    // The sheet, beside the input and nothing else.
    ASSERT_EQ(Run(QStringList(c.rules) << source << "--cue" << path("side.wav")), 0) << err_.str();
    EXPECT_EQ(AllFiles(), QStringList({"direct", "side.cue", "side.wav"}));
    const CueSheet sheet = CueSheet::Parse(ReadBytes(path("side.cue")));
    EXPECT_EQ(sheet.file, "side.wav");
    EXPECT_EQ(sheet.performer, "The Band");
    EXPECT_EQ(sheet.title, "Live");
    EXPECT_EQ(sheet.date, "1971");
    EXPECT_EQ(sheet.genre, "Folk");
    ASSERT_EQ(sheet.tracks.size(), static_cast<std::size_t>(direct.size()));
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        EXPECT_EQ(sheet.tracks[i].title + ".wav", direct[static_cast<qsizetype>(i)]);
    }

    // Cut by it: the same files, byte for byte, tags included.
    ASSERT_EQ(Run({"--from-cue", path("side.cue"), "-o", path("cut")}), 0) << err_.str();
    ASSERT_EQ(Tracks(path("cut")), direct);
    EXPECT_TRUE(QFileInfo::exists(path("cut/side.m3u")));
    for (const QString& track : direct) {
        SCOPED_TRACE(track.toStdString());
        EXPECT_TRUE(ReadBytes(path("cut/") + track) == ReadBytes(path("direct/") + track));
    }

    // A program that knows only the INDEX lines cuts within half a CD frame
    // of the split, and runs the last track on to the end of the side.
    QByteArray plain = ReadBytes(path("side.cue"));
    plain.replace(QByteArray("    REM KAVOTH_START_SAMPLE"), QByteArray("    REM X"));
    plain.replace(QByteArray("    REM KAVOTH_END_SAMPLE"), QByteArray("    REM Y"));
    WriteBytes(path("plain.cue"), plain);
    ASSERT_EQ(Run({"--from-cue", path("plain.cue"), "--no-playlist", "-o", path("plain")}), 0)
        << err_.str();
    std::int64_t directEnd = 0;
    std::int64_t plainEnd = 0;
    for (qsizetype i = 0; i < direct.size(); ++i) {
        directEnd += ReadSide(path("direct/") + direct[i]).info.frames;
        plainEnd += ReadSide(path("plain/") + direct[i]).info.frames;
        if (i + 1 < direct.size()) {
            EXPECT_LE(std::abs(plainEnd - directEnd) * 2 * 75, c.rate) << i;
        }
    }
    EXPECT_EQ(plainEnd, side.frames());
    if (c.runOut) {
        EXPECT_LT(directEnd, side.frames());
    } else {
        EXPECT_EQ(directEnd, side.frames());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, SplitCueRoundTrip,
    ::testing::Values(RoundTrip{"AutoTrackStereo16Bit44100",
                                44100,
                                2,
                                SF_FORMAT_PCM_16,
                                kSongs,
                                {"--auto-track", "--min-sec", "1", "--noise-gate", "132",
                                 "--time-gate", "8"},
                                true},
                      // 1600 bytes a buffer: cuts every 0.1 s, where a CD frame is
                      // 106 2/3 samples.
                      RoundTrip{"AutoTrackMono16Bit8000",
                                8000,
                                1,
                                SF_FORMAT_PCM_16,
                                kSongs,
                                {"--auto-track", "--min-sec", "1", "--buffer-size", "1600"},
                                true},
                      RoundTrip{"CountedTracksMono8Bit22050",
                                22050,
                                1,
                                SF_FORMAT_PCM_U8,
                                kSongs,
                                {"--tracks", "4", "--min-sec", "1", "--buffer-size", "1012"},
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sheets that do not fit the side: refused with the sheet's line, and no
// track, playlist, folder or temporary file written.
TEST_F(SplitCueTest, RefusesASheetThatDoesNotFitAndWritesNothing) {
    const Side side = MakeHissingSide(44100, 2, kSongs);
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QByteArray file = "FILE \"side.wav\" WAVE\n";
    const QByteArray first = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const struct {
        const char* name;
        QByteArray sheet;
        int code;
        const char* fragment;
    } cases[] = {
        {"a missing FILE", "TITLE \"Live\"\n" + first, 7, "bad.cue' line 2: TRACK comes before"},
        {"an index out of order",
         file + first + "TRACK 02 AUDIO\nINDEX 01 00:09:00\nTRACK 03 AUDIO\nINDEX 01 00:08:74\n", 7,
         "bad.cue' line 7: INDEX 01 00:08:74 is out of order"},
        // The side lasts 18.4 s.
        {"an index past the end", file + first + "TRACK 02 AUDIO\nINDEX 01 00:18:30\n", 7,
         "bad.cue' line 5: INDEX 01 00:18:30 lies at or past the end of the file (00:18:30)"},
        {"a pregap past the end",
         file + first + "TRACK 02 AUDIO\nINDEX 00 00:20:00\nINDEX 01 00:21:00\n", 7,
         "bad.cue' line 5: INDEX 00 00:20:00 lies at or past the end"},
        {"two files", file + first + "FILE \"b.wav\" WAVE\n", 7, "bad.cue' line 4: a second FILE"},
        {"a file that is not there", "FILE \"gone.wav\" WAVE\n" + first, 3, "gone.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path("bad.cue"), c.sheet);
        const QStringList before = AllFiles();
        EXPECT_EQ(Run({"--from-cue", path("bad.cue"), "-o", outDir()}), c.code);
        EXPECT_NE(err_.str().find(c.fragment), std::string::npos) << err_.str();
        EXPECT_EQ(AllFiles(), before);
    }
    EXPECT_EQ(Run({"--from-cue", path("none.cue"), "-o", outDir()}), 7);
    EXPECT_NE(err_.str().find("cannot read the cue sheet"), std::string::npos) << err_.str();
    EXPECT_FALSE(QFileInfo::exists(outDir()));
}

// As with tracks, an existing sheet is replaced only with --overwrite.
TEST_F(SplitCueTest, NeverReplacesASheetWithoutBeingTold) {
    const Side side = MakeHissingSide(44100, 2, kSongs);
    WriteSide(path("side.wav"), side, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteBytes(path("side.cue"), "keep me");
    const QStringList args{"--auto-track", "--min-sec", "1", "--cue", path("side.wav")};

    EXPECT_EQ(Run(args), 5);
    EXPECT_NE(err_.str().find("side.cue' exists already"), std::string::npos) << err_.str();
    EXPECT_EQ(ReadBytes(path("side.cue")), "keep me");
    EXPECT_EQ(AllFiles(), QStringList({"side.cue", "side.wav"}));

    ASSERT_EQ(Run(QStringList(args) << "--overwrite"), 0) << err_.str();
    EXPECT_EQ(CueSheet::Parse(ReadBytes(path("side.cue"))).tracks.size(), 4u);
    EXPECT_NE(out_.str().find("Cue sheet: " + path("side.cue").toStdString()), std::string::npos)
        << out_.str();
    EXPECT_EQ(AllFiles(), QStringList({"side.cue", "side.wav"}));
}

} // namespace
