// The track list without a window: the current row and a selected run as
// the commands read them, rows keeping their folder and track as others
// come and go, and Clear deleting only what the list recorded into the
// output folder.

#include "controller/TrackList.h"
#include "controller/RecorderController.h"

#include "support/ScriptedSoundSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A title row and `tracks` rows named "01".."nn".
void Fill(TrackList& list, int tracks) {
    // Row 0 is the title row, so track n sits in row n and the list has one row more than tracks.
    list.SetRowCount(1 + tracks);
    for (int row = 1; row <= tracks; ++row) {
        list.SetCell(TrackList::NameColumn, row, QString::asprintf("%.2d", row));
    }
}

// The run is the first and last selected track row, both included; {0, 0} stands for no track
// selected.
struct RunCase {
    const char* what;
    int fromRow, fromColumn, toRow, toColumn; // the selected block
    std::pair<int, int> run;
};

TEST(TrackList, TheSelectedRunLeavesTheTitleRowOut) {
    const std::vector<RunCase> cases = {
        {"one row", 2, 1, 2, 1, {2, 2}},
        {"a block of rows", 1, 0, 3, 3, {1, 3}},
        {"from the title row", 0, 1, 2, 1, {1, 2}},
        {"the title row alone", 0, 1, 0, 3, {0, 0}},
        {"up to the last row", 3, 1, 4, 1, {3, 4}},
    };
    for (const RunCase& c : cases) {
        TrackList list;
        Fill(list, 4);
        // SetRow comes first because it selects its row alone; called after the block's selection,
        // it would replace it.
        list.SetRow(c.fromRow);
        list.Selection().select(
            QItemSelection(list.index(c.fromRow, c.fromColumn), list.index(c.toRow, c.toColumn)),
            QItemSelectionModel::ClearAndSelect);
        // Takes the title row out of a block that also holds tracks: rows 0 to 2 become the run
        // {1, 2}. A selection of the title row alone stays, and gives {0, 0}.
        list.KeepSelectionToTracks();
        EXPECT_EQ(list.SelectedRun(), c.run) << c.what;
        bool title = false;
        for (const QModelIndex& index : list.Selection().selectedIndexes()) {
            title = title || index.row() == 0;
        }
        // The title row may still be selected only where the run is {0, 0}.
        EXPECT_EQ(title, c.run.first == 0) << c.what;
    }
}

TEST(TrackList, ARowSetByTheProgramIsSelectedAloneAndAnnounced) {
    TrackList list;
    Fill(list, 3);
    // Three rows are selected beforehand, so that SetRow has a run to reduce to its one row.
    list.Selection().select(QItemSelection(list.index(1, 0), list.index(3, 3)),
                            QItemSelectionModel::ClearAndSelect);
    std::vector<int> announced;
    QObject::connect(&list, &TrackList::currentRowSet,
                     [&](const QModelIndex& current) { announced.push_back(current.row()); });
    list.SetRow(2);
    EXPECT_EQ(list.Row(), 2);
    EXPECT_EQ(list.SelectedRun(), std::make_pair(2, 2));
    // The rows are 0 to 3, so 7 changes neither the current row nor the selection's signal count:
    // only the 2 is announced.
    list.SetRow(7);
    EXPECT_EQ(list.Row(), 2) << "a row outside the list is no row";
    EXPECT_EQ(announced, std::vector<int>({2}));
}

TEST(TrackList, FolderAndTrackStayWithTheirRow) {
    TrackList list;
    Fill(list, 2);
    // The slash at the end is dropped: the folder reads back as "/music/a".
    list.SetFolder(1, "/music/a/");
    list.SetTrack(1, 11);
    list.SetFolder(2, "/music/b");
    list.SetTrack(2, 12);
    // Pushes "01" to row 2 and "02" to row 3; the new row 1 starts without a track.
    list.InsertRow(1);
    EXPECT_EQ(list.Folder(2), "/music/a");
    EXPECT_EQ(list.Track(2), 11);
    EXPECT_FALSE(list.Track(1).has_value());
    // Removes "01" with its folder and track, so "02" moves from row 3 back to 2 and brings its
    // own along.
    list.RemoveRow(2);
    EXPECT_EQ(list.Cell(TrackList::NameColumn, 2), "02");
    EXPECT_EQ(list.Folder(2), "/music/b");
    EXPECT_EQ(list.Track(2), 12);
    EXPECT_FALSE(list.Track(0).has_value()) << "the title row is no track";
    // Writing to a row past the end is ignored and does not make the list grow; the title, the
    // empty row and "02" remain.
    list.SetCell(TrackList::NameColumn, 9, "x");
    EXPECT_EQ(list.RowCount(), 3);
}

