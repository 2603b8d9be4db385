// Cue sheets as other programs write them, the faults a sheet is refused
// for (with the line that has them), and where a sheet's tracks lie in the
// file's samples.

#include "CueSheet.h"
#include "SplitFixture.h"

#include <cstdlib>
#include <iterator>

using kavoth::split::CueCut;
using kavoth::split::CueError;
using kavoth::split::CueSheet;

namespace {

// One side as a CD ripper, a tape archiver and a hand-edited sheet would
// give it: BOM, CRLF or bare CR, quoted or bare values, lower-case commands,
// REM, CATALOG, FLAGS, ISRC, PREGAP lines and a pregap (INDEX 00) before the
// second track.
const char kRipper[] = "\xEF\xBB\xBFREM GENRE Folk\r\n"
                       "REM DATE 1971\r\n"
                       "REM COMMENT \"ExactAudioCopy v1.6\"\r\n"
                       "CATALOG 0000000000000\r\n"
                       "PERFORMER \"The Band\"\r\n"
                       "TITLE \"Live, at home\"\r\n"
                       "FILE \"side a.wav\" WAVE\r\n"
                       "  TRACK 01 AUDIO\r\n"
                       "    TITLE \"Opening\"\r\n"
                       "    FLAGS DCP\r\n"
                       "    ISRC GBAYE7100001\r\n"
                       "    INDEX 01 00:00:00\r\n"
                       "  TRACK 02 AUDIO\r\n"
                       "    TITLE \"Second Song\"\r\n"
                       "    PERFORMER \"A Guest\"\r\n"
                       "    INDEX 00 02:58:10\r\n"
                       "    INDEX 01 03:00:00\r\n"
                       "  TRACK 03 AUDIO\r\n"
                       "    TITLE \"Closing\"\r\n"
                       "    PREGAP 00:02:00\r\n"
                       "    INDEX 01 07:12:74\r\n";

const char kHandEdited[] = "rem genre Folk\r"
                           "rem date 1971\r"
                           "performer The Band\r"
                           "title Live, at home\r"
                           "file side a.wav wave\r"
                           "track 1 audio\r"
                           "title Opening\r"
                           "index 1 0:00:00\r"
                           "\r"
                           "track 2 audio\r"
                           "title Second Song\r"
                           "performer A Guest\r"
                           "index 0 2:58:10\r"
                           "index 1 3:00:00\r"
                           "track 3 audio\r"
                           "title Closing\r"
                           "index 01 7:12:74\r";

// Latin-1 text, no type after the file name, LF line ends.
const char kLatin1[] = "REM GENRE Folk\n"
                       "REM DATE 1971\n"
                       "PERFORMER \"The Band\"\n"
                       "TITLE \"Live, at home\"\n"
                       "FILE \"side a.wav\"\n"
                       "TRACK 01 AUDIO\n"
                       "TITLE \"Opening\"\n"
                       "INDEX 01 00:00:00\n"
                       "TRACK 02 AUDIO\n"
                       "TITLE \"Second Song\"\n"
                       "PERFORMER \"A Guest\"\n"
                       "INDEX 00 02:58:10\n"
                       "INDEX 01 03:00:00\n"
                       "TRACK 03 AUDIO\n"
                       "TITLE \"Closing\"\n"
                       "INDEX 01 07:12:74\n";

TEST(CueSheetTest, ReadsTheSheetsOtherProgramsWrite) {
    for (const char* text : {kRipper, kHandEdited, kLatin1}) {
        SCOPED_TRACE(text);
        const CueSheet sheet = CueSheet::Parse(QByteArray(text));
        EXPECT_EQ(sheet.file, "side a.wav");
        EXPECT_EQ(sheet.performer, "The Band");
        EXPECT_EQ(sheet.title, "Live, at home");
        EXPECT_EQ(sheet.date, "1971");
        EXPECT_EQ(sheet.genre, "Folk");
        ASSERT_EQ(sheet.tracks.size(), 3u);
        EXPECT_EQ(sheet.tracks[0].title, "Opening");
        EXPECT_EQ(sheet.tracks[1].title, "Second Song");
        EXPECT_EQ(sheet.tracks[1].performer, "A Guest");
        EXPECT_EQ(sheet.tracks[2].number, 3);
        // Cut at INDEX 01: the second track's pregap ends the first track.
        // 588 samples a CD frame at 44100 Hz.
        const std::vector<CueCut> cuts = sheet.Cuts(44100, 20'000'000);
        ASSERT_EQ(cuts.size(), 3u);
        EXPECT_EQ(cuts[0].start, 0);
        EXPECT_EQ(cuts[0].end, 180 * 44100);
        EXPECT_EQ(cuts[1].start, 180 * 44100);
        EXPECT_EQ(cuts[2].start, (432 * 75 + 74) * 588);
        EXPECT_EQ(cuts[2].end, 20'000'000);
    }
    // Latin-1 bytes that are no UTF-8 are taken as Latin-1.
    const CueSheet latin1 = CueSheet::Parse(QByteArray(kLatin1).replace("Opening", "Ouvert\xFCre"));
    EXPECT_EQ(latin1.tracks[0].title, QString::fromUtf8("Ouvert\u00fcre"));
}

TEST(CueSheetTest, RefusesAMalformedSheetNamingTheLine) {
    const QByteArray head = "FILE \"side.wav\" WAVE\n";
    const QByteArray one = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const struct {
        const char* name;
        QByteArray text;
        int line;
        const char* fragment;
    } cases[] = {
        {"no FILE before the tracks", "TITLE \"x\"\n" + one, 2, "before any FILE"},
        {"no FILE at all", "TITLE \"x\"\n", 0, "names no FILE"},
        {"no track", head, 0, "no TRACK"},
        {"a second FILE", head + one + "FILE \"b.wav\" WAVE\n", 4, "a second FILE"},
        {"a track before the one before it",
         head + one + "TRACK 02 AUDIO\nINDEX 01 00:05:00\nTRACK 03 AUDIO\nINDEX 01 00:04:00\n", 7,
         "out of order"},
        {"two tracks at one time", head + one + "TRACK 02 AUDIO\nINDEX 01 00:00:00\n", 5,
         "out of order"},
        {"a pregap after its start",
         head + one + "TRACK 02 AUDIO\nINDEX 01 00:05:00\nINDEX 00 00:04:00\n", 6,
         "after INDEX 01"},
        {"seconds past 59", head + "TRACK 01 AUDIO\nINDEX 01 00:60:00\n", 3, "no time"},
        {"a 75th frame", head + "TRACK 01 AUDIO\nINDEX 01 00:00:75\n", 3, "no time"},
        {"an index before any track", head + "INDEX 01 00:00:00\n", 2, "before any TRACK"},
        {"a track without INDEX 01",
         head + "TRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n", 2,
         "no INDEX 01"},
        {"a data track", head + "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", 2, "not AUDIO"},
        {"a raw CD image", "FILE \"disc.bin\" BINARY\n" + one, 1, "raw CD data"},
        {"an unclosed quote", "FILE \"side.wav WAVE\n" + one, 1, "quote"},
        {"a line of no command", head + one + "Side A, as recorded\n", 4, "no command"},
        {"a bad track number", head + "TRACK AUDIO\nINDEX 01 00:00:00\n", 2, "TRACK needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CueSheet::Parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const CueError& error) {
            EXPECT_EQ(error.line(), c.line) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.fragment), std::string::npos)
                << error.what();
        }
    }
}

