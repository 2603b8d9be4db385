// The track list as edits change it: rows for the parts of a split, rows
// that go with a join, their numbers and the lengths the rows show.

#include "controller/RecorderController.h"

#include "audio/PlaybackFeed.h"
#include "base/UiThread.h"
#include "engine/RecordingCounters.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

// Reads the length from the track's file and puts it in the time and size cells. The probe comes
// before the first SetCell, so a file that cannot be read changes neither.
void RecorderController::MeasureTrack(int row) {
    KAVOTH_UI_THREAD();
    const QString path = TrackPath(row);
    try {
        const auto info = kavoth::audio::PlaybackFeed::probe(QFile::encodeName(path).toStdString());
        const auto& format = info.format;
        const std::int32_t bytesPerSecond = format.sampleRate * format.bytesPerFrame();
        // Multiplying first keeps the part of a second: 66150 frames at 44100 give 1500 ms. A rate
        // of zero gives 0 instead of a division by zero.
        const std::int64_t ms = format.sampleRate > 0 ? info.frames * 1000 / format.sampleRate : 0;
        const auto counters = kavoth::engine::FormatRecordingCounters(ms, bytesPerSecond);
        FTracks.SetCell(TrackList::TimeColumn, row, QString::fromStdString(counters.timeText));
        // A compressed track shows the size of its file.
        FTracks.SetCell(TrackList::SizeColumn, row,
                        kavoth::audio::TrackFileTypeOf(path.toStdString()) ==
                                kavoth::audio::TrackFileType::Flac
                            ? QString::number(QFileInfo(path).size() / 1024)
                            : QString::fromStdString(counters.sizeText));
    } catch (const std::exception&) {
        // The cells keep what they showed.
    }
}

void RecorderController::RenumberRows() {
    KAVOTH_UI_THREAD();
    // Row 0 holds the titles, so numbers start at 01.
    for (int row = 1; row < FTracks.RowCount(); ++row) {
        FTracks.SetCell(TrackList::NumberColumn, row, QString::asprintf("%.2d", row));
    }
}

QString RecorderController::NextPartName(kavoth::audio::TrackFileType type) {
    KAVOTH_UI_THREAD();
    // The counter moves on before the name is built: after 7 the part is named from "008".
    SetTrackCounter(TrackCounter() + 1);
    const QString name =
        TrackFileName(FSetup->NameFor(QString::asprintf("%.3d", TrackCounter())), type);
    StoreTrackCounter();
    FSetup->NameSettled();
    return name;
}

void RecorderController::InsertPartRows(int row, const QStringList& names) {
    KAVOTH_UI_THREAD();
    for (int i = 0; i < names.size(); ++i) {
        // With row 3 and two names, the parts take rows 4 and 5 and playlist entries 3 and 4, as
        // the playlist has no title row.
        const int at = row + 1 + i;
        FTracks.InsertRow(at);
        FTracks.SetCell(TrackList::NameColumn, at, names[i]);
        FTracks.SetFolder(at, TrackFolder(row));
        MeasureTrack(at);
        if (FPlaylist.EntryCount() >= at - 1) {
            FPlaylist.Insert(at - 1, names[i], FSetup->EntryFor(names[i]));
        }
    }
    // The split row keeps its name, but its time and size are read again.
    MeasureTrack(row);
    RenumberRows();
}

// The rows below keep their old numbers until RenumberRows runs.
void RecorderController::RemoveTrackRow(int row) {
    KAVOTH_UI_THREAD();
    FTracks.RemoveRow(row);
    if (FPlaylist.EntryCount() > row - 1) {
        FPlaylist.Delete(row - 1);
    }
}
