/*
 * Stands in for a recording device: opening a capture yields a stream whose own thread computes
 * the signal chunk by chunk and pushes it into the sink. The thread ends when the set number of
 * frames is out, when the sink refuses a chunk, or when the stream is stopped. The stream refers
 * to its system for the settings and the byte count, so the system must outlive it.
 */
#include "GeneratedSoundSystem.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace kavoth::audio::test {

class GeneratedSoundSystem::Capture : public CaptureStream {
public:
    // At least one frame per chunk, since with 0 the loop in run() would never advance.
    Capture(GeneratedSoundSystem& system, std::size_t framesPerChunk, CaptureSink& sink)
        : system_(system), chunkFrames_(std::max<std::size_t>(framesPerChunk, 1)), sink_(sink) {}
    ~Capture() override { stop(); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Needs a stop() before it is called again, even if run() has returned: assigning to a thread
    // that is still joinable terminates the process.
    void start() override {
        quit_ = false;
        thread_ = std::thread([this] { run(); });
    }
    // Waits for a deliver() in progress to return, so the sink isn't called afterwards. Calling it
    // twice is harmless.
    void stop() override {
        quit_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void run() {
        std::vector<std::int16_t> chunk(chunkFrames_ * 2);
        std::uint64_t frame = 0;
        while (!quit_ && frame < system_.totalFrames_) {
            const auto frames = static_cast<std::size_t>(
                std::min<std::uint64_t>(chunkFrames_, system_.totalFrames_ - frame));
            for (std::size_t i = 0; i < frames; ++i) {
                chunk[2 * i] = sample(frame + i, 0);
                chunk[2 * i + 1] = sample(frame + i, 1);
            }
            // Four bytes a frame: two channels of 16 bits.
            system_.offered_ += frames * 4;
            if (!sink_.deliver(chunk.data(), frames * 4)) {
                return;
            }
            frame += frames;
            if (system_.pause_.count() > 0) {
                std::this_thread::sleep_for(system_.pause_);
            }
        }
    }

    GeneratedSoundSystem& system_;
    std::size_t chunkFrames_;
    CaptureSink& sink_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

GeneratedSoundSystem::GeneratedSoundSystem(std::uint64_t totalFrames,
                                           std::chrono::microseconds pauseAfterChunk)
    : totalFrames_(totalFrames), pause_(pauseAfterChunk) {}

std::int16_t GeneratedSoundSystem::sample(std::uint64_t frame, int channel) {
    // Differs between neighbouring frames and between the channels, and
    // repeats only after 2^16 frames.
    const auto v =
        static_cast<std::uint16_t>(frame * 7919u + (channel == 0 ? 0u : 0x8000u + frame / 3));
    // Frame 1 gives 7919 on channel 0 and 7919 + 32768 = 40687 on channel 1, which becomes -24849
    // as a signed value.
    return static_cast<std::int16_t>(v);
}

std::vector<DeviceInfo> GeneratedSoundSystem::inputDevices() {
    return {{kDefaultDevice, "Default device", 2}, {0, "Generated input", 2}};
}

std::vector<DeviceInfo> GeneratedSoundSystem::outputDevices() {
    return {};
}

std::unique_ptr<CaptureStream> GeneratedSoundSystem::openCapture(int, const WaveFormat& format,
                                                                 std::size_t framesPerChunk,
                                                                 CaptureSink& sink) {
    // run() writes pairs of 16-bit samples whatever was asked for, so other layouts are refused.
    // The sample rate and device number are not checked.
    if (format.channels != 2 || format.bitsPerSample != 16) {
        throw WaveError("The generated input records 16-bit stereo only.");
    }
    return std::make_unique<Capture>(*this, framesPerChunk, sink);
}

std::unique_ptr<PlaybackStream> GeneratedSoundSystem::openPlayback(int, const WaveFormat&,
                                                                   PlaybackSource&) {
    throw WaveError("The generated sound system has no output.");
}

} // namespace kavoth::audio::test
