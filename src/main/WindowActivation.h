#pragma once
// Brings the main window to the user when a later start hands over to this
// copy: restored if minimised (keeping it maximised if it was), raised and
// made active. While a modal dialog runs (a question, the options) the
// dialog is raised and made active in front of its window and stays open,
// its answer still the user's to give.
//
// UI thread only.

#include <QString>

class QWidget;

namespace kavoth {

class WindowActivation {
public:
    WindowActivation() = delete;

    // `activationToken` is the token the desktop gave the start that asked
    // (XDG_ACTIVATION_TOKEN): a Wayland compositor gives the focus to a
    // window of another process only with it. Empty when there is none.
    static void Raise(QWidget* window, const QString& activationToken);
};

} // namespace kavoth
