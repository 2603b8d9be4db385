#pragma once
// One recorder per settings folder. Each copy keeps the track counter and the
// settings in memory and stores them at close, so a second copy on the same
// settings hands out names the first has used and, closed last, stores a
// stale counter that makes the next start record over a track. The first copy
// holds an exclusive lock beside the settings for its whole life; a later
// start finds it held and hands over to the running copy instead of opening a
// window.
//
// The lock is flock(2) on `recorder.lock` in the settings folder: the kernel
// releases it when its holder ends however it ends (a crash, SIGKILL, a
// power cut leaves only the file). The holder writes its process id into the
// file, so a later start can tell which process to ask.
//
// Needs no application object; any thread, one object per start.

#include <QString>

#include <cstdint>

namespace kavoth {

class InstanceLock {
public:
    enum class State {
        Taken,         // this object holds the lock
        HeldByAnother, // a running copy holds it
        Failed,        // the lock could not be tried: see Error()
    };

    // `recorder.lock` beside the user's settings file, read from
    // $XDG_CONFIG_HOME as the settings are.
    static QString UserPath();

    // Tries the lock at `path` without waiting. A missing folder is created
    // (mode 0700, as the settings folder is); a symbolic link at `path` is
    // not followed and fails the lock.
    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State GetState() const { return FState; }
    // For Failed: why, worded to follow "the settings folder could not be
    // locked: ".
    QString Error() const { return FError; }
    // For HeldByAnother: the process id the holder wrote, or 0 when the file
    // holds none (yet).
    std::int64_t Holder() const { return FHolder; }

private:
    State FState = State::Failed;
    QString FError;
    std::int64_t FHolder = 0;
    int FFd = -1;
};

} // namespace kavoth
