/*
 * Holds the track table as a Qt model: row 0 is the title row, tracks start at row 1, and each
 * entry keeps its cell texts, folder, track id and loudness together. Changes to the number of
 * rows run between Qt's begin and end calls, and changed cells or loudness are announced with
 * dataChanged, so attached views follow. Views read back through data, which takes text from Cell
 * and tooltips from Loudness. The current row is not stored separately but comes from the
 * selection model's current index.
 */
#include "controller/TrackList.h"

#include <QDir>

#include <algorithm>
#include <cmath>

TrackList::TrackList(QObject* parent) : QAbstractTableModel(parent) {}

TrackList::~TrackList() = default;

// Rows are added or dropped at the end only, and a negative count empties the table. Qt wants the
// first and last row inclusive: growing from 3 to 5 announces rows 3 to 4.
void TrackList::SetRowCount(int rows) {
    rows = std::max(0, rows);
    if (rows > RowCount()) {
        beginInsertRows(QModelIndex(), RowCount(), rows - 1);
        FRows.resize(static_cast<std::size_t>(rows));
        endInsertRows();
    } else if (rows < RowCount()) {
        beginRemoveRows(QModelIndex(), rows, RowCount() - 1);
        FRows.resize(static_cast<std::size_t>(rows));
        endRemoveRows();
    }
}

void TrackList::InsertRow(int at) {
    // A position equal to the row count is allowed and appends.
    if (at < 0 || at > RowCount()) {
        return;
    }
    beginInsertRows(QModelIndex(), at, at);
    FRows.insert(FRows.begin() + at, Entry{});
    endInsertRows();
}

void TrackList::RemoveRow(int row) {
    if (!IsRow(row)) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
}

QString TrackList::Cell(int col, int row) const {
    if (!IsRow(row) || col < 0 || col >= kColumns) {
        return QString();
    }
    return FRows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
}

void TrackList::SetCell(int col, int row, const QString& text) {
    if (!IsRow(row) || col < 0 || col >= kColumns) {
        return;
    }
    QString& cell = FRows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
    // Unchanged text sends no signal, so a counter tick that repeats its text causes no repaint.
    if (cell == text) {
        return;
    }
    cell = text;
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

QString TrackList::Folder(int row) const {
    return IsRow(row) ? FRows[static_cast<std::size_t>(row)].folder : QString();
}

void TrackList::SetFolder(int row, const QString& folder) {
    if (IsRow(row)) {
        FRows[static_cast<std::size_t>(row)].folder = QDir::cleanPath(folder);
    }
}

// The title row has no track, so asking for the one before row 1 gives nothing.
std::optional<kavoth::engine::TrackId> TrackList::Track(int row) const {
    if (row < 1 || !IsRow(row)) {
        return std::nullopt;
    }
    return FRows[static_cast<std::size_t>(row)].track;
}

void TrackList::SetTrack(int row, kavoth::engine::TrackId track) {
    if (IsRow(row)) {
        FRows[static_cast<std::size_t>(row)].track = track;
    }
}

// The pointer leads into FRows: use it at once, since adding or removing rows can leave it
// dangling.
const kavoth::audio::TrackLoudness* TrackList::Loudness(int row) const {
    if (row < 1 || !IsRow(row)) {
        return nullptr;
    }
    const auto& loudness = FRows[static_cast<std::size_t>(row)].loudness;
    return loudness ? &*loudness : nullptr;
}

void TrackList::SetLoudness(int row, const kavoth::audio::TrackLoudness& loudness) {
    if (row < 1 || !IsRow(row)) {
        return;
    }
    FRows[static_cast<std::size_t>(row)].loudness = loudness;
    // Loudness shows only in the tooltip, which is the same across the whole row.
    emit dataChanged(index(row, 0), index(row, kColumns - 1), {Qt::ToolTipRole});
}

QString TrackList::LoudnessText(const kavoth::audio::TrackLoudness& loudness) {
    if (!loudness.measured()) {
        return "Too quiet or too short to measure its loudness";
    }
    // A peak of 0.5 gives about -6.0 dB. Zero has no logarithm, so it becomes minus infinity and
    // is shown as "-inf".
    const double peakDb = loudness.truePeak > 0 ? 20.0 * std::log10(loudness.truePeak) : -HUGE_VAL;
    return QString("Loudness %1 LUFS, range %2 LU, true peak %3 dBTP; ReplayGain %4")
        .arg(loudness.integrated, 0, 'f', 1)
        .arg(loudness.range, 0, 'f', 1)
        .arg(std::isfinite(peakDb) ? QString::number(peakDb, 'f', 1) : QString("-inf"))
        .arg(QString::fromStdString(kavoth::audio::ReplayGainText(loudness.replayGain())));
}

int TrackList::Row() const {
    // Without a current index Qt reports row -1, which becomes 0, the title row.
    return std::max(0, FSelection.currentIndex().row());
}

void TrackList::SetRow(int row) {
    if (!IsRow(row)) {
        return;
    }
    // The current column is kept when the row moves; with none yet, column 0 is used.
    const int column = std::max(0, FSelection.currentIndex().column());
    const QModelIndex current = index(row, column);
    FSelection.setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    emit currentRowSet(current);
}

std::pair<int, int> TrackList::SelectedRun() const {
    // The selection is one block of cells; the title row is never a track.
    int first = RowCount();
    int last = 0;
    for (const QItemSelectionRange& range : FSelection.selection()) {
        // Clamping leaves the title row out: a selection of rows 0 to 3 gives the run 1 to 3.
        first = std::min(first, std::max(range.top(), 1));
        last = std::max(last, std::min(range.bottom(), RowCount() - 1));
    }
    // A single row or an empty selection does not count as a run, so the current row is returned
    // as both ends.
    if (last > first) {
        return {first, last};
    }
    return {Row(), Row()};
}

void TrackList::KeepSelectionToTracks() {
    bool title = false;
    bool tracks = false;
    for (const QItemSelectionRange& range : FSelection.selection()) {
        title = title || range.top() == 0;
        tracks = tracks || range.bottom() > 0;
    }
    // A title row selected alone stays selected; it is dropped only when track rows are selected
    // with it.
    if (title && tracks) {
        FSelection.select(QItemSelection(index(0, 0), index(0, kColumns - 1)),
                          QItemSelectionModel::Deselect);
    }
}

int TrackList::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invalid root index has rows, and cells have no children.
    return parent.isValid() ? 0 : RowCount();
}

int TrackList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TrackList::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return QVariant();
    }
    if (role == Qt::ToolTipRole) {
        const kavoth::audio::TrackLoudness* loudness = Loudness(index.row());
        return loudness ? QVariant(LoudnessText(*loudness)) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return QVariant();
    }
    return Cell(index.column(), index.row());
}

Qt::ItemFlags TrackList::flags(const QModelIndex& index) const {
    // Without the editable flag, views open no editor on a cell.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
