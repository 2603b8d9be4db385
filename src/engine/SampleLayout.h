#pragma once
// How a recorded buffer holds its samples: the recording format's channel
// count and sample size. Frames are interleaved, left first. 16-bit samples
// are signed little-endian words; 24-bit samples are signed little-endian
// and packed, three bytes each (the way WAV stores them); 8-bit samples are
// unsigned bytes with silence at 128. Plain value type: usable from any
// thread.

namespace kavoth::engine {

enum class Channel { Left, Right };

struct SampleLayout {
    int channels = 2; // 1 is mono; any other value is read as stereo
    int bits = 16;    // 8 and 24 are 8-bit and 24-bit; any other value is read as 16-bit

    constexpr bool mono() const { return channels == 1; }
    constexpr bool eightBit() const { return bits == 8; }
    constexpr bool twentyFourBit() const { return bits == 24; }
    constexpr int bytesPerSample() const { return eightBit() ? 1 : twentyFourBit() ? 3 : 2; }
    constexpr int bytesPerFrame() const { return (mono() ? 1 : 2) * bytesPerSample(); }

    friend constexpr bool operator==(const SampleLayout&, const SampleLayout&) = default;
};

inline constexpr SampleLayout kStereo16{2, 16};

} // namespace kavoth::engine
