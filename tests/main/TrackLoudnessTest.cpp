// The tracks' loudness in the window: each recorded track shows what the
// writer measured as its row's tool tip; an export, once every listed
// track is measured, writes the list's album gain into the track files;
// and the file a join makes is measured and tagged anew.

#include "RecordingWindowFixture.h"
#include "support/Control.h"

#include "audio/LoudnessMeter.h"
#include "audio/TrackTags.h"

#include <QAction>
#include <QFile>
#include <QTableView>
#include <QTest>

#include <vector>

namespace {

using kavoth::audio::TrackLoudness;

// Records two tracks and offers three views of a row to compare: the loudness held by the track
// list, the tool tip in the grid, and the tags in the file on disk.
class TrackLoudnessTest : public RecordingWindowTest {
protected:
    QString Path(int row) const { return window->TrackPath(row); }
    QString ToolTip(int row) const {
        const auto* grid = Control<QTableView>(window.get(), "Grid");
        return grid->model()->index(row, 1).data(Qt::ToolTipRole).toString();
    }
    // The file is read again at each call, so a test sees the tags as they are on disk at that
    // moment, before or after an export.
    kavoth::audio::TrackTags Tags(int row) const {
        return kavoth::audio::ReadTags(QFile::encodeName(Path(row)).toStdString());
    }
    // Two tracks of 40 buffers each, split by Record, then Stop; written.
    void RecordTwoTracks() {
        window->sbRecordClick();
        Feed(40);
        window->sbRecordClick();
        Feed(40, 7);
        window->sbStopClick();
        window->Controller().Recorder().waitUntilWritten();
        // The written files are not enough: the list has no loudness for a row until its
        // measurement arrives, and the pointer is null until then. The wait keeps the event loop
        // running meanwhile, for at most five seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->Controller().Tracks().Loudness(1) != nullptr &&
                       window->Controller().Tracks().Loudness(2) != nullptr;
            },
            5000));
    }
};

TEST_F(TrackLoudnessTest, RecordedTracksShowTheirLoudnessAndAnExportWritesTheAlbumGain) {
    RecordTwoTracks();
    for (const int row : {1, 2}) {
        SCOPED_TRACE(row);
        const TrackLoudness& measured = *window->Controller().Tracks().Loudness(row);
        ASSERT_TRUE(measured.measured());
        EXPECT_EQ(ToolTip(row), TrackList::LoudnessText(measured));
        EXPECT_TRUE(ToolTip(row).contains("LUFS"));
        // What the writer measured is what the file holds.
        const TrackLoudness reread =
            kavoth::audio::MeasureTrackFile(QFile::encodeName(Path(row)).toStdString());
        // The loudness measured from the file may differ a little from the writer's, hence the
        // tolerance. The tag below is compared as exact text, since it is formatted from the
        // writer's own value.
        EXPECT_NEAR(reread.integrated, measured.integrated, 0.05);
        EXPECT_EQ(Tags(row).replayGain.trackGain,
                  kavoth::audio::ReplayGainText(measured.replayGain()));
        EXPECT_TRUE(Tags(row).replayGain.albumGain.empty()) << "no album before the export";
    }
    EXPECT_TRUE(ToolTip(0).isEmpty()) << "the title row";

    // The expected album values are worked out from the two measurements in the list before the
    // export starts, so they don't depend on the tags it writes.
    const kavoth::audio::AlbumLoudness album = kavoth::audio::AlbumLoudnessOf(
        {window->Controller().Tracks().Loudness(1), window->Controller().Tracks().Loudness(2)});
    ASSERT_TRUE(album.measured());
    // The file name must be queued before the command is triggered, as the export asks for it
    // while it runs. The tags are read only after the wait for the edit.
    platform.fileAnswers.push_back(OutDir() + "/album.m3u");
    Control<QAction>(window.get(), "ExporttoM3UList1")->trigger();
    WaitUntilEdited();
    for (const int row : {1, 2}) {
        SCOPED_TRACE(row);
        const kavoth::audio::TrackTags tags = Tags(row);
        // The gain is the distance from the album's loudness to the reference: an album 3 LU
        // louder than the reference gets -3 dB. Both tracks carry the same album value.
        EXPECT_EQ(tags.replayGain.albumGain,
                  kavoth::audio::ReplayGainText(kavoth::audio::kReplayGainReferenceLufs -
                                                album.integrated));
        EXPECT_EQ(tags.replayGain.albumPeak, kavoth::audio::ReplayGainPeakText(album.truePeak));
        EXPECT_FALSE(tags.replayGain.trackGain.empty()) << "the track's own values stay";
    }
    EXPECT_TRUE(QFile::exists(OutDir() + "/album.m3u"));
}

TEST_F(TrackLoudnessTest, AJoinedTrackIsMeasuredAndTaggedAnew) {
    RecordTwoTracks();
    window->SetRow(1);
    platform.answers = {kavoth::mbYes};
    Control<QAction>(window.get(), "miJoinNext")->trigger();
    WaitUntilEdited();
    ASSERT_EQ(window->RowCount(), 2);
    // The pointer is fetched after the join, so it gives the loudness of the joined file and not
    // that of the old first track.
    const TrackLoudness* joined = window->Controller().Tracks().Loudness(1);
    ASSERT_NE(joined, nullptr);
    const TrackLoudness reread =
        kavoth::audio::MeasureTrackFile(QFile::encodeName(Path(1)).toStdString());
    EXPECT_NEAR(joined->integrated, reread.integrated, 0.01);
    // The tag is checked against a fresh measurement of the joined file. A gain left over from the
    // first track alone would pass only if its text happened to be the same.
    EXPECT_EQ(Tags(1).replayGain.trackGain, kavoth::audio::ReplayGainText(reread.replayGain()));
    EXPECT_EQ(ToolTip(1), TrackList::LoudnessText(*joined));
}

} // namespace
