/*
 * Checks that the list box keeps two parallel lists, the lines and the playlist entries, in step.
 * Tests give an entry and its line the same file name, so ExpectInStep can compare them by index
 * after additions, edits and removals. Asking for a missing entry throws, while deleting one is
 * ignored.
 */
#include "playlist/TM3uListBox.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TM3UData Named(const QString& fileName) {
    TM3UData entry;
    entry.SetFileName(fileName);
    return entry;
}

// Line i must still belong to entry i: every test names each entry's file
// after its line.
void ExpectInStep(TM3uListBox& box, const QStringList& lines) {
    // The sizes must agree before the loop reads both lists by index.
    ASSERT_EQ(box.Lines(), lines);
    ASSERT_EQ(box.EntryCount(), lines.size());
    for (int i = 0; i < box.EntryCount(); ++i) {
        EXPECT_EQ(box.Entries(i).FileName(), lines.at(i)) << i;
    }
}

TEST(TM3uListBox, AddStoresACopyAndEntriesCanBeChangedInPlace) {
    TM3uListBox box;
    TM3UData entry = Named("b.wav");
    box.Add("b.wav", entry);
    box.Add("a.wav", Named("a.wav"));
    entry.SetFileName("changed.wav");
    ExpectInStep(box, {"b.wav", "a.wav"});

    // Entries gives access to the stored entry itself; the line is changed separately.
    box.Entries(1).SetFileName("/music/a.wav");
    box.SetLine(1, "/music/a.wav");
    ExpectInStep(box, {"b.wav", "/music/a.wav"});
}

TEST(TM3uListBox, EntriesOutsideTheListThrow) {
    TM3uListBox box;
    EXPECT_THROW(box.Entries(0), std::out_of_range);
    box.Add("a.wav", Named("a.wav"));
    EXPECT_THROW(box.Entries(-1), std::out_of_range);
    EXPECT_THROW(box.Entries(1), std::out_of_range);
}

TEST(TM3uListBox, RemoveTakesTheFirstLineEqualIgnoringCase) {
    TM3uListBox box;
    for (const char* name : {"x.wav", "A.wav", "a.wav"}) {
        box.Add(name, Named(name));
    }
    // Matches "A.wav" at index 1 before "a.wav" at index 2, so the latter is left.
    box.Remove("a.WAV");
    ExpectInStep(box, {"x.wav", "a.wav"});

    box.Remove("a"); // no prefix match
    box.Remove("missing.wav");
    ExpectInStep(box, {"x.wav", "a.wav"});
}

TEST(TM3uListBox, DeleteKeepsLinesAndEntriesInStep) {
    TM3uListBox box;
    box.Delete(0); // empty list: nothing happens
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) {
        box.Add(name, Named(name));
    }
    box.Delete(-1);
    box.Delete(3);
    ExpectInStep(box, {"1.wav", "2.wav", "3.wav"});

    box.Delete(1);
    ExpectInStep(box, {"1.wav", "3.wav"});

    box.Clear();
    ExpectInStep(box, {});
}

} // namespace
