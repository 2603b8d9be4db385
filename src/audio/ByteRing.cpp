/*
 * Maps two ever-growing byte totals onto a power-of-two buffer: write() and read() mask their own
 * total to find where to start, copy in at most two pieces and then store the raised total for the
 * other side. Until allocate() has run, capacity and fill are both zero, so writes take nothing
 * and only empty reads succeed.
 */
#include "audio/ByteRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kavoth::audio {

void ByteRing::allocate(std::size_t minBytes) {
    // The mask needs a power of two: 100 becomes 128, and 0 becomes 2.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(minBytes, 2));
    if (!storage_ || capacity() < size) {
        storage_ = std::make_unique<std::uint8_t[]>(size);
        mask_ = size - 1;
    }
    clear();
}

void ByteRing::clear() {
    written_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
}

std::size_t ByteRing::freeSpace() const {
    if (!storage_) {
        return 0;
    }
    const auto w = written_.load(std::memory_order_relaxed);
    const auto r = read_.load(std::memory_order_acquire);
    return capacity() - static_cast<std::size_t>(w - r);
}

std::size_t ByteRing::available() const {
    const auto w = written_.load(std::memory_order_acquire);
    const auto r = read_.load(std::memory_order_relaxed);
    return static_cast<std::size_t>(w - r);
}

std::size_t ByteRing::write(const void* data, std::size_t bytes) {
    const std::size_t n = std::min(bytes, freeSpace());
    if (n == 0) {
        return 0;
    }
    const auto w = written_.load(std::memory_order_relaxed);
    const std::size_t start = static_cast<std::size_t>(w) & mask_;
    // With capacity 8, w at 14 and n at 5, start is 6: two bytes go to the end and three to the
    // front. Without a wrap the second copy has length zero.
    const std::size_t first = std::min(n, capacity() - start);
    const auto* src = static_cast<const std::uint8_t*>(data);
    std::memcpy(storage_.get() + start, src, first);
    std::memcpy(storage_.get(), src + first, n - first);
    written_.store(w + n, std::memory_order_release);
    return n;
}

bool ByteRing::read(void* out, std::size_t bytes) {
    if (bytes == 0) {
        return true;
    }
    if (available() < bytes) {
        return false;
    }
    const auto r = read_.load(std::memory_order_relaxed);
    const std::size_t start = static_cast<std::size_t>(r) & mask_;
    const std::size_t first = std::min(bytes, capacity() - start);
    auto* dst = static_cast<std::uint8_t*>(out);
    std::memcpy(dst, storage_.get() + start, first);
    std::memcpy(dst + first, storage_.get(), bytes - first);
    read_.store(r + bytes, std::memory_order_release);
    return true;
}

} // namespace kavoth::audio
