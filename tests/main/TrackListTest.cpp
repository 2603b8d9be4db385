// The track list: rows, names, the playlist beside them, and Clear.

#include "MainWindowFixture.h"
#include "support/Control.h"

#include "playlist/TM3uListBox.h"

#include <QFile>
#include <QTableView>

namespace {

// Opening for writing alone creates the file empty, or empties one that exists, and the destructor
// closes it. The assertion sits in a void function, so a failed open marks the test as failed but
// returns only from here, and the calling test runs on.
void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// The title row counts as row 0, so one track makes two rows. The file name comes from the
// counter.
TEST_F(MainWindowTest, FirstTracksAppendRowsNamesAndPlaylistEntries) {
    window->Controller().SetTrackCounter(1);
    EXPECT_EQ(window->PrepareNextTrackFile(), OutDir() + "/Track001.wav");
    EXPECT_EQ(window->RowCount(), 2);
    EXPECT_EQ(window->Row(), 1);
    EXPECT_EQ(window->Cell(0, 1), "01");
    EXPECT_EQ(window->Cell(1, 1), "Track001.wav");
    ASSERT_EQ(window->Controller().Playlist().EntryCount(), 1);
    // The entry is made from the row being left: the title row.
    EXPECT_EQ(window->Controller().Playlist().Entries(0).FileName(), "Track Name");
    EXPECT_EQ(window->Controller().Playlist().Entries(0).Year(), "2003");

    window->Controller().SetTrackCounter(2);
    EXPECT_EQ(window->PrepareNextTrackFile(), OutDir() + "/Track002.wav");
    EXPECT_EQ(window->Cell(0, 2), "02");
    ASSERT_EQ(window->Controller().Playlist().EntryCount(), 2);
    // The playlist trails the rows by one: the second call leaves row 1, so the second entry
    // carries Track001.wav while Track002.wav has a row but no entry yet.
    EXPECT_EQ(window->Controller().Playlist().Entries(1).FileName(), "Track001.wav");
}

TEST_F(MainWindowTest, CounterAndRowNumbersWidenPastTheirDigits) {
    window->Controller().SetTrackCounter(1000);
    EXPECT_EQ(window->PrepareNextTrackFile(), OutDir() + "/Track1000.wav");
    // A hundred rows are numbered 0 to 99, so row 99 is the last one and the next track is
    // appended as row 100, the first number with three digits. The counter is padded to three
    // digits, 7 giving 007, and 1000 above simply takes four.
    window->Controller().Tracks().SetRowCount(100);
    window->SetRow(99);
    window->Controller().SetTrackCounter(7);
    window->PrepareNextTrackFile();
    EXPECT_EQ(window->Cell(0, 100), "100");
    EXPECT_EQ(window->Cell(1, 100), "Track007.wav");
}

TEST_F(MainWindowTest, AnEarlierSelectedRowIsReusedWithoutNewEntries) {
    for (int i = 1; i <= 5; ++i) {
        window->Controller().SetTrackCounter(i);
        window->PrepareNextTrackFile();
    }
    ASSERT_EQ(window->RowCount(), 6);
    // Row 2 is not the last, so the next track takes over row 3 and its name. No row is appended,
    // and the playlist keeps its five entries.
    window->SetRow(2);
    window->Controller().SetTrackCounter(9);
    window->PrepareNextTrackFile();
    EXPECT_EQ(window->Row(), 3);
    EXPECT_EQ(window->Cell(1, 3), "Track009.wav");
    EXPECT_EQ(window->RowCount(), 6);
    EXPECT_EQ(window->Controller().Playlist().EntryCount(), 5);

    window->SetRow(0); // the title row is selectable
    window->PrepareNextTrackFile();
    EXPECT_EQ(window->Row(), 1);
}

TEST_F(MainWindowTest, ClearAsksThenDeletesTheListedFiles) {
    for (int i = 1; i <= 2; ++i) {
        window->Controller().SetTrackCounter(i);
        Touch(window->PrepareNextTrackFile());
    }
    // This file lies in the same folder but has no row. It must outlive the Clear, which goes by
    // the listed tracks and not by the folder's contents.
    Touch(OutDir() + "/unrelated.wav");

    // The No comes first because both answers start from the same two tracks: rows, files and
    // counter must all be untouched before the Yes removes them.
    platform.answers = {kavoth::mbNo};
    window->miNewClick();
    EXPECT_EQ(platform.messages.last(), "Do you wan't to delete all the files in the Track List?");
    EXPECT_EQ(window->RowCount(), 3);
    EXPECT_TRUE(QFile::exists(OutDir() + "/Track001.wav"));
    EXPECT_EQ(window->Controller().TrackCounter(), 2);

    platform.answers = {kavoth::mbYes};
    window->miNewClick();
    EXPECT_EQ(window->RowCount(), 1);
    EXPECT_EQ(window->Controller().Playlist().EntryCount(), 0);
    EXPECT_EQ(window->Controller().TrackCounter(), 1);
    EXPECT_FALSE(QFile::exists(OutDir() + "/Track001.wav"));
    EXPECT_FALSE(QFile::exists(OutDir() + "/Track002.wav"));
    EXPECT_TRUE(QFile::exists(OutDir() + "/unrelated.wav"));

    // After Clear the next track is 002, in row 1.
    window->Controller().SetTrackCounter(window->Controller().TrackCounter() + 1);
    EXPECT_EQ(window->PrepareNextTrackFile(), OutDir() + "/Track002.wav");
    // The first column numbers the row and not the file, so Track002.wav stands beside 01.
    EXPECT_EQ(window->Cell(0, 1), "01");
}

TEST_F(MainWindowTest, ClearWhileRecordingOrPlayingAsksNothing) {
    RecorderController& controller = window->Controller();
    ASSERT_TRUE(controller.RecordingStarted());
    window->miNewClick();
    // Recording ends before playing begins, so each Clear meets just one of the two states.
    ASSERT_TRUE(controller.RecordingStopped());
    ASSERT_TRUE(controller.PlayStarted());
    window->miNewClick();
    EXPECT_TRUE(platform.messages.isEmpty());
}

TEST_F(MainWindowTest, NextAndPreviousWrapAroundTheTracks) {
    for (int i = 1; i <= 3; ++i) {
        window->Controller().SetTrackCounter(i);
        window->PrepareNextTrackFile();
    }
    // The wrap runs over rows 1 to 3 and passes over the title row: Next from 3 gives 1, and
    // Previous from 1 gives 3. From the title row itself, Previous stays put and Next enters at
    // row 1.
    window->SetRow(3);
    window->sbNextClick();
    EXPECT_EQ(window->Row(), 1);
    window->sbPreviousClick();
    EXPECT_EQ(window->Row(), 3);
    window->SetRow(0);
    window->sbPreviousClick();
    EXPECT_EQ(window->Row(), 0);
    window->sbNextClick();
    EXPECT_EQ(window->Row(), 1);
}

TEST_F(MainWindowTest, TrackCounterSurvivesARestart) {
    window->Controller().SetTrackCounter(41);
    Restart();
    EXPECT_EQ(window->Controller().TrackCounter(), 41);
}
