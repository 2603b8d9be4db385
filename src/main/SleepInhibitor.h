#pragma once
// Keeps the machine from suspending while a recording runs or the timer is
// armed: a machine that sleeps at 22:30 records nothing at 23:00. Uses
// logind's Inhibit on the system bus (what "sleep", mode "block"); where
// there is no logind it does nothing.
//
// Threads: UI thread only.

#include <QObject>
#include <QString>

#include <memory>

namespace kavoth {

class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    // Takes and gives back the inhibitor lock; a replaceable seam for tests.
    class Backend {
    public:
        virtual ~Backend() = default;
        // A handle to the lock (a file descriptor), or -1 when none could
        // be taken.
        virtual int Acquire(const QString& why) = 0;
        virtual void Release(int handle) = 0;
    };

    // The lock of logind on the system bus.
    static std::unique_ptr<Backend> Logind();

    explicit SleepInhibitor(std::unique_ptr<Backend> backend, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    void SetBackend(std::unique_ptr<Backend> backend);

    void SetRecording(bool recording);
    void SetTimerArmed(bool armed);
    // Either reason holds the lock.
    bool Wanted() const { return FRecording || FTimerArmed; }
    // The lock is taken (false where no lock could be had).
    bool Held() const { return FHandle >= 0; }

private:
    void Update();

    std::unique_ptr<Backend> FBackend;
    bool FRecording = false;
    bool FTimerArmed = false;
    int FHandle = -1;
};

} // namespace kavoth
