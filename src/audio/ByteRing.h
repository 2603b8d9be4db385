#pragma once
// A lock-free byte queue for exactly one producer thread and one consumer
// thread: the capture stream's thread writes, the UI thread reads. Neither
// side allocates or locks, so the device side stays real-time safe.
//
// Threads: write() and freeSpace() on the producer thread only; read(),
// available() on the consumer thread only; allocate() and clear() only while
// no producer runs.
//
// Memory ordering: each side owns one counter and is its only writer. The
// producer copies the bytes in, then stores `written_` with release; the
// consumer loads `written_` with acquire before it copies them out, so the
// bytes it reads are complete. In turn the consumer stores `read_` with
// release only after its copy, and the producer loads `read_` with acquire
// before it reuses that space, so it never overwrites bytes still being
// read. A side's loads of its own counter may be relaxed. The counters are
// 64-bit running totals: they do not wrap in the life of a recording, and
// their difference is the fill even across the storage's end.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavoth::audio {

class ByteRing {
public:
    ByteRing() = default;
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    // Holds at least `minBytes` (rounded up to a power of two) and empties
    // the ring. Keeps the storage when it is already that large.
    void allocate(std::size_t minBytes);
    std::size_t capacity() const { return mask_ + (storage_ ? 1 : 0); }

    // Copies as much of `data` as fits; returns the bytes taken.
    std::size_t write(const void* data, std::size_t bytes);
    std::size_t freeSpace() const;

    // Copies exactly `bytes` out when that many are queued; else copies
    // nothing and returns false.
    bool read(void* out, std::size_t bytes);
    std::size_t available() const;

    void clear();

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t mask_ = 0;
    // Running totals, never wrapped by hand: their difference is the fill.
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};

} // namespace kavoth::audio
