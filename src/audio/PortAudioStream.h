#pragma once
// Owns one open PortAudio stream and closes it on destruction. It holds the
// library too, so the stream is always closed before PortAudio terminates.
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

private:
    std::shared_ptr<PortAudioLibrary> library_;
    PaStream* stream_;
};

} // namespace kavoth::audio
