#pragma once
// An output stream of the sound server: a playback stream that asks its
// PlaybackSource for sound, on the connection's thread, whenever the server
// has room; once the source runs dry, the stream drains and is finished.
// A stream whose device or server goes away is finished at once.
//
// Nothing here waits for the server but open(), which is bounded.
//
// Threads: open, start, stop, finished and destruction on the thread that
// opened the stream (the UI thread); the source is called on the
// connection's thread only, and never once stop() has returned.

#include "audio/PulseConnection.h"
#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace kavoth::audio {

class PulsePlaybackStream final : public PlaybackStream {
public:
    // Connects a playback stream on `device` (empty: the server's default).
    // Throws WaveError when the server refuses it or does not answer within
    // `answerWithin`.
    PulsePlaybackStream(std::shared_ptr<PulseConnection> connection, const std::string& device,
                        const WaveFormat& format, PlaybackSource& source,
                        std::chrono::milliseconds answerWithin);
    ~PulsePlaybackStream() override;
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    void start() override;
    void stop() override;
    bool finished() const override { return finished_.load(); }

private:
    static void OnState(pa_stream* stream, void* self);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void OnDrained(pa_stream* stream, int success, void* self);
    void Disconnect();

    std::shared_ptr<PulseConnection> connection_;
    PlaybackSource& source_;
    pa_stream* stream_ = nullptr;
    // Under the loop's lock.
    bool rendering_ = false;
    bool ended_ = false;
    bool ready_ = false;
    bool failed_ = false;
    pa_operation* drain_ = nullptr;
    std::atomic<bool> finished_{false};
};

} // namespace kavoth::audio
