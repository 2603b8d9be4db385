#pragma once
// An input stream of the sound server: a record stream whose fragments (one
// chunk each) the server sends as they fill, handed to a CaptureSink on the
// connection's thread.
//
// The server's holes are delivered as silence, so the sound keeps its
// timing. When the stream's device or the server goes away, what is left
// of the last chunk is delivered and the sink is told (deviceLost).
//
// Nothing here waits for the server but open(), which is bounded: stopping
// and closing only tell the library, so a server that hangs never hangs the
// caller.
//
// Threads: open, start, stop and destruction on the thread that opened the
// stream (the UI thread); the sink is called on the connection's thread
// only, and never once stop() has returned.

#include "audio/PulseConnection.h"
#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavoth::audio {

class PulseCaptureStream final : public CaptureStream {
public:
    // Connects a record stream on `device` (empty: the server's default,
    // which the stream then follows; otherwise the stream stays on that
    // device). Throws WaveError when the server refuses it or does not
    // answer within `answerWithin`.
    PulseCaptureStream(std::shared_ptr<PulseConnection> connection, const std::string& device,
                       const WaveFormat& format, std::size_t framesPerChunk, CaptureSink& sink,
                       std::chrono::milliseconds answerWithin);
    ~PulseCaptureStream() override;
    PulseCaptureStream(const PulseCaptureStream&) = delete;
    PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

    // Throws WaveError when the device has gone away meanwhile.
    void start() override;
    void stop() override;

private:
    static void OnState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
    static void OnOverflow(pa_stream* stream, void* self);
    void Append(const std::uint8_t* data, std::size_t bytes);
    void Lost();
    // Under the loop's lock: no callback reaches this object after it.
    void Disconnect();

    std::shared_ptr<PulseConnection> connection_;
    CaptureSink& sink_;
    const int silence_;
    pa_stream* stream_ = nullptr;
    std::vector<std::uint8_t> chunk_;
    std::size_t filled_ = 0;
    // Under the loop's lock.
    bool delivering_ = false;
    bool lost_ = false;
    bool ready_ = false;
    bool failed_ = false;
};

} // namespace kavoth::audio
