/*
 * Saves playlists and compares the bytes on disk, then loads files back and compares lines and
 * entries. Most tests work through a TM3uListBox, which pairs each plain line with one TM3UData
 * entry. The first tests spell the expected bytes out in full; some later ones take them from
 * M3UFile::Block and so lean on the first. The fixture gives each test its own temporary folder
 * and an empty list box, and one test runs the parser straight on bytes in memory.
 */
#include "playlist/M3UFile.h"
#include "playlist/TM3uListBox.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString DataFile(const char* name) {
    return QStringLiteral(KAVOTH_SOURCE_DIR "/tests/playlist/data/") + name;
}

// Opens the file without QIODevice::Text, so CR LF pairs reach the comparison unchanged. A file
// that cannot be opened yields empty bytes and a recorded failure, so a test that expects empty
// content fails too.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

// Returns void because the ASSERT macros need it; a failure there ends this helper but not the
// test that called it.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An entry whose only text is its file name, as the recorder makes them.
TM3UData FileOnly(const QString& fileName, const QString& year) {
    TM3UData entry;
    entry.SetFileName(fileName);
    // "0" and "" are different years to the writer: "0" leaves the Year line out, "" writes the
    // key with nothing after it.
    entry.SetYear(year);
    return entry;
}

class M3UFileTest : public ::testing::Test {
protected:
    QString PathOf(const char* name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TM3uListBox box;
};

TEST_F(M3UFileTest, FileNameOnlyEntryWritesFiveLines) {
    // The year "0" and the empty texts leave no line, while the two flags are written even when
    // they are 0. Name comes out as t1.wav because it is taken from the file name.
    box.Add("/music/t1.wav", FileOnly("/music/t1.wav", "0"));
    box.SaveToFile(PathOf("a.m3u"));
    EXPECT_EQ(ReadBytes(PathOf("a.m3u")), QByteArray("#EXTINF:Name=t1.wav\r\n"
                                                     "#EXTINF:FName=/music/t1.wav\r\n"
                                                     "#EXTINF:RelativePath=0\r\n"
                                                     "#EXTINF:Played=0\r\n"
                                                     "/music/t1.wav\r\n"));
}

TEST_F(M3UFileTest, EmptyYearWritesTheBareKey) {
    box.Add("t1.wav", FileOnly("t1.wav", ""));
    box.SaveToFile(PathOf("a.m3u"));
    EXPECT_EQ(ReadBytes(PathOf("a.m3u")), QByteArray("#EXTINF:Name=t1.wav\r\n"
                                                     "#EXTINF:Year=\r\n"
                                                     "#EXTINF:FName=t1.wav\r\n"
                                                     "#EXTINF:RelativePath=0\r\n"
                                                     "#EXTINF:Played=0\r\n"
                                                     "t1.wav\r\n"));
}

TEST_F(M3UFileTest, FullEntryWritesEveryKeyInOrderAsUtf8) {
    box.Add("/music/Björk/t1.wav", TM3UData("Björk", "Album", "/music/Björk", "", true, "1999",
                                            "PCM", "none", "Rock", "/music/Björk/t1.wav", true));
    box.Add("t2.wav", FileOnly("t2.wav", "0"));
    box.SaveToFile(PathOf("a.m3u"));
    // One block follows the other with no header and no blank line, and the second holds nothing
    // of the first one's texts. Keys are compared letter for letter, Foramt included. In the
    // literals the r after \xB6 is no hex digit, so it ends the escape.
    EXPECT_EQ(ReadBytes(PathOf("a.m3u")), QByteArray("#EXTINF:Artist=Bj\xC3\xB6rk\r\n"
                                                     "#EXTINF:Album=Album\r\n"
                                                     "#EXTINF:Path=/music/Bj\xC3\xB6rk\r\n"
                                                     "#EXTINF:Name=t1.wav\r\n"
                                                     "#EXTINF:Year=1999\r\n"
                                                     "#EXTINF:Foramt=PCM\r\n"
                                                     "#EXTINF:Encoder=none\r\n"
                                                     "#EXTINF:Genre=Rock\r\n"
                                                     "#EXTINF:FName=/music/Bj\xC3\xB6rk/t1.wav\r\n"
                                                     "#EXTINF:RelativePath=1\r\n"
                                                     "#EXTINF:Played=1\r\n"
                                                     "/music/Bj\xC3\xB6rk/t1.wav\r\n"
                                                     "#EXTINF:Name=t2.wav\r\n"
                                                     "#EXTINF:FName=t2.wav\r\n"
                                                     "#EXTINF:RelativePath=0\r\n"
                                                     "#EXTINF:Played=0\r\n"
                                                     "t2.wav\r\n"));
}

TEST_F(M3UFileTest, SavingAnEmptyListLeavesTheFileUntouched) {
    WriteBytes(PathOf("a.m3u"), "old content");
    // With no entries the old content stays, unlike an empty range, which empties the file.
    box.SaveToFile(PathOf("a.m3u"));
    EXPECT_EQ(ReadBytes(PathOf("a.m3u")), QByteArray("old content"));
}

TEST_F(M3UFileTest, RangeWritesOnlyItsEntries) {
    for (const char* name : {"t1.wav", "t2.wav", "t3.wav"}) {
        box.Add(name, FileOnly(name, "0"));
    }
    WriteBytes(PathOf("a.m3u"), "old content");
    // First index 2 above last index 1 makes an empty range: no entry is written, but the file has
    // been truncated. Both ends belong to a range, so 1 to 1 below is one entry.
    box.SaveRangeToFile(PathOf("a.m3u"), 2, 1);
    EXPECT_EQ(ReadBytes(PathOf("a.m3u")), QByteArray());

    box.SaveRangeToFile(PathOf("a.m3u"), 1, 1);
    EXPECT_EQ(ReadBytes(PathOf("a.m3u")), M3UFile::Block("t2.wav", FileOnly("t2.wav", "0")));

    // An index beyond the list ends the writing without an error.
    box.SaveRangeToFile(PathOf("a.m3u"), 1, 7);
    EXPECT_EQ(ReadBytes(PathOf("a.m3u")), M3UFile::Block("t2.wav", FileOnly("t2.wav", "0")) +
                                              M3UFile::Block("t3.wav", FileOnly("t3.wav", "0")));
}

TEST_F(M3UFileTest, WritingStopsAtAnEmptySlot) {
    TM3UList entries;
    entries.Add(FileOnly("t1.wav", "0").Clone());
    // A null entry is a slot of the list like the others. The writer ends there instead of
    // skipping it, so t3.wav is not written although its index lies inside 0 to 2.
    entries.Add(nullptr);
    entries.Add(FileOnly("t3.wav", "0").Clone());
    M3UFile::SaveRange(PathOf("a.m3u"), {"t1.wav", "t2.wav", "t3.wav"}, entries, 0, 2);
    EXPECT_EQ(ReadBytes(PathOf("a.m3u")), M3UFile::Block("t1.wav", FileOnly("t1.wav", "0")));
}

TEST_F(M3UFileTest, CreateErrorReachesTheCallerLaterErrorsDoNot) {
    box.Add("t1.wav", FileOnly("t1.wav", "0"));
    EXPECT_THROW(box.SaveToFile(PathOf("missing-folder/a.m3u")), std::runtime_error);
    // The device accepts the open but fails every write.
    if (QFile::exists("/dev/full")) {
        EXPECT_NO_THROW(box.SaveToFile("/dev/full"));
    }
}

TEST_F(M3UFileTest, LineBreaksInValuesCannotForgeLinesOrEntries) {
    TM3UData entry = FileOnly("/music/t1.wav", "0");
    entry.SetArtist("A\r\n#EXTINF:Played=1\r\nforged.wav");
    // CR LF turns into a single space, and so does a lone CR or LF, so this genre is stored as
    // "Rock Pop Jazz".
    entry.SetGenre("Rock\nPop\rJazz");
    box.Add("/music/t1.wav\n#EXTINF:FName=x", entry);
    box.SaveToFile(PathOf("a.m3u"));

    const QByteArray bytes = ReadBytes(PathOf("a.m3u"));
    // Artist, Name, Genre, FName, RelativePath, Played and the plain line make seven. Equal counts
    // of pairs, CRs and LFs mean that no break stands outside a pair.
    EXPECT_EQ(bytes.count("\r\n"), 7);
    EXPECT_EQ(bytes.count('\r'), 7);
    EXPECT_EQ(bytes.count('\n'), 7);

    TM3uListBox reread;
    reread.LoadFromFile(PathOf("a.m3u"));
    ASSERT_EQ(reread.EntryCount(), 1);
    EXPECT_EQ(reread.Line(0), "/music/t1.wav #EXTINF:FName=x");
    EXPECT_EQ(reread.Entries(0).Artist(), "A #EXTINF:Played=1 forged.wav");
    EXPECT_EQ(reread.Entries(0).Genre(), "Rock Pop Jazz");
    EXPECT_FALSE(reread.Entries(0).Played());
}

TEST_F(M3UFileTest, WhatIsWrittenReadsBackFieldForField) {
    // The second entry sets RelativePath and the third clears it. As flags carry over while
    // reading, the third would come back true if the writer left out a 0.
    const TM3UData written[] = {
        TM3UData("Åsa Öberg", "Live", "/rec/Åsa", "", true, "2003", "PCM 44100", "Lame 3.9", "Folk",
                 "/rec/Åsa/001.wav", false),
        TM3UData("", "", "", "", false, "", "", "", "", "", true),
        TM3UData("B", "", "/rec", "", false, "0", "", "", "Rock", "002.wav", false),
        TM3UData("C", "D", "", "", true, "1987", "", "enc", "", "/x/003.wav", true),
    };
    // relative.wav belongs to an entry with no file name and /rec/002.wav to one named 002.wav;
    // neither value may be filled in from the other.
    const QString lines[] = {"/rec/Åsa/001.wav", "relative.wav", "/rec/002.wav", "/x/003.wav"};
    for (int i = 0; i < 4; ++i) {
        box.Add(lines[i], written[i]);
    }
    box.SaveToFile(PathOf("a.m3u"));

    TM3uListBox reread;
    reread.LoadFromFile(PathOf("a.m3u"));
    ASSERT_EQ(reread.EntryCount(), 4);
    for (int i = 0; i < 4; ++i) {
        TM3UData expected = written[i];
        if (expected.Year() == "0") {
            expected.SetYear(""); // "0" is written as no year at all
        }
        EXPECT_EQ(reread.Line(i), box.Line(i)) << i;
        EXPECT_EQ(reread.Entries(i), expected) << i;
    }
}

TEST_F(M3UFileTest, PlainLinesOnlyGiveEmptyEntries) {
    box.LoadFromFile(DataFile("plain_lines.m3u"));
    ASSERT_EQ(box.EntryCount(), 2);
    EXPECT_EQ(box.Lines(), QStringList({"a.wav", "/music/b.wav"}));
    for (int i = 0; i < 2; ++i) {
        // A line with no keys before it still makes an entry, but its file name stays empty rather
        // than taking the line's text.
        EXPECT_EQ(box.Entries(i), TM3UData()) << i;
    }
}

TEST_F(M3UFileTest, KeysIgnoreLetterCaseFlagsDoNot) {
    box.LoadFromFile(DataFile("key_case.m3u"));
    ASSERT_EQ(box.EntryCount(), 1);
    EXPECT_EQ(box.Entries(0).Genre(), "Rock");
    EXPECT_EQ(box.Entries(0).FileName(), "/music/x.wav");
    EXPECT_FALSE(box.Entries(0).Played());
    EXPECT_FALSE(box.Entries(0).RelativePath());
}

TEST_F(M3UFileTest, FlagsCarryOverToFollowingBlocksTextsDoNot) {
    box.LoadFromFile(DataFile("flags_carry.m3u"));
    ASSERT_EQ(box.EntryCount(), 3);
    // Artist and Album start empty for each block. Played stays true into the second entry and
    // RelativePath into the third, since a flag keeps its last value until another flag line
    // changes it.
    const struct {
        const char* artist;
        const char* album;
        bool played;
        bool relative;
    } expected[] = {{"A", "", true, true}, {"", "B", true, true}, {"", "", false, true}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.Entries(i).Artist(), expected[i].artist) << i;
        EXPECT_EQ(box.Entries(i).Album(), expected[i].album) << i;
        EXPECT_EQ(box.Entries(i).Played(), expected[i].played) << i;
        EXPECT_EQ(box.Entries(i).RelativePath(), expected[i].relative) << i;
    }
}

