#pragma once
// The track list's grid. A row the program makes current (the next track,
// the row after an edit) is selected alone, whatever keys are held at that
// moment, and a run the user then selects with Shift starts from it.

#include <QTableWidget>

class TTrackGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        // No event: the program moves the current cell.
        if (event == nullptr) {
            return QItemSelectionModel::ClearAndSelect;
        }
        return QTableWidget::selectionCommand(index, event);
    }
};
