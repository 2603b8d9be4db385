#include "audio/LevelTap.h"

#include <algorithm>
#include <cstdint>

namespace kavoth::audio {

namespace {

// A sample's distance from silence on the 16-bit scale: -32768 gives the full
// 32768, and 8-bit samples are scaled up by 256 around their midpoint 128.
int magnitude16(const std::uint8_t* p) noexcept {
    // Joining single bytes needs no 16-bit alignment of the buffer; bytes 00 80 give -32768.
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    return value < 0 ? -static_cast<int>(value) : value;
}

// A 24-bit sample is met on the same scale by its top 16 bits, so a sound
// peaks the same at every depth.
int magnitude24(const std::uint8_t* p) noexcept {
    return magnitude16(p + 1);
}

int magnitude8(const std::uint8_t* p) noexcept {
    const int centred = static_cast<int>(*p) - 128;
    // Byte 0 gives 128 * 256 = 32768, byte 255 only 127 * 256 = 32512.
    return (centred < 0 ? -centred : centred) * 256;
}

} // namespace

PeakLevels LevelTap::peaksOf(const void* data, std::size_t bytes,
                             const WaveFormat& format) noexcept {
    PeakLevels peaks;
    const int bits = format.bitsPerSample;
    const bool stereo = format.channels == 2;
    if (data == nullptr || (bits != 8 && bits != 16 && bits != 24) ||
        (!stereo && format.channels != 1)) {
        return peaks;
    }
    const auto sampleBytes = static_cast<std::size_t>(bits / 8);
    const std::size_t frameBytes = sampleBytes * (stereo ? 2 : 1);
    const auto* p = static_cast<const std::uint8_t*>(data);
    const auto* end = p + (bytes - bytes % frameBytes);
    const auto magnitude = bits == 8 ? magnitude8 : bits == 16 ? magnitude16 : magnitude24;
    for (; p != end; p += frameBytes) {
        peaks.left = std::max(peaks.left, magnitude(p));
        if (stereo) {
            peaks.right = std::max(peaks.right, magnitude(p + sampleBytes));
        }
    }
    if (!stereo) {
        peaks.right = peaks.left;
    }
    return peaks;
}

} // namespace kavoth::audio
