#pragma once
// An input stream read on a thread of its own with PortAudio's blocking
// read, chunk by chunk, into a CaptureSink.
//
// The thread reads only what the device already holds and otherwise waits
// until the rest of a chunk is due, so it is seldom inside PortAudio when
// stop() is asked for. A device that is not paced in real time (an ALSA file
// device) always holds more, and the sink's own waiting for room is then
// what paces the reading.
//
// A device can still hang inside the sound library: a sound server that
// freezes or restarts leaves ALSA's pulse plugin waiting on it for good, in a
// read or in stopping the stream. The reading thread therefore stops the
// device itself, and stop() waits for it only for a while (kStopWaitLimit):
// a thread that has not ended by then is left behind, holding what it needs
// (the device and a small shared state) and nothing of the caller's. It
// never calls the sink again, and its device is never closed, since closing
// a stream a thread is blocked in would free what that thread uses; the
// device stays open until the process ends.
//
// Threads: start(), stop() and destruction on the thread that opened the
// stream (the UI thread); the sink is called on the reading thread only.

#include "audio/PortAudioStream.h"
#include "audio/SoundSystem.h"

#include <portaudio.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

namespace kavoth::audio {

class PortAudioCaptureStream final : public CaptureStream {
public:
    // How long stop() waits for the reading thread to end before it leaves
    // the thread behind.
    static constexpr std::chrono::milliseconds kStopWaitLimit{1000};

    // What the reading thread asks of the device: PortAudio's blocking
    // stream in the program, a device that hangs in tests. start() is called
    // on the thread that opened the stream, the rest on the reading thread;
    // once the stream has been left behind, only the call in progress may
    // still return.
    class Device {
    public:
        virtual ~Device() = default;
        virtual PaError start() = 0;
        // Frames ready to read, or a negative PaError.
        virtual signed long readAvailable() = 0;
        virtual PaError read(void* data, unsigned long frames) = 0;
        virtual PaError stop() = 0;
    };

    PortAudioCaptureStream(std::unique_ptr<PortAudioStream> stream, std::size_t framesPerChunk,
                           std::size_t bytesPerFrame, double sampleRate, CaptureSink& sink);
    PortAudioCaptureStream(std::shared_ptr<Device> device, std::size_t framesPerChunk,
                           std::size_t bytesPerFrame, double sampleRate, CaptureSink& sink);
    ~PortAudioCaptureStream() override;
    PortAudioCaptureStream(const PortAudioCaptureStream&) = delete;
    PortAudioCaptureStream& operator=(const PortAudioCaptureStream&) = delete;

    // Throws WaveError when the device fails, or was left behind.
    void start() override;
    // Ends the reading thread, which stops the device. A sink that is
    // waiting for room must be told to give up (deliver returning false)
    // before, or this waits for it. Throws WaveError, the stream left
    // behind, when the thread has not ended within kStopWaitLimit; the sink
    // is not called again either way.
    void stop() override;

private:
    struct Shared;
    static void readLoop(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread reader_;
    bool running_ = false;
    bool leftBehind_ = false;
};

} // namespace kavoth::audio
