#include "audio/PortAudioStream.h"

#include <utility>

namespace kavoth::audio {

PortAudioStream::PortAudioStream(std::shared_ptr<PortAudioLibrary> library, PaStream* stream)
    : library_(std::move(library)), stream_(stream) {}

PortAudioStream::~PortAudioStream() {
    // Closing a running stream aborts it first.
    Pa_CloseStream(stream_);
}

} // namespace kavoth::audio
