#pragma once
// How a one-line field takes the focus, as on the desktop the dialogs come
// from: entered from the keyboard (Tab, a shortcut, the program moving the
// focus there) or by the opening of its window, it selects its whole text,
// so that what the user types replaces what it held. A click places the
// caret instead, and coming back to a window that was only covered leaves
// the field as it was. Text a dialog selected before (a file name without
// its extension) stays the selection.
//
// The fields hold one each and report their show and focus-in events to it.
// UI thread only.

#include <Qt>

class QLineEdit;

class TFieldEntry {
public:
    // The field's window opens (or the field appears in it).
    void Shown() { FOpening = true; }
    // After the field's own focus-in handling.
    void FocusIn(QLineEdit& field, Qt::FocusReason reason);

private:
    bool FOpening = false;
};
