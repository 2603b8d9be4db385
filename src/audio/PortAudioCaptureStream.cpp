#include "audio/PortAudioCaptureStream.h"

#include "audio/WaveFormat.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>

namespace kavoth::audio {

namespace {

std::chrono::microseconds durationOf(std::size_t frames, double sampleRate) {
    return std::chrono::microseconds(
        static_cast<long long>(static_cast<double>(frames) * 1e6 / std::max(sampleRate, 1.0)));
}

// Each look at the device costs a wake-up and a round trip through the sound
// library (and a sound server's client thread), so the reader sleeps until
// the frames it still lacks are due rather than looking again and again. A
// sound server hands the frames over a few milliseconds after they are due,
// and in pieces of its own size, so the reader sleeps a quarter of a chunk
// beyond that moment, and never looks again sooner than a chunk's time after
// its last look: a look that finds the chunk not complete yet then costs no
// extra look, just a little more delay. Each look reads every whole chunk
// there is. The bounds cover tiny and huge chunks.
std::chrono::microseconds retryIntervalFor(std::size_t framesPerChunk, double sampleRate) {
    return std::clamp(durationOf(framesPerChunk, sampleRate) / 4, std::chrono::microseconds(2'000),
                      std::chrono::microseconds(20'000));
}

} // namespace

PortAudioCaptureStream::PortAudioCaptureStream(std::unique_ptr<PortAudioStream> stream,
                                               std::size_t framesPerChunk,
                                               std::size_t bytesPerFrame, double sampleRate,
                                               CaptureSink& sink)
    : stream_(std::move(stream)), sink_(sink), framesPerChunk_(framesPerChunk),
      bytesPerFrame_(bytesPerFrame), sampleRate_(sampleRate),
      retryInterval_(retryIntervalFor(framesPerChunk, sampleRate)),
      chunkDuration_(durationOf(framesPerChunk, sampleRate)),
      chunk_(framesPerChunk * bytesPerFrame) {}

PortAudioCaptureStream::~PortAudioCaptureStream() {
    stop();
}

void PortAudioCaptureStream::start() {
    if (running_) {
        return;
    }
    const PaError error = Pa_StartStream(stream_->get());
    if (error != paNoError) {
        throw WaveError("The input device is busy or not available: " +
                        PortAudioLibrary::errorText(error));
    }
    stopRequested_ = false;
    try {
        reader_ = std::thread(&PortAudioCaptureStream::readLoop, this);
    } catch (const std::system_error& failure) {
        Pa_StopStream(stream_->get());
        throw WaveError(std::string("The input device cannot be read: ") + failure.what());
    }
    running_ = true;
}

void PortAudioCaptureStream::stop() {
    if (!running_) {
        return;
    }
    {
        // Under the lock, so that the reader cannot miss the wake-up between
        // its check and its wait.
        const std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    reader_.join();
    // Only now, with no read in progress, may the stream itself be stopped.
    Pa_StopStream(stream_->get());
    running_ = false;
}

bool PortAudioCaptureStream::waitForMore(std::size_t missingFrames,
                                         std::chrono::steady_clock::time_point lastLook) {
    const auto now = std::chrono::steady_clock::now();
    const auto wakeAt = std::max(now + durationOf(missingFrames, sampleRate_) + retryInterval_,
                                 lastLook + chunkDuration_);
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, wakeAt, [this] { return stopRequested_.load(); });
    return !stopRequested_;
}

void PortAudioCaptureStream::readLoop() {
    PaStream* stream = stream_->get();
    const auto frames = static_cast<unsigned long>(framesPerChunk_);
    const std::size_t bytes = framesPerChunk_ * bytesPerFrame_;
    while (!stopRequested_) {
        const auto look = std::chrono::steady_clock::now();
        const signed long available = Pa_GetStreamReadAvailable(stream);
        if (available == paInputOverflowed) {
            // PortAudio restarts the input; what it held is lost.
            sink_.inputOverflowed();
            if (!waitForMore(frames, look)) {
                return;
            }
            continue;
        }
        if (available < 0) {
            // The device is gone; the recorder notices that nothing arrives.
            return;
        }
        if (static_cast<unsigned long>(available) < frames) {
            if (!waitForMore(frames - static_cast<unsigned long>(available), look)) {
                return;
            }
            continue;
        }
        const PaError error = Pa_ReadStream(stream, chunk_.data(), frames);
        if (error == paInputOverflowed) {
            // The chunk read is still good; what came before it was lost.
            sink_.inputOverflowed();
        } else if (error != paNoError) {
            return;
        }
        if (!sink_.deliver(chunk_.data(), bytes)) {
            return;
        }
    }
}

} // namespace kavoth::audio
