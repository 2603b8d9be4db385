#pragma once
// The sound a track waited through before it began, kept so that the track
// can begin a moment before the buffer that ended the wait: a ring of whole
// frames, sized once for the pre-roll time and the recording format, that
// keeps the newest bytes pushed into it. Plain C++; the thread that handles
// the recorder's buffers owns it. Push allocates nothing.

#include "engine/ByteSpan.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kavoth::engine {

class PreRollRing {
public:
    // Room for `frames` frames of `frameBytes` each, and empty. Allocates
    // only when the room grows beyond what was allocated before; 0 frames
    // (or a frame size below 1) holds nothing.
    void Resize(std::int64_t frames, int frameBytes);
    // Forgets what it holds; keeps its room.
    void Clear() {
        head_ = 0;
        fill_ = 0;
    }

    // Appends the whole frames of `bytes`, dropping the oldest held bytes
    // that no longer fit. A trailing part of a frame is ignored.
    void Push(const std::uint8_t* data, int bytes);

    int CapacityBytes() const { return capacity_; }
    int HeldBytes() const { return fill_; }
    int FrameBytes() const { return frameBytes_; }
    // What it holds, oldest first, in at most two runs (the second is empty
    // unless the ring has wrapped). Valid until the next Push, Resize or
    // Clear.
    std::array<ByteSpan, 2> Held() const;

private:
    std::vector<std::uint8_t> storage_;
    int capacity_ = 0; // bytes in use of storage_, whole frames
    int frameBytes_ = 1;
    int head_ = 0; // where the next byte goes
    int fill_ = 0; // bytes held
};

} // namespace kavoth::engine
