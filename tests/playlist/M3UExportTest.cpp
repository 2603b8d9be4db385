// The playlist's paths for export and the encoder hand-off.

#include "playlist/M3UExport.h"
#include "playlist/TM3uListBox.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kavoth::playlist;

TEST(M3UExport, PlaylistPathsFollowTheNamesUntilAnEntryIsMissing) {
    TM3uListBox list;
    TM3UData entry;
    entry.SetFileName("Track Name");
    list.Add("Track Name", entry);
    list.Add("Track001.wav", entry);
    // Each name is joined to the folder with a slash and replaces both the visible line and the
    // entry's file name.
    UpdatePlaylistPaths(list, "/rec", {"a.wav", "b.wav"});
    EXPECT_EQ(list.Lines(), QStringList({"/rec/a.wav", "/rec/b.wav"}));
    EXPECT_EQ(list.Entries(1).FileName(), "/rec/b.wav");
    EXPECT_EQ(list.Entries(1).Name(), "b.wav");

    // Entries 0 and 1 are rewritten before the third name finds no entry, and the exception does
    // not undo them.
    EXPECT_THROW(UpdatePlaylistPaths(list, "/x", {"c.wav", "d.wav", "e.wav"}), std::out_of_range);
    EXPECT_EQ(list.Lines(), QStringList({"/x/c.wav", "/x/d.wav"}));
}
