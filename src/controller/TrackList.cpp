#include "controller/TrackList.h"

#include <QDir>

#include <algorithm>

TrackList::TrackList(QObject* parent) : QAbstractTableModel(parent) {}

TrackList::~TrackList() = default;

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

int TrackList::Row() const {
    return std::max(0, FSelection.currentIndex().row());
}

void TrackList::SetRow(int row) {
    if (!IsRow(row)) {
        return;
    }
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
        first = std::min(first, std::max(range.top(), 1));
        last = std::max(last, std::min(range.bottom(), RowCount() - 1));
    }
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
    if (title && tracks) {
        FSelection.select(QItemSelection(index(0, 0), index(0, kColumns - 1)),
                          QItemSelectionModel::Deselect);
    }
}

int TrackList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int TrackList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TrackList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return QVariant();
    }
    return Cell(index.column(), index.row());
}

Qt::ItemFlags TrackList::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
