#pragma once
// Classes used from the UI thread only start their public members with
// KAVOTH_UI_THREAD(). In builds made for checking (KAVOTH_THREAD_CHECKS: the
// sanitizer builds) such a member run on any other thread stops the program
// at once, naming the member, instead of racing quietly; in other builds the
// check costs nothing. The UI thread is the thread of the application object;
// without one, every thread passes.

#include <QCoreApplication>
#include <QThread>

namespace kavoth {

inline bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace kavoth

#ifdef KAVOTH_THREAD_CHECKS
#define KAVOTH_UI_THREAD()                                                                         \
    do {                                                                                           \
        if (!::kavoth::OnUiThread()) {                                                             \
            qFatal("%s runs off the UI thread", Q_FUNC_INFO);                                      \
        }                                                                                          \
    } while (false)
#else
#define KAVOTH_UI_THREAD()                                                                         \
    do {                                                                                           \
    } while (false)
#endif
