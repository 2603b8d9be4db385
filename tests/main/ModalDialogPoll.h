#pragma once
// Acts on a modal dialog of a given class once a command has opened it.

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs `trigger`; when a modal `Dialog` appears, runs `action` on it (which
// must close it). True when the dialog appeared.
template <typename Dialog>
bool WithModal(const std::function<void(Dialog*)>& action, const std::function<void()>& trigger) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            seen = true;
            action(dialog);
        }
    });
    poll.start();
    trigger();
    for (int i = 0; i < 40 && !seen; ++i) {
        QTest::qWait(5);
    }
    poll.stop();
    return seen;
}
