#include "audio/CaptureQueue.h"

#include "base/UiThread.h"

#include "audio/WaveFormat.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kavoth::audio {

CaptureQueue::CaptureQueue() : consumerThread_(std::this_thread::get_id()) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        throw WaveError(std::string("Cannot create the capture wake-up: ") + std::strerror(errno));
    }
}

CaptureQueue::~CaptureQueue() {
    ::close(wakeFd_);
}

void CaptureQueue::acknowledgeWake() {
    KAVOTH_UI_THREAD();
    std::uint64_t count = 0;
    // Nonblocking: nothing to read just means nobody woke us.
    [[maybe_unused]] const auto got = ::read(wakeFd_, &count, sizeof count);
    wakePending_.store(false);
}

void CaptureQueue::open(std::size_t bytes) {
    KAVOTH_UI_THREAD();
    ring_.allocate(bytes);
    gone_.store(false);
    closing_.store(false);
}

void CaptureQueue::beginShutdown() {
    closing_.store(true);
    std::lock_guard lock(roomMutex_);
    room_.notify_all();
}

void CaptureQueue::clear() {
    KAVOTH_UI_THREAD();
    ring_.clear();
}

bool CaptureQueue::read(void* out, std::size_t bytes) {
    KAVOTH_UI_THREAD();
    if (!ring_.read(out, bytes)) {
        return false;
    }
    if (producerWaiting_.load()) {
        std::lock_guard lock(roomMutex_);
        room_.notify_one();
    }
    return true;
}

void CaptureQueue::wake() {
    if (!wakePending_.exchange(true)) {
        const std::uint64_t one = 1;
        // Can only fail when the counter is about to overflow, and then the
        // UI thread has a wake-up pending anyway.
        [[maybe_unused]] const auto put = ::write(wakeFd_, &one, sizeof one);
    }
}

bool CaptureQueue::deliver(const void* data, std::size_t bytes) {
    if (closing_.load()) {
        return false;
    }
    delivered_.fetch_add(bytes, std::memory_order_relaxed);
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        const std::size_t taken = ring_.write(p, bytes);
        p += taken;
        bytes -= taken;
        if (taken > 0) {
            wake();
        }
        if (bytes == 0) {
            break;
        }
        if (std::this_thread::get_id() == consumerThread_) {
            // Only for the scripted test device, which delivers on the UI
            // thread: waiting here would wait for ourselves, so the rest is
            // lost. A real capture stream never takes this branch.
            lost_.fetch_add(1);
            wake();
            return true;
        }
        // Slow path only: the UI thread is behind by the whole ring.
        producerWaiting_.store(true);
        {
            std::unique_lock lock(roomMutex_);
            room_.wait_for(lock, std::chrono::milliseconds(5),
                           [this] { return closing_.load() || ring_.freeSpace() > 0; });
        }
        producerWaiting_.store(false);
        if (closing_.load()) {
            return false;
        }
    }
    return true;
}

void CaptureQueue::inputOverflowed() {
    lost_.fetch_add(1);
    wake();
}

void CaptureQueue::deviceLost() {
    gone_.store(true);
    wake();
}

} // namespace kavoth::audio