TEST_F(M3UFileTest, ShortKeyLinesAndTrailingKeys) {
    box.LoadFromFile(DataFile("odd_keys.m3u"));
    // The key lines after the last plain line make no entry.
    ASSERT_EQ(box.EntryCount(), 2);
    EXPECT_EQ(box.Lines(), QStringList({"one.wav", "two.wav"}));

    // "#EXTINF:A" is the artist key with an empty value; the Name key alone
    // gives no file name; inexact flag lines are ignored.
    EXPECT_EQ(box.Entries(0), TM3UData());
    // So is a line holding only "#".
    EXPECT_EQ(box.Entries(1), TM3UData());
}

TEST_F(M3UFileTest, LoadReplacesTheListAndAMissingFileEmptiesIt) {
    box.Add("old.wav", FileOnly("old.wav", ""));
    box.LoadFromFile(DataFile("plain_lines.m3u"));
    EXPECT_EQ(box.EntryCount(), 2);
    EXPECT_EQ(box.Line(0), "a.wav");

    // A missing file is no error when loading; the old entries go and the list ends up empty.
    // Saving differs: it throws when the file cannot be created.
    box.LoadFromFile(PathOf("missing.m3u"));
    EXPECT_EQ(box.EntryCount(), 0);
    EXPECT_TRUE(box.Lines().isEmpty());
}

