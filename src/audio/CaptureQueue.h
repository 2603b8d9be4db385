#pragma once
// Where the capture stream puts its sound: a byte ring between the stream's
// thread and the UI thread, plus a wake-up that tells the UI thread there is
// something to take.
//
// Threads: deliver() and inputOverflowed() on the capture stream's thread
// (or, for a scripted test device, on the UI thread); everything else on the
// thread that created the queue (the UI thread). open() and clear() only
// while no capture stream runs.
//
// The device side never allocates, never takes a lock on its normal path
// and never touches a file: it copies into the ring and, at most once until
// the UI thread has looked, writes to an eventfd that a QSocketNotifier
// watches. Only when the ring is full does it wait, on a condition variable,
// for the UI thread to make room: a device that is not paced in real time
// then loses nothing, and a paced device reports its own overflow.

#include "audio/ByteRing.h"
#include "audio/SoundSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kavoth::audio {

class CaptureQueue : public CaptureSink {
public:
    CaptureQueue();
    ~CaptureQueue() override;
    CaptureQueue(const CaptureQueue&) = delete;
    CaptureQueue& operator=(const CaptureQueue&) = delete;

    // Readable whenever the UI thread should look at the queue.
    int wakeFd() const { return wakeFd_; }
    // Called by the UI thread before it looks, so that later deliveries wake
    // it again.
    void acknowledgeWake();

    // Empties the queue and makes it hold at least `bytes`; deliveries are
    // accepted again.
    void open(std::size_t bytes);
    // Makes deliver() return false and releases a producer waiting for room,
    // so that stopping the stream cannot deadlock.
    void beginShutdown();
    void clear();

    std::size_t capacity() const { return ring_.capacity(); }
    std::size_t available() const { return ring_.available(); }
    bool read(void* out, std::size_t bytes);

    // Overflows so far: the device's own, and deliveries from the UI thread
    // that found the queue full (that thread cannot wait for itself).
    std::uint64_t lostCount() const { return lost_.load(std::memory_order_relaxed); }
    // Bytes offered by the device so far; a standstill means a stalled device.
    std::uint64_t deliveredBytes() const { return delivered_.load(std::memory_order_relaxed); }

    // The device went away (deviceLost()) since the last open(); what it
    // delivered before stays to be read.
    bool deviceGone() const { return gone_.load(); }

    bool deliver(const void* data, std::size_t bytes) override;
    void inputOverflowed() override;
    void deviceLost() override;

private:
    void wake();

    ByteRing ring_;
    int wakeFd_ = -1;
    // The UI thread. Only the scripted test device delivers from it.
    std::thread::id consumerThread_;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> closing_{true};
    std::atomic<bool> gone_{false};
    std::atomic<bool> producerWaiting_{false};
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<std::uint64_t> delivered_{0};
    std::mutex roomMutex_;
    std::condition_variable room_;
};

} // namespace kavoth::audio
