#include "audio/PortAudioPlaybackStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace kavoth::audio {

// What PortAudio's threads use, shared with them so that a stream left
// behind never reaches into the stream object or the caller's source.
struct PortAudioPlaybackStream::Shared {
    Shared(const WaveFormat& format, PlaybackSource& source)
        : source(&source), bytesPerFrame(static_cast<std::size_t>(format.bytesPerFrame())),
          silence(format.bitsPerSample == 8 ? 0x80 : 0x00) {}

    int fill(void* output, unsigned long frames) {
        auto* out = static_cast<std::uint8_t*>(output);
        const std::size_t wanted = frames * bytesPerFrame;
        std::size_t got = 0;
        if (!sourceEnded) {
            // The lock is taken by the other thread only once, when it
            // leaves the stream behind, so the callback never waits for it
            // otherwise.
            const std::lock_guard lock(sourceMutex);
            got = leftBehind ? 0 : source->render(out, wanted);
        }
        if (got >= wanted) {
            return paContinue;
        }
        std::memset(out + got, silence, wanted - got);
        sourceEnded = true;
        // PortAudio plays out what it holds, then calls finishedCallback.
        return paComplete;
    }

    PlaybackSource* const source;
    const std::size_t bytesPerFrame;
    // Unsigned 8-bit PCM is silent at its midpoint, 16-bit at zero.
    const std::uint8_t silence;
    std::atomic<bool> sourceEnded{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};

    std::mutex sourceMutex;
    // Under `sourceMutex`.
    bool leftBehind = false;

    std::mutex abortMutex;
    std::condition_variable abortEnded;
    // Under `abortMutex`.
    bool aborted = false;
};

std::unique_ptr<PortAudioPlaybackStream>
PortAudioPlaybackStream::open(std::shared_ptr<PortAudioLibrary> library,
                              const PaStreamParameters& parameters, const WaveFormat& format,
                              PlaybackSource& source, PaError& error) {
    std::unique_ptr<PortAudioPlaybackStream> self(new PortAudioPlaybackStream(format, source));
    PaStream* stream = nullptr;
    error = Pa_OpenStream(&stream, nullptr, &parameters, format.sampleRate,
                          paFramesPerBufferUnspecified, paNoFlag,
                          &PortAudioPlaybackStream::fillCallback, self->shared_.get());
    if (error != paNoError) {
        return nullptr;
    }
    self->stream_ = std::make_shared<PortAudioStream>(std::move(library), stream);
    error = Pa_SetStreamFinishedCallback(stream, &PortAudioPlaybackStream::finishedCallback);
    if (error != paNoError) {
        return nullptr;
    }
    return self;
}

PortAudioPlaybackStream::PortAudioPlaybackStream(const WaveFormat& format, PlaybackSource& source)
    : shared_(std::make_shared<Shared>(format, source)) {}

PortAudioPlaybackStream::~PortAudioPlaybackStream() {
    if (!stream_) {
        return;
    }
    try {
        stop();
    } catch (const WaveError&) {
        // Left behind; nothing more can be done about it here.
    }
}

void PortAudioPlaybackStream::start() {
    if (leftBehind_) {
        throw WaveError("The output device is not answering.");
    }
    PaStream* stream = stream_->get();
    // A stream whose source ran dry is inactive but not stopped; PortAudio
    // starts only a stopped one.
    if (Pa_IsStreamStopped(stream) == 0) {
        abort();
    }
    shared_->stopping = false;
    shared_->sourceEnded = false;
    shared_->finished = false;
    const PaError error = Pa_StartStream(stream);
    if (error != paNoError) {
        throw WaveError("The output device is busy or not available: " +
                        PortAudioLibrary::errorText(error));
    }
}

void PortAudioPlaybackStream::stop() {
    if (leftBehind_) {
        return;
    }
    if (Pa_IsStreamStopped(stream_->get()) == 0) {
        abort();
    }
}

void PortAudioPlaybackStream::abort() {
    shared_->stopping = true;
    {
        const std::lock_guard lock(shared_->abortMutex);
        shared_->aborted = false;
    }
    // The helper holds what it uses, so that it may outlive this object.
    std::thread helper;
    try {
        helper = std::thread([shared = shared_, stream = stream_] {
            Pa_AbortStream(stream->get());
            {
                const std::lock_guard lock(shared->abortMutex);
                shared->aborted = true;
            }
            shared->abortEnded.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to spare: stopped here, without a bound.
        Pa_AbortStream(stream_->get());
        return;
    }
    bool ended = false;
    {
        std::unique_lock lock(shared_->abortMutex);
        ended =
            shared_->abortEnded.wait_for(lock, kStopWaitLimit, [this] { return shared_->aborted; });
    }
    if (ended) {
        helper.join();
        return;
    }
    // The device hangs inside the sound library. After this its callback
    // never calls the source, and the stream is kept, never closed, with
    // the state its callbacks use, until the process ends.
    {
        const std::lock_guard lock(shared_->sourceMutex);
        shared_->leftBehind = true;
    }
    helper.detach();
    PortAudioStream::keepUntilExit(shared_);
    PortAudioStream::keepUntilExit(std::exchange(stream_, nullptr));
    leftBehind_ = true;
    throw WaveError("The output device is not answering.");
}

bool PortAudioPlaybackStream::finished() const {
    return shared_->finished.load();
}

int PortAudioPlaybackStream::fillCallback(const void*, void* output, unsigned long frames,
                                          const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                                          void* shared) {
    return static_cast<Shared*>(shared)->fill(output, frames);
}

void PortAudioPlaybackStream::finishedCallback(void* shared) {
    auto* state = static_cast<Shared*>(shared);
    // A stop also ends the stream; only a source that ran dry finishes it.
    if (state->sourceEnded && !state->stopping) {
        state->finished = true;
    }
}

} // namespace kavoth::audio