// The exact marks put the cuts back where a split made them, at rates where
// a CD frame is no whole number of samples too; a mark whose INDEX was moved
// since gives way to the INDEX, and an index past the end names its line.
TEST(CueSheetTest, CutsAtTheExactMarksAndRefusesIndexesPastTheEnd) {
    for (const int rate : {8000, 11025, 22050, 32000, 44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        CueSheet sheet;
        sheet.file = "side.wav";
        const std::int64_t starts[] = {0, 2024 * 7 + 1, 2024 * 39, 2024 * 40 + 3};
        for (std::size_t i = 0; i < std::size(starts); ++i) {
            kavoth::split::CueTrack track;
            track.number = static_cast<int>(i + 1);
            track.start = CueSheet::FrameAt(starts[i], rate);
            track.startSample = starts[i];
            sheet.tracks.push_back(track);
        }
        sheet.tracks.back().endSample = 2024 * 50;
        const std::int64_t frames = 2024 * 60;

        const CueSheet back = CueSheet::Parse(sheet.Text(rate));
        const std::vector<CueCut> cuts = back.Cuts(rate, frames);
        ASSERT_EQ(cuts.size(), 4u);
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_EQ(cuts[i].start, starts[i]);
            EXPECT_EQ(cuts[i].end, i + 1 < cuts.size() ? starts[i + 1] : 2024 * 50);
            // What a program that skips the marks cuts at: the INDEX, within
            // half a CD frame.
            const std::int64_t atIndex = CueSheet::SampleAt(back.tracks[i].start, rate);
            EXPECT_LE(std::abs(atIndex - starts[i]) * 2 * 75, rate);
        }

        // The INDEX of track 2 moved by 7 CD frames: its mark no longer applies.
        CueSheet moved = back;
        moved.tracks[1].start += 7;
        EXPECT_EQ(moved.Cuts(rate, frames)[1].start,
                  CueSheet::SampleAt(moved.tracks[1].start, rate));
    }

    const CueSheet sheet = CueSheet::Parse("FILE side.wav WAVE\n"
                                           "TRACK 01 AUDIO\n"
                                           "INDEX 01 00:00:00\n"
                                           "TRACK 02 AUDIO\n"
                                           "INDEX 00 00:09:00\n"
                                           "INDEX 01 00:10:00\n");
    EXPECT_EQ(sheet.Cuts(44100, 10 * 44100 + 1).size(), 2u);
    for (const std::int64_t frames : {std::int64_t{10 * 44100}, std::int64_t{9 * 44100}}) {
        try {
            sheet.Cuts(44100, frames);
            ADD_FAILURE() << "accepted " << frames;
        } catch (const CueError& error) {
            EXPECT_EQ(error.line(), frames == 9 * 44100 ? 5 : 6) << error.what();
            EXPECT_NE(std::string(error.what()).find("past the end"), std::string::npos);
        }
    }
}

} // namespace
