#pragma once
// Where a level meter picks up the peaks of the sound it shows. The side that
// has the samples (a capture thread, or the UI thread in the recorder's data
// event) publishes the peak of each buffer; the meter takes the highest peak
// published since it last looked.
//
// Threads: publish() from any thread, never blocking or
// allocating, so a device thread may call it; read() and reset() on the UI
// thread. Each channel is meant for one reader (the meter of that channel),
// because reading a channel clears it.

#include "audio/WaveFormat.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace kavoth::audio {

// Peaks on the 16-bit scale, 0 (silence) to LevelTap::kFullScale.
struct PeakLevels {
    int left = 0;
    int right = 0;
    friend bool operator==(const PeakLevels&, const PeakLevels&) = default;
};

class LevelTap {
public:
    enum class Channel { Left, Right };
    static constexpr int kFullScale = 32768;

    LevelTap() = default;
    LevelTap(const LevelTap&) = delete;
    LevelTap& operator=(const LevelTap&) = delete;

    // Raises each channel's held peak to the given one; a lower peak leaves
    // the higher one waiting for its reader.
    void publish(int leftPeak, int rightPeak) noexcept {
        raise(left_, std::max(leftPeak, 0));
        raise(right_, std::max(rightPeak, 0));
    }
    void publish(const PeakLevels& peaks) noexcept { publish(peaks.left, peaks.right); }

    // The highest peak of the channel since its last read, 0 when nothing
    // was published; clears it.
    int read(Channel channel) noexcept { return std::max(take(channel), 0); }
    // The same, but kNothing when no buffer was published since the last
    // read: a meter that looks more often than its source hands buffers over
    // can tell a quiet buffer from none.
    static constexpr int kNothing = -1;
    int take(Channel channel) noexcept {
        return (channel == Channel::Left ? left_ : right_)
            .exchange(kNothing, std::memory_order_relaxed);
    }
    // Both channels at once, clearing both.
    PeakLevels read() noexcept { return {read(Channel::Left), read(Channel::Right)}; }

    void reset() noexcept { read(); }

    // The peaks of a buffer of PCM in `format` (8-bit unsigned or 16-bit
    // signed little-endian, mono or stereo), on the 16-bit scale. A mono
    // buffer gives the same peak on both channels; a trailing part frame is
    // ignored. Neither allocates nor blocks.
    static PeakLevels peaksOf(const void* data, std::size_t bytes,
                              const WaveFormat& format) noexcept;

private:
    static void raise(std::atomic<int>& held, int peak) noexcept {
        int current = held.load(std::memory_order_relaxed);
        while (peak > current &&
               !held.compare_exchange_weak(current, peak, std::memory_order_relaxed)) {
        }
    }

    std::atomic<int> left_{kNothing};
    std::atomic<int> right_{kNothing};
};

} // namespace kavoth::audio
