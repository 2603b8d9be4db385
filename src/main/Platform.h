#pragma once
// Everything the main window asks the user or reaches outside for goes
// through this interface, so tests answer it without a person.

#include <QString>

class QWidget;

namespace kavoth {

enum class MsgKind { Information, Warning, Error, Confirmation };

enum MsgButton : int {
    mbOK = 1,
    mbYes = 2,
    mbNo = 4,
    mbCancel = 8,
};

class Platform {
public:
    virtual ~Platform() = default;
    // Shows a modal message box with the given buttons; returns the button
    // pressed (mbCancel when the box was closed without one).
    virtual int MessageBox(QWidget* parent, MsgKind kind, const QString& text, int buttons) = 0;
};

// The real desktop: Qt message boxes.
class DesktopPlatform : public Platform {
public:
    int MessageBox(QWidget* parent, MsgKind kind, const QString& text, int buttons) override;
};

} // namespace kavoth
