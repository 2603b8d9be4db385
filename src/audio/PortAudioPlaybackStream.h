#pragma once
// An output stream that PortAudio's callback thread fills from a
// PlaybackSource. When the source gives less than asked, the rest of that
// buffer is silence and the stream plays out what it holds, then counts as
// finished.
//
// Threads: open(), start(), stop(), finished() and destruction on the thread
// that opened the stream (the UI thread); the source is called on
// PortAudio's callback thread only.

#include "audio/PortAudioStream.h"
#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace kavoth::audio {

class PortAudioPlaybackStream final : public PlaybackStream {
public:
    // Null, with PortAudio's `error`, when the device refuses the stream.
    static std::unique_ptr<PortAudioPlaybackStream> open(std::shared_ptr<PortAudioLibrary> library,
                                                         const PaStreamParameters& parameters,
                                                         const WaveFormat& format,
                                                         PlaybackSource& source, PaError& error);

    ~PortAudioPlaybackStream() override;
    PortAudioPlaybackStream(const PortAudioPlaybackStream&) = delete;
    PortAudioPlaybackStream& operator=(const PortAudioPlaybackStream&) = delete;

    // Plays from wherever the source stands; a finished or stopped stream
    // starts again.
    void start() override;
    // Stops at once, dropping what the device still holds; the source is not
    // called again once this returns.
    void stop() override;
    bool finished() const override;

private:
    PortAudioPlaybackStream(const WaveFormat& format, PlaybackSource& source);

    static int fillCallback(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                            void* self);
    static void finishedCallback(void* self);
    int fill(void* output, unsigned long frames);

    std::unique_ptr<PortAudioStream> stream_;
    PlaybackSource& source_;
    const std::size_t bytesPerFrame_;
    // Unsigned 8-bit PCM is silent at its midpoint, 16-bit at zero.
    const std::uint8_t silence_;
    std::atomic<bool> sourceEnded_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
};

} // namespace kavoth::audio
