#pragma once
// A 16-bit stereo test signal in which every frame is recognisable: the left
// channel carries a 441 Hz tone, the right a frame counter that never reads
// zero. Lost, duplicated or reordered frames show up as mismatches, and the
// counter tells where in the signal a recording picked it up.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavoth::audio::test {

class TestSignal {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    // The counter repeats after this many frames.
    static constexpr std::size_t kCounterPeriod = 65535;

    // Interleaved left/right samples of `frames` frames.
    static std::vector<std::int16_t> samples(std::size_t frames);
    // The same as little-endian PCM bytes, as a device or a raw file holds them.
    static std::vector<std::uint8_t> bytes(std::size_t frames);

    struct Match {
        bool found = false;
        // Recorded frame at which the signal's frame 0 stands (or would
        // stand, had its first frames been lost); negative when it began
        // before the recording did.
        std::int64_t onsetFrame = 0;
        // The signal frame the recording first holds.
        std::size_t firstSignalFrame = 0;
        // Signal frames from there to the signal's end (or the recording's),
        // and how many of them differ from the signal.
        std::size_t framesCompared = 0;
        std::size_t mismatches = 0;
    };

    // Finds the signal in interleaved stereo `recorded`, after whatever
    // silence precedes it, and compares it frame by frame with the
    // `signalFrames` frames of the signal.
    static Match locate(const std::vector<std::int16_t>& recorded, std::size_t signalFrames);
};

} // namespace kavoth::audio::test
