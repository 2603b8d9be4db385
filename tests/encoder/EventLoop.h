#pragma once
// Drives the event loop until a condition holds, with a bound, instead of
// sleeping.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <thread>

namespace kavoth::encoder::test {

inline bool waitUntil(const std::function<bool()>& condition, int boundMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > boundMs) {
            return false;
        }
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    return true;
}

} // namespace kavoth::encoder::test