TEST(M3UFileParse, LineEndsEmptyLinesAndByteOrderMark) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"CR LF", "#EXTINF:Genre=G\r\na.wav\r\nb.wav\r\n"},
        {"LF", "#EXTINF:Genre=G\na.wav\nb.wav\n"},
        {"CR", "#EXTINF:Genre=G\ra.wav\rb.wav"},
        {"empty lines", "\r\n#EXTINF:Genre=G\r\n\r\n\na.wav\r\n\r\nb.wav\r\n\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF#EXTINF:Genre=G\r\na.wav\r\nb.wav"},
    };
    for (const auto& c : cases) {
        QStringList lines;
        TM3UList entries;
        // Keys belong to the next plain line, so a.wav gets the genre and b.wav none. If the
        // byte-order mark stayed, the first line would not begin with '#' and would count as a
        // plain line. The CR case also shows that the last line needs no line end.
        M3UFile::Parse(c.bytes, lines, entries);
        EXPECT_EQ(lines, QStringList({"a.wav", "b.wav"})) << c.name;
        ASSERT_EQ(entries.Count(), 2) << c.name;
        EXPECT_EQ(entries.Items(0)->Genre(), "G") << c.name;
        EXPECT_EQ(entries.Items(1)->Genre(), "") << c.name;
    }
}

} // namespace
