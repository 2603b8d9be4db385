#pragma once
// Owns one open PortAudio stream and closes it on destruction. It holds the
// library too, so the stream is always closed before PortAudio terminates.
//
// A stream whose device hangs inside the sound library (a frozen sound
// server) cannot be closed: closing it would free what the thread blocked in
// it still uses, or hang in turn. Such a stream is given to keepUntilExit()
// instead, and with it the library, which is then never terminated: PortAudio
// would close the stream on terminating.
//
// Threads: create and destroy on one thread; get() from any.

#include "audio/PortAudioLibrary.h"

#include <portaudio.h>

#include <memory>

namespace kavoth::audio {

class PortAudioStream {
public:
    PortAudioStream(std::shared_ptr<PortAudioLibrary> library, PaStream* stream);
    ~PortAudioStream();
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    PaStream* get() const { return stream_; }

    // Keeps `owner` (a stream left behind by its thread, or what holds one)
    // alive until the process ends, never destroyed, not even at exit: a
    // leak on purpose. On the UI thread.
    static void keepUntilExit(std::shared_ptr<const void> owner);

private:
    std::shared_ptr<PortAudioLibrary> library_;
    PaStream* stream_;
};

} // namespace kavoth::audio
