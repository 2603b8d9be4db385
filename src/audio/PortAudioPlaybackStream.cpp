#include "audio/PortAudioPlaybackStream.h"

#include <cstring>
#include <utility>

namespace kavoth::audio {

std::unique_ptr<PortAudioPlaybackStream>
PortAudioPlaybackStream::open(std::shared_ptr<PortAudioLibrary> library,
                              const PaStreamParameters& parameters, const WaveFormat& format,
                              PlaybackSource& source, PaError& error) {
    std::unique_ptr<PortAudioPlaybackStream> self(new PortAudioPlaybackStream(format, source));
    PaStream* stream = nullptr;
    error = Pa_OpenStream(&stream, nullptr, &parameters, format.sampleRate,
                          paFramesPerBufferUnspecified, paNoFlag,
                          &PortAudioPlaybackStream::fillCallback, self.get());
    if (error != paNoError) {
        return nullptr;
    }
    self->stream_ = std::make_unique<PortAudioStream>(std::move(library), stream);
    error = Pa_SetStreamFinishedCallback(stream, &PortAudioPlaybackStream::finishedCallback);
    if (error != paNoError) {
        return nullptr;
    }
    return self;
}

PortAudioPlaybackStream::PortAudioPlaybackStream(const WaveFormat& format, PlaybackSource& source)
    : source_(source), bytesPerFrame_(static_cast<std::size_t>(format.bytesPerFrame())),
      silence_(format.bitsPerSample == 8 ? 0x80 : 0x00) {}

PortAudioPlaybackStream::~PortAudioPlaybackStream() {
    if (stream_) {
        stop();
    }
}

void PortAudioPlaybackStream::start() {
    PaStream* stream = stream_->get();
    // A stream whose source ran dry is inactive but not stopped; PortAudio
    // starts only a stopped one.
    if (Pa_IsStreamStopped(stream) == 0) {
        stopping_ = true;
        Pa_AbortStream(stream);
    }
    stopping_ = false;
    sourceEnded_ = false;
    finished_ = false;
    const PaError error = Pa_StartStream(stream);
    if (error != paNoError) {
        throw WaveError("The output device is busy or not available: " +
                        PortAudioLibrary::errorText(error));
    }
}

void PortAudioPlaybackStream::stop() {
    PaStream* stream = stream_->get();
    if (Pa_IsStreamStopped(stream) == 0) {
        stopping_ = true;
        Pa_AbortStream(stream);
    }
}

bool PortAudioPlaybackStream::finished() const {
    return finished_.load();
}

int PortAudioPlaybackStream::fillCallback(const void*, void* output, unsigned long frames,
                                          const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                                          void* self) {
    return static_cast<PortAudioPlaybackStream*>(self)->fill(output, frames);
}

int PortAudioPlaybackStream::fill(void* output, unsigned long frames) {
    auto* out = static_cast<std::uint8_t*>(output);
    const std::size_t wanted = frames * bytesPerFrame_;
    const std::size_t got = sourceEnded_ ? 0 : source_.render(out, wanted);
    if (got >= wanted) {
        return paContinue;
    }
    std::memset(out + got, silence_, wanted - got);
    sourceEnded_ = true;
    // PortAudio plays out what it holds, then calls finishedCallback.
    return paComplete;
}

void PortAudioPlaybackStream::finishedCallback(void* self) {
    auto* stream = static_cast<PortAudioPlaybackStream*>(self);
    // A stop also ends the stream; only a source that ran dry finishes it.
    if (stream->sourceEnded_ && !stream->stopping_) {
        stream->finished_ = true;
    }
}

} // namespace kavoth::audio
