/*
 * Checks path helpers, a playlist entry and the list that owns such entries. An entry holds a full
 * file name, and its name is worked out from that. Clone, AssignTags and AssignFrom differ in how
 * much they copy, which the tests show with a source whose flags are both true. The list takes its
 * entries by unique_ptr and accepts null slots.
 */
#include "playlist/TM3UData.h"
#include "playlist/TFileInfo.h"
#include "playlist/TM3UList.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Both flags are true and the texts are filled, so against an empty target a field that a copy
// misses shows up.
TM3UData FullEntry() {
    return TM3UData("Artist", "Album", "/music", "", true, "1999", "PCM", "none", "Rock",
                    "/music/a.wav", true);
}

// Only '/' separates folders: "C:file.wav" stays whole, and a path ending in '/' has an empty
// name.
TEST(TFileInfo, ExtractName) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/music/Track 01.wav", "Track 01.wav"},
        {"Track 01.wav", "Track 01.wav"},
        {"/music/", ""},
        {"", ""},
        {"C:file.wav", "C:file.wav"},
        {"/a.wav", "a.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TFileInfo::ExtractName(c.path), QString(c.name)) << c.path;
    }
}

// Only the run of slashes at the end goes, so "///" becomes empty and "/a//b" keeps its inner
// pair.
TEST(TFileInfo, RemoveTrailingSlashesRemovesAllOfThem) {
    const struct {
        const char* path;
        const char* cleaned;
    } cases[] = {
        {"/music//", "/music"}, {"///", ""},        {"/music", "/music"}, {"", ""},
        {"/a/b/", "/a/b"},      {"/a//b", "/a//b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TFileInfo::RemoveTrailingSlashes(c.path), QString(c.cleaned)) << c.path;
    }
}

TEST(TM3UData, NewEntryIsEmpty) {
    const TM3UData entry;
    EXPECT_TRUE(entry.Artist().isEmpty());
    EXPECT_TRUE(entry.FileName().isEmpty());
    EXPECT_TRUE(entry.Year().isEmpty());
    EXPECT_FALSE(entry.Played());
    EXPECT_FALSE(entry.RelativePath());
}

TEST(TM3UData, NameIsTheFilePartOfFileName) {
    TM3UData entry;
    entry.SetFileName("/music/Track 01.wav");
    EXPECT_EQ(entry.Name(), "Track 01.wav");
    entry.SetFileName("/music/");
    EXPECT_EQ(entry.Name(), "");
}

TEST(TM3UData, WritingNameDropsTheFolderOfFileName) {
    TM3UData entry;
    entry.SetFileName("/music/b.wav");
    // The new name replaces the whole file name, after losing its own folder: neither /music nor
    // /x is left.
    entry.SetName("/x/a.wav");
    EXPECT_EQ(entry.FileName(), "a.wav");
}

TEST(TM3UData, ConstructorTakesFileNameNotName) {
    // The fourth argument is dropped; with no file name the entry has no name either.
    const TM3UData noFile("", "", "", "x.wav", false, "", "", "", "", "", false);
    EXPECT_EQ(noFile.FileName(), "");
    EXPECT_EQ(noFile.Name(), "");

    const TM3UData e("Ar", "Al", "/p", "ignored.wav", true, "2001", "Fo", "En", "Ge", "/p/f.wav",
                     true);
    EXPECT_EQ(e.Artist(), "Ar");
    EXPECT_EQ(e.Album(), "Al");
    EXPECT_EQ(e.Path(), "/p");
    EXPECT_EQ(e.FileName(), "/p/f.wav");
    EXPECT_EQ(e.Name(), "f.wav");
    EXPECT_TRUE(e.Played());
    EXPECT_EQ(e.Year(), "2001");
    EXPECT_EQ(e.Format(), "Fo");
    EXPECT_EQ(e.Encoder(), "En");
    EXPECT_EQ(e.Genre(), "Ge");
    EXPECT_TRUE(e.RelativePath());
}

TEST(TM3UData, CloneCopiesEveryFieldIncludingBothFlags) {
    const TM3UData source = FullEntry();
    const auto copy = source.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy, source);
    EXPECT_TRUE(copy->Played());
    EXPECT_TRUE(copy->RelativePath());
}

TEST(TM3UData, AssignTagsKeepsFileNameAndPlayed) {
    TM3UData target("", "", "", "", false, "", "", "", "", "/old/t.wav", false);
    // The source has been played and the target has not, so a copied flag would show.
    target.AssignTags(FullEntry());

    EXPECT_EQ(target.FileName(), "/old/t.wav");
    EXPECT_FALSE(target.Played());
    EXPECT_EQ(target.Artist(), "Artist");
    EXPECT_EQ(target.Album(), "Album");
    EXPECT_EQ(target.Path(), "/music");
    EXPECT_EQ(target.Year(), "1999");
    EXPECT_EQ(target.Format(), "PCM");
    EXPECT_EQ(target.Encoder(), "none");
    EXPECT_EQ(target.Genre(), "Rock");
    EXPECT_TRUE(target.RelativePath());
}

TEST(TM3UData, AssignFromCopiesFileNameButNeverPlayed) {
    TM3UData target("", "", "", "", false, "", "", "", "", "/old/t.wav", false);
    target.AssignFrom(FullEntry(), false);
    EXPECT_EQ(target.FileName(), "/music/a.wav");
    EXPECT_FALSE(target.Played());

    // The other direction: an unplayed source does not clear the flag.
    TM3UData played;
    played.SetPlayed(true);
    played.AssignFrom(TM3UData(), false);
    EXPECT_TRUE(played.Played());
}

TEST(TM3UList, OwnsEntriesAndChecksIndexes) {
    TM3UList list;
    list.Add(std::make_unique<TM3UData>(FullEntry()));
    // A null slot counts as an entry, so Count is 3 and index 3 is the first one outside.
    list.Add(nullptr);
    list.Add(std::make_unique<TM3UData>());
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1), nullptr);

    for (int outside : {-1, 3}) {
        EXPECT_THROW(list.Items(outside), std::out_of_range) << outside;
        EXPECT_THROW(list.Delete(outside), std::out_of_range) << outside;
    }

    list.Delete(0); // closes the gap
    ASSERT_EQ(list.Count(), 2);
    // The null slot moved from index 1 to 0 and the empty entry from 2 to 1.
    EXPECT_EQ(list.Items(0), nullptr);
    ASSERT_NE(list.Items(1), nullptr);
    EXPECT_EQ(*list.Items(1), TM3UData());

    list.Delete(0); // an empty slot
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
