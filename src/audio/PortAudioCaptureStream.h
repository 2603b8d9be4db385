#pragma once
// An input stream read on a thread of its own with PortAudio's blocking
// read, chunk by chunk, into a CaptureSink.
//
// The thread reads only what the device already holds and otherwise waits
// until the rest of a chunk is due, so it never sits inside PortAudio when stop() is asked
// for, even when a device stalls. A device that is not paced in real time
// (an ALSA file device) always holds more, and the sink's own waiting for
// room is then what paces the reading.
//
// Threads: start(), stop() and destruction on the thread that opened the
// stream (the UI thread); the sink is called on the reading thread only.

#include "audio/PortAudioStream.h"
#include "audio/SoundSystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kavoth::audio {

class PortAudioCaptureStream final : public CaptureStream {
public:
    PortAudioCaptureStream(std::unique_ptr<PortAudioStream> stream, std::size_t framesPerChunk,
                           std::size_t bytesPerFrame, double sampleRate, CaptureSink& sink);
    ~PortAudioCaptureStream() override;
    PortAudioCaptureStream(const PortAudioCaptureStream&) = delete;
    PortAudioCaptureStream& operator=(const PortAudioCaptureStream&) = delete;

    void start() override;
    // Joins the reading thread. A sink that is waiting for room must be told
    // to give up (deliver returning false) before, or this waits for it.
    void stop() override;

private:
    void readLoop();
    // Waits until `missingFrames` more are due, and at least a chunk's time
    // after `lastLook`; false once stop() was asked for.
    bool waitForMore(std::size_t missingFrames, std::chrono::steady_clock::time_point lastLook);

    std::unique_ptr<PortAudioStream> stream_;
    CaptureSink& sink_;
    const std::size_t framesPerChunk_;
    const std::size_t bytesPerFrame_;
    const double sampleRate_;
    const std::chrono::microseconds retryInterval_;
    const std::chrono::microseconds chunkDuration_;
    std::vector<std::uint8_t> chunk_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopRequested_{false};
    bool running_ = false;
};

} // namespace kavoth::audio