class ControllerTrackList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(output.isValid() && other.isValid());
        controller.SetOutputFolder(output.path());
        // Clear runs only when idle, and a new controller is still starting up.
        controller.StartUpFinished();
    }

    // A row for the file `name` in `folder`, which is made, with an entry.
    void AddTrack(const QString& folder, const QString& name) {
        TrackList& list = controller.Tracks();
        // The row count before growing is the index of the row about to be added.
        const int row = list.RowCount();
        list.SetRowCount(row + 1);
        list.SetCell(TrackList::NameColumn, row, name);
        list.SetFolder(row, folder);
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        controller.Playlist().Add(name, TM3UData());
    }

    QTemporaryDir output;
    QTemporaryDir other;
    // Declared before the controller that is built on it, so it is destroyed after it.
    kavoth::audio::ScriptedSoundSystem sound;
    RecorderController controller{sound};
};

TEST_F(ControllerTrackList, ClearDeletesTheOutputFoldersTracksOnly) {
    AddTrack(output.path(), "Track001.wav");
    AddTrack(other.path(), "Track002.wav");
    // Recorded before the output folder moved on: the list's file is not
    // this one.
    AddTrack(other.path(), "Track003.wav");
    // From here Track001's row names a folder that is no longer the output folder: its file stays,
    // though its row goes with the others.
    controller.SetOutputFolder(other.path());
    controller.SetTrackCounter(3);

    ASSERT_TRUE(controller.ClearTrackList());
    EXPECT_TRUE(QFile::exists(output.filePath("Track001.wav")));
    EXPECT_FALSE(QFile::exists(other.filePath("Track002.wav")));
    EXPECT_FALSE(QFile::exists(other.filePath("Track003.wav")));
    EXPECT_EQ(controller.Tracks().RowCount(), 1);
    EXPECT_EQ(controller.Tracks().Cell(TrackList::NameColumn, 0), "Track Name");
    EXPECT_EQ(controller.Playlist().EntryCount(), 0);
    EXPECT_EQ(controller.TrackCounter(), 1);
}

TEST_F(ControllerTrackList, ClearIsRefusedWhileARecordingOrAnEditRuns) {
    AddTrack(output.path(), "Track001.wav");
    controller.SetTrackCounter(2);
    for (bool (RecorderController::*start)() :
         {&RecorderController::RecordingStarted, &RecorderController::EditStarted}) {
        ASSERT_TRUE((controller.*start)());
        EXPECT_FALSE(controller.ClearTrackList());
        EXPECT_TRUE(QFile::exists(output.filePath("Track001.wav")));
        EXPECT_EQ(controller.Tracks().RowCount(), 2);
        EXPECT_EQ(controller.TrackCounter(), 2);
        // Just one of these two calls fits each round, the other being refused without effect;
        // either way the controller is idle again for the next start.
        controller.RecordingStopped();
        controller.EditFinished();
        ASSERT_EQ(controller.state(), RecorderController::State::Idle);
    }
}

TEST_F(ControllerTrackList, ANameIsTakenByAFileALinkOrAnotherRow) {
    AddTrack(output.path(), "Track001.wav");
    // The link's target does not exist, and QFile::exists follows links, so that check alone would
    // call the name free.
    ASSERT_TRUE(QFile::link(output.filePath("nowhere"), output.filePath("Link.wav")));
    const QString folder = output.path() + "/";
    EXPECT_TRUE(controller.TrackNameTaken(folder, "Link.wav", 0)) << "a dangling link";
    // With the file gone, only the row in the list can still hold the name.
    QFile::remove(output.filePath("Track001.wav"));
    EXPECT_TRUE(controller.TrackNameTaken(folder, "Track001.wav", 0)) << "another row's";
    // The last argument is the row left out of the comparison, so a track may keep its own name;
    // 0, the title row, leaves out no track.
    EXPECT_FALSE(controller.TrackNameTaken(folder, "Track001.wav", 1)) << "its own row's";
    EXPECT_FALSE(controller.TrackNameTaken(other.path(), "Track001.wav", 0));
    EXPECT_EQ(controller.TrackPath(1), output.path() + "/Track001.wav");
    // Such a name would lead out of the row's folder, so the path comes back empty.
    controller.Tracks().SetCell(TrackList::NameColumn, 1, "../x.wav");
    EXPECT_TRUE(controller.TrackPath(1).isEmpty()) << "no plain file name";
}

} // namespace
