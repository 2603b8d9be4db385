/*
 * Tells FEntry about showing and focus, each time after QLineEdit has handled the event.
 */
#include "controls/TKVEdit.h"

#include <QFocusEvent>
#include <QShowEvent>

void TKVEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    FEntry.Shown();
}

void TKVEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    FEntry.FocusIn(*this, event->reason());
}
