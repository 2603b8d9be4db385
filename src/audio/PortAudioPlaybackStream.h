#pragma once
// An output stream that PortAudio's callback thread fills from a
// PlaybackSource. When the source gives less than asked, the rest of that
// buffer is silence and the stream plays out what it holds, then counts as
// finished.
//
// Stopping the stream waits for PortAudio's callback thread, which a sound
// server that freezes can leave blocked inside ALSA's pulse plugin for good.
// So the stream is stopped on a helper thread, waited for only for a while
// (kStopWaitLimit); a stream that has not stopped by then is left behind:
// its callback no longer calls the source, and the stream, never closed, is
// kept with the state its threads use until the process ends.
//
// Threads: open(), start(), stop(), finished() and destruction on the thread
// that opened the stream (the UI thread); the source is called on
// PortAudio's callback thread only.

#include "audio/PortAudioStream.h"
#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <portaudio.h>

#include <chrono>
#include <memory>

namespace kavoth::audio {

class PortAudioPlaybackStream final : public PlaybackStream {
public:
    static constexpr std::chrono::milliseconds kStopWaitLimit{1000};

    // Null, with PortAudio's `error`, when the device refuses the stream.
    static std::unique_ptr<PortAudioPlaybackStream> open(std::shared_ptr<PortAudioLibrary> library,
                                                         const PaStreamParameters& parameters,
                                                         const WaveFormat& format,
                                                         PlaybackSource& source, PaError& error);

    ~PortAudioPlaybackStream() override;
    PortAudioPlaybackStream(const PortAudioPlaybackStream&) = delete;
    PortAudioPlaybackStream& operator=(const PortAudioPlaybackStream&) = delete;

    // Plays from wherever the source stands; a finished or stopped stream
    // starts again. Throws WaveError when the device fails or was left
    // behind.
    void start() override;
    // Stops at once, dropping what the device still holds; the source is not
    // called again once this returns. Throws WaveError, the stream left
    // behind, when the device has not stopped within kStopWaitLimit.
    void stop() override;
    bool finished() const override;

private:
    struct Shared;

    PortAudioPlaybackStream(const WaveFormat& format, PlaybackSource& source);

    static int fillCallback(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                            void* shared);
    static void finishedCallback(void* shared);
    // Aborts the running stream, or leaves it behind and throws.
    void abort();

    // Declared first, so destroyed last: the callbacks use it until the
    // stream is closed.
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<PortAudioStream> stream_;
    bool leftBehind_ = false;
};

} // namespace kavoth::audio
