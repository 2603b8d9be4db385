#pragma once
// A capture device with a thread of its own, like a real one, that
// generates a known 16-bit stereo signal as fast as it is taken (or with a
// pause after each chunk), so that tests can check every sample that
// reaches a file.
//
// Threads: the capture stream's thread calls the sink; the rest is called
// from the thread that owns the system.

#include "audio/SoundSystem.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace kavoth::audio::test {

class GeneratedSoundSystem : public SoundSystem {
public:
    // Generates `totalFrames` frames, then falls silent with the stream
    // still open.
    explicit GeneratedSoundSystem(
        std::uint64_t totalFrames = std::numeric_limits<std::uint64_t>::max(),
        std::chrono::microseconds pauseAfterChunk = std::chrono::microseconds(0));

    // The signal: frame `frame`, channel 0 or 1.
    static std::int16_t sample(std::uint64_t frame, int channel);

    // Bytes offered to the sink so far, including a chunk it is still
    // waiting to take.
    std::uint64_t offeredBytes() const { return offered_.load(); }

    std::vector<DeviceInfo> inputDevices() override;
    std::vector<DeviceInfo> outputDevices() override;
    std::unique_ptr<CaptureStream> openCapture(int deviceId, const WaveFormat& format,
                                               std::size_t framesPerChunk,
                                               CaptureSink& sink) override;
    std::unique_ptr<PlaybackStream> openPlayback(int deviceId, const WaveFormat& format,
                                                 PlaybackSource& source) override;

private:
    class Capture;

    std::uint64_t totalFrames_;
    std::chrono::microseconds pause_;
    std::atomic<std::uint64_t> offered_{0};
};

} // namespace kavoth::audio::test
