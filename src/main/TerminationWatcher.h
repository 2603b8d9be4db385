#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a service manager,
// a closed terminal) into a normal close of the main window on the UI thread,
// so settings are saved and a running recording is completed.
//
// Made before anything can block (the first-run questions are asked while
// the main window is being built): a signal that arrives while a modal
// dialog runs closes the dialog, and the request stays known, so that start-up
// asks nothing further and the program closes as soon as it can.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kavoth {

class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TerminationWatcher() override;

    // A termination signal has arrived since the program started.
    static bool Requested();

private:
    void Drain();

    std::function<void()> FOnTerminate;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

} // namespace kavoth
