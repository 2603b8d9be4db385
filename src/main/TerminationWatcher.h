#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a service manager,
// a closed terminal) into a normal close of the main window on the UI thread,
// so settings are saved and a running recording is completed.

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

private:
    void Drain();

    std::function<void()> FOnTerminate;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

} // namespace kavoth
