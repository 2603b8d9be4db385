#pragma once
// Builds recorded buffers for the engine tests from sample values on the
// 16-bit scale, in any recording format, and reads them back. A 24-bit
// sample holds the value in its top 16 bits and zero in its low byte.

#include "engine/SampleLayout.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace kavoth::engine::test {

// Value of a frame's sample on the 16-bit scale.
using SampleFunction = std::function<int(int frame, Channel channel)>;

inline void WriteSample(std::uint8_t* p, const SampleLayout& layout, int value) {
    if (layout.eightBit()) {
        if (value % 256 != 0) {
            throw std::invalid_argument("8-bit samples must be multiples of 256");
        }
        *p = static_cast<std::uint8_t>(value / 256 + 128);
    } else if (layout.twentyFourBit()) {
        const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        p[0] = 0;
        p[1] = static_cast<std::uint8_t>(word & 0xFF);
        p[2] = static_cast<std::uint8_t>(word >> 8);
    } else {
        const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        p[0] = static_cast<std::uint8_t>(word & 0xFF);
        p[1] = static_cast<std::uint8_t>(word >> 8);
    }
}

// The full value of a 24-bit sample.
inline int Read24(const std::uint8_t* p) {
    const std::uint32_t u = p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
    return static_cast<std::int32_t>(u << 8) >> 8;
}

inline void Write24(std::uint8_t* p, int value) {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    p[2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
}

// The sample on the 16-bit scale; for 24-bit its top 16 bits.
inline int ReadSample(const std::uint8_t* p, const SampleLayout& layout) {
    if (layout.eightBit()) {
        return (p[0] - 128) * 256;
    }
    if (layout.twentyFourBit()) {
        return Read24(p) >> 8;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Frames of the layout; a mono buffer takes the left channel's values.
inline std::vector<std::uint8_t> MakeBuffer(const SampleLayout& layout, int frames,
                                            const SampleFunction& sample) {
    const int width = layout.bytesPerSample();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(frames * layout.bytesPerFrame()));
    for (int f = 0; f < frames; ++f) {
        std::uint8_t* p = buffer.data() + f * layout.bytesPerFrame();
        WriteSample(p, layout, sample(f, Channel::Left));
        if (!layout.mono()) {
            WriteSample(p + width, layout, sample(f, Channel::Right));
        }
    }
    return buffer;
}

inline int SampleAt(const std::vector<std::uint8_t>& buffer, const SampleLayout& layout, int frame,
                    Channel channel) {
    const int offset = frame * layout.bytesPerFrame() +
                       (layout.mono() || channel == Channel::Left ? 0 : layout.bytesPerSample());
    return ReadSample(buffer.data() + offset, layout);
}

// A square wave of amplitude 16 x level on each channel, which measures
// exactly at the given levels.
inline std::vector<std::uint8_t> SteadyBuffer(const SampleLayout& layout, int frames,
                                              double leftLevel, double rightLevel) {
    return MakeBuffer(layout, frames, [&](int f, Channel c) {
        const double level = c == Channel::Left ? leftLevel : rightLevel;
        const int amplitude = static_cast<int>(std::lround(16 * level));
        return f % 2 == 0 ? amplitude : -amplitude;
    });
}

inline std::vector<std::uint8_t> Silence(const SampleLayout& layout, int frames) {
    return SteadyBuffer(layout, frames, 0, 0);
}

inline std::vector<std::uint8_t> Tone(const SampleLayout& layout, int frames, double amplitude,
                                      double cyclesPerFrame) {
    return MakeBuffer(layout, frames, [&](int f, Channel) {
        return static_cast<int>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * cyclesPerFrame * f)));
    });
}

} // namespace kavoth::engine::test
