/*
 * Shows a modal Qt message box for the window's own button flags and translates the pressed button
 * back into one of those flags, so callers never handle Qt's button values.
 */
#include "main/Platform.h"

#include <QMessageBox>

namespace kavoth {

int DesktopPlatform::MessageBox(QWidget* parent, MsgKind kind, const QString& text, int buttons) {
    QMessageBox box(parent);
    box.setWindowTitle("Kavoth Audio Recorder");
    box.setText(text);
    switch (kind) {
    case MsgKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    struct Map {
        int ours;
        QMessageBox::StandardButton qt;
    };
    // Read in both directions: flags to Qt buttons before the box opens, the pressed button to its
    // flag afterwards. A new flag needs a row here to work at all.
    const Map map[] = {{mbOK, QMessageBox::Ok},
                       {mbYes, QMessageBox::Yes},
                       {mbNo, QMessageBox::No},
                       {mbCancel, QMessageBox::Cancel}};
    QMessageBox::StandardButtons qtButtons;
    for (const Map& m : map) {
        if (buttons & m.ours) {
            qtButtons |= m.qt;
        }
    }
    // Flags that match no row would leave the set empty, so the box then gets an OK button.
    box.setStandardButtons(qtButtons ? qtButtons : QMessageBox::Ok);
    const int pressed = box.exec();
    for (const Map& m : map) {
        if (pressed == m.qt) {
            return m.ours;
        }
    }
    return mbCancel;
}

} // namespace kavoth
