/*
 * Keeps the newest bytes in one circular buffer. Resize fixes its length as a multiple of the
 * frame size, Push copies in at head_ and wraps, and Held works out the oldest byte from head_ and
 * fill_.
 */
#include "engine/PreRollRing.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kavoth::engine {

void PreRollRing::Resize(std::int64_t frames, int frameBytes) {
    Clear();
    if (frames <= 0 || frameBytes < 1) {
        capacity_ = 0;
        frameBytes_ = std::max(frameBytes, 1);
        return;
    }
    frameBytes_ = frameBytes;
    // Keeps the byte count within int: 4-byte frames stop at 536870911 frames, 2147483644 bytes.
    const std::int64_t maxFrames = std::numeric_limits<int>::max() / frameBytes;
    capacity_ = static_cast<int>(std::min(frames, maxFrames) * frameBytes);
    if (storage_.size() < static_cast<std::size_t>(capacity_)) {
        storage_.resize(static_cast<std::size_t>(capacity_));
    }
}

void PreRollRing::Push(const std::uint8_t* data, int bytes) {
    if (capacity_ == 0 || bytes <= 0) {
        return;
    }
    bytes -= bytes % frameBytes_;
    if (bytes >= capacity_) {
        // Only the newest capacity_ bytes can stay.
        std::memcpy(storage_.data(), data + (bytes - capacity_),
                    static_cast<std::size_t>(capacity_));
        head_ = 0;
        fill_ = capacity_;
        return;
    }
    // With capacity 12 and head_ 8, pushing 8 bytes puts 4 at offset 8 and 4 at offset 0, leaving
    // head_ 4.
    const int first = std::min(bytes, capacity_ - head_);
    std::memcpy(storage_.data() + head_, data, static_cast<std::size_t>(first));
    std::memcpy(storage_.data(), data + first, static_cast<std::size_t>(bytes - first));
    head_ = (head_ + bytes) % capacity_;
    fill_ = std::min(capacity_, fill_ + bytes);
}

std::array<ByteSpan, 2> PreRollRing::Held() const {
    std::array<ByteSpan, 2> runs{};
    if (fill_ == 0) {
        return runs;
    }
    // Adding capacity_ avoids a negative remainder: head_ 2, fill_ 6, capacity 12 gives start 8.
    const int start = (head_ - fill_ + capacity_) % capacity_;
    const int first = std::min(fill_, capacity_ - start);
    runs[0] = {storage_.data() + start, first};
    if (fill_ > first) {
        runs[1] = {storage_.data(), fill_ - first};
    }
    return runs;
}

} // namespace kavoth::engine
