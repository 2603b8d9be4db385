#include "audio/PortAudioStream.h"

#include <utility>
#include <vector>

namespace kavoth::audio {

PortAudioStream::PortAudioStream(std::shared_ptr<PortAudioLibrary> library, PaStream* stream)
    : library_(std::move(library)), stream_(stream) {}

PortAudioStream::~PortAudioStream() {
    // Closing a running stream aborts it first.
    Pa_CloseStream(stream_);
}

void PortAudioStream::keepUntilExit(std::shared_ptr<const void> owner) {
    // Never freed, so that no destructor runs at exit either; reachable from
    // here, so a leak checker does not count it.
    static auto* const kept = new std::vector<std::shared_ptr<const void>>;
    kept->push_back(std::move(owner));
}

} // namespace kavoth::audio
