#pragma once
// Acts on a modal dialog once a command has opened it.

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs `trigger`; while it waits for the window to be modal, offers each
// active modal window to `act`, which closes it and answers true when it is
// the one wanted. True when one was acted on within `boundMs`.
inline bool PollModal(const std::function<bool(QWidget*)>& act,
                      const std::function<void()>& trigger, int boundMs) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && act(modal)) {
            poll.stop();
            seen = true;
        }
    });
    poll.start();
    trigger();
    for (int waited = 0; waited < boundMs && !seen; waited += 5) {
        QTest::qWait(5);
    }
    poll.stop();
    return seen;
}

// A modal dialog of class `Dialog`.
template <typename Dialog>
bool WithModal(const std::function<void(Dialog*)>& action, const std::function<void()>& trigger) {
    return PollModal(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<Dialog*>(modal);
            if (dialog) {
                action(dialog);
            }
            return dialog != nullptr;
        },
        trigger, 200);
}

// The modal dialog `dialog`.
inline bool WithModal(QWidget* dialog, const std::function<void()>& action,
                      const std::function<void()>& trigger) {
    return PollModal(
        [&](QWidget* modal) {
            if (modal != dialog) {
                return false;
            }
            action();
            return true;
        },
        trigger, 2000);
}
