#pragma once
// The track list's grid: a view of the controller's track list, its current
// row and its selection. A row the program makes current (the next track,
// the row after an edit) is selected alone, whatever keys are held at that
// moment, and a run the user then selects with Shift starts from it.

#include "controller/TrackList.h"

#include <QTableView>

class TTrackGrid : public QTableView {
public:
    TTrackGrid(TrackList& tracks, QWidget* parent) : QTableView(parent) {
        setModel(&tracks);
        setSelectionModel(&tracks.Selection());
        // Through the view, so that it anchors a Shift selection there.
        connect(&tracks, &TrackList::currentRowSet, this,
                [this](const QModelIndex& current) { setCurrentIndex(current); });
    }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        // No event: the program moves the current cell.
        if (event == nullptr) {
            return QItemSelectionModel::ClearAndSelect;
        }
        return QTableView::selectionCommand(index, event);
    }
};
