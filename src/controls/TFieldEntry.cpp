/*
 * Decides on each focus-in whether to select the whole text; the first one uses up the flag set by
 * Shown, whatever its reason.
 */
#include "controls/TFieldEntry.h"

#include <QLineEdit>

void TFieldEntry::FocusIn(QLineEdit& field, Qt::FocusReason reason) {
    const bool opening = FOpening;
    FOpening = false;
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:
        return;
    case Qt::ActiveWindowFocusReason:
        if (!opening) {
            return;
        }
        break;
    default:
        break;
    }
    if (!field.hasSelectedText()) {
        field.selectAll();
    }
}
