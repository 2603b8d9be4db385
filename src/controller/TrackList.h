#pragma once
// The track list: a title row, then one row per track, each with its number,
// its "Track Name" (the file's name), the time and size it was recorded
// with, the folder its file was written to, and the recording session's id
// of the track when this run recorded it. The current row and the selected
// run of rows are kept here too, so the grid that shows the list and the
// commands that work on it agree on them.
//
// The rows are the model of the window's grid; everything else reads and
// changes them through the members below, never through the model's own
// interface.
//
// Qt Core only. Threads: the UI thread only.

#include "audio/LoudnessMeter.h"
#include "engine/RecordingSession.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class TrackList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NumberColumn, NameColumn, TimeColumn, SizeColumn };
    static constexpr int kColumns = 4;

    explicit TrackList(QObject* parent = nullptr);
    ~TrackList() override;

    int RowCount() const { return static_cast<int>(FRows.size()); }
    // Rows are added empty at the end or removed from the end.
    void SetRowCount(int rows);
    // An empty row before `at` (0..RowCount()); nothing outside.
    void InsertRow(int at);
    // Nothing outside the list.
    void RemoveRow(int row);

    // Empty outside the list.
    QString Cell(int col, int row) const;
    // Nothing outside the list.
    void SetCell(int col, int row, const QString& text);
    // The folder the row's track was written to, cleaned; empty where the
    // row names none.
    QString Folder(int row) const;
    void SetFolder(int row, const QString& folder);
    // The session's id of the row's track; nullopt for the title row and
    // rows whose track this run did not record.
    std::optional<kavoth::engine::TrackId> Track(int row) const;
    void SetTrack(int row, kavoth::engine::TrackId track);
    // The loudness of the row's track as it was measured (when it was
    // written, or cut by an edit); nullptr where nobody measured it. Shown
    // as the row's tool tip.
    const kavoth::audio::TrackLoudness* Loudness(int row) const;
    void SetLoudness(int row, const kavoth::audio::TrackLoudness& loudness);
    // The tool tip of a measured track.
    static QString LoudnessText(const kavoth::audio::TrackLoudness& loudness);

    // The current row: 0 (the title row) when there is none.
    int Row() const;
    // Makes `row` current and selects it alone, in the current column; then
    // announces it through currentRowSet.
    void SetRow(int row);
    // The first and last track row of the selected run; both are the
    // current row when no more than one track row is selected.
    std::pair<int, int> SelectedRun() const;
    // The title row may be current, but not part of a run of tracks: it
    // leaves a selection that holds track rows too.
    void KeepSelectionToTracks();
    // The grid shows and changes the selection through this.
    QItemSelectionModel& Selection() { return FSelection; }

    // The model the grid shows.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The program made `current` the current cell (SetRow).
    void currentRowSet(const QModelIndex& current);

private:
    struct Entry {
        std::array<QString, kColumns> cells;
        QString folder;
        std::optional<kavoth::engine::TrackId> track;
        std::optional<kavoth::audio::TrackLoudness> loudness;
    };
    bool IsRow(int row) const { return row >= 0 && row < RowCount(); }

    std::vector<Entry> FRows;
    QItemSelectionModel FSelection{this};
};
