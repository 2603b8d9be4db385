#include "main/WindowActivation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace kavoth {

void WindowActivation::Raise(QWidget* window, const QString& activationToken) {
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    // A modal dialog blocks its window: it is what the user must see first.
    QWidget* target = window;
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
        modal->raise();
        target = modal;
    }
    // The toolkit's Wayland client reads the token from the environment when
    // it asks for the focus, and clears it. Only there: changing the
    // environment races with the sound libraries' reads of it.
    const bool handToken =
        !activationToken.isEmpty() && QGuiApplication::platformName().startsWith("wayland");
    if (handToken) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    target->activateWindow();
    if (handToken) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
}

} // namespace kavoth
