#include "audio/PortAudioCaptureStream.h"

#include "audio/WaveFormat.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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

// PortAudio's blocking stream, owned with the library it keeps initialised.
class PortAudioDevice final : public PortAudioCaptureStream::Device {
public:
    explicit PortAudioDevice(std::unique_ptr<PortAudioStream> stream)
        : stream_(std::move(stream)) {}

    PaError start() override { return Pa_StartStream(stream_->get()); }
    signed long readAvailable() override { return Pa_GetStreamReadAvailable(stream_->get()); }
    PaError read(void* data, unsigned long frames) override {
        return Pa_ReadStream(stream_->get(), data, frames);
    }
    PaError stop() override { return Pa_StopStream(stream_->get()); }

private:
    std::unique_ptr<PortAudioStream> stream_;
};

} // namespace

// What the reading thread uses, shared with it so that a thread left behind
// never reaches into the stream object or the caller's memory.
struct PortAudioCaptureStream::Shared {
    Shared(std::shared_ptr<Device> device, std::size_t framesPerChunk, std::size_t bytesPerFrame,
           double sampleRate, CaptureSink& sink)
        : device(std::move(device)), sink(&sink), framesPerChunk(framesPerChunk),
          bytesPerFrame(bytesPerFrame), sampleRate(sampleRate),
          retryInterval(retryIntervalFor(framesPerChunk, sampleRate)),
          chunkDuration(durationOf(framesPerChunk, sampleRate)),
          chunk(framesPerChunk * bytesPerFrame) {}

    // Waits until `missingFrames` more are due, and at least a chunk's time
    // after `lastLook`; false once stop() was asked for.
    bool waitForMore(std::size_t missingFrames, std::chrono::steady_clock::time_point lastLook) {
        const auto now = std::chrono::steady_clock::now();
        const auto wakeAt = std::max(now + durationOf(missingFrames, sampleRate) + retryInterval,
                                     lastLook + chunkDuration);
        std::unique_lock lock(mutex);
        wake.wait_until(lock, wakeAt, [this] { return stopRequested.load(); });
        return !stopRequested;
    }

    // The sink is reached only through these, which do nothing once the
    // stream has been left behind: its owner may have freed it. The lock is
    // taken by the other thread only once, when it leaves this one behind,
    // so the reader never waits for it otherwise.
    bool deliver() {
        const std::lock_guard lock(sinkMutex);
        return !leftBehind && sink->deliver(chunk.data(), chunk.size());
    }
    void inputOverflowed() {
        const std::lock_guard lock(sinkMutex);
        if (!leftBehind) {
            sink->inputOverflowed();
        }
    }

    const std::shared_ptr<Device> device;
    CaptureSink* const sink;
    const std::size_t framesPerChunk;
    const std::size_t bytesPerFrame;
    const double sampleRate;
    const std::chrono::microseconds retryInterval;
    const std::chrono::microseconds chunkDuration;
    std::vector<std::uint8_t> chunk;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::atomic<bool> stopRequested{false};
    // Under `mutex`: the thread has stopped the device and is leaving.
    bool done = false;

    std::mutex sinkMutex;
    // Under `sinkMutex`.
    bool leftBehind = false;
};

PortAudioCaptureStream::PortAudioCaptureStream(std::unique_ptr<PortAudioStream> stream,
                                               std::size_t framesPerChunk,
                                               std::size_t bytesPerFrame, double sampleRate,
                                               CaptureSink& sink)
    : PortAudioCaptureStream(std::make_shared<PortAudioDevice>(std::move(stream)), framesPerChunk,
                             bytesPerFrame, sampleRate, sink) {}

PortAudioCaptureStream::PortAudioCaptureStream(std::shared_ptr<Device> device,
                                               std::size_t framesPerChunk,
                                               std::size_t bytesPerFrame, double sampleRate,
                                               CaptureSink& sink)
    : shared_(std::make_shared<Shared>(std::move(device), framesPerChunk, bytesPerFrame, sampleRate,
                                       sink)) {}

PortAudioCaptureStream::~PortAudioCaptureStream() {
    try {
        stop();
    } catch (const WaveError&) {
        // Left behind; nothing more can be done about it here.
    }
}

void PortAudioCaptureStream::start() {
    if (running_) {
        return;
    }
    if (leftBehind_) {
        throw WaveError("The input device is not answering.");
    }
    const PaError error = shared_->device->start();
    if (error != paNoError) {
        throw WaveError("The input device is busy or not available: " +
                        PortAudioLibrary::errorText(error));
    }
    shared_->stopRequested = false;
    shared_->done = false;
    try {
        reader_ = std::thread(&PortAudioCaptureStream::readLoop, shared_);
    } catch (const std::system_error& failure) {
        shared_->device->stop();
        throw WaveError(std::string("The input device cannot be read: ") + failure.what());
    }
    running_ = true;
}

void PortAudioCaptureStream::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    bool ended = false;
    {
        // Under the lock, so that the reader cannot miss the wake-up between
        // its check and its wait.
        std::unique_lock lock(shared_->mutex);
        shared_->stopRequested = true;
        shared_->wake.notify_all();
        ended = shared_->ended.wait_for(lock, kStopWaitLimit, [this] { return shared_->done; });
    }
    if (ended) {
        reader_.join();
        return;
    }
    // The device hangs inside the sound library. After this the thread
    // never calls the sink, and it holds the device and the shared state
    // itself; the device is kept, never closed, until the process ends.
    {
        const std::lock_guard lock(shared_->sinkMutex);
        shared_->leftBehind = true;
    }
    reader_.detach();
    PortAudioStream::keepUntilExit(shared_->device);
    leftBehind_ = true;
    throw WaveError("The input device is not answering.");
}

void PortAudioCaptureStream::readLoop(const std::shared_ptr<Shared>& shared) {
    Device& device = *shared->device;
    const auto frames = static_cast<unsigned long>(shared->framesPerChunk);
    while (!shared->stopRequested) {
        const auto look = std::chrono::steady_clock::now();
        const signed long available = device.readAvailable();
        if (available == paInputOverflowed) {
            // PortAudio restarts the input; what it held is lost.
            shared->inputOverflowed();
            if (!shared->waitForMore(frames, look)) {
                break;
            }
            continue;
        }
        if (available < 0) {
            // The device is gone; the recorder notices that nothing arrives.
            break;
        }
        if (static_cast<unsigned long>(available) < frames) {
            if (!shared->waitForMore(frames - static_cast<unsigned long>(available), look)) {
                break;
            }
            continue;
        }
        const PaError error = device.read(shared->chunk.data(), frames);
        if (error == paInputOverflowed) {
            // The chunk read is still good; what came before it was lost.
            shared->inputOverflowed();
        } else if (error != paNoError) {
            break;
        }
        if (!shared->deliver()) {
            break;
        }
    }
    // Stopped here, with no read in progress, rather than by stop(): a sound
    // server that does not answer makes stopping hang too. A thread left
    // behind leaves the device as it is.
    bool leftBehind = false;
    {
        const std::lock_guard lock(shared->sinkMutex);
        leftBehind = shared->leftBehind;
    }
    if (!leftBehind) {
        device.stop();
    }
    {
        const std::lock_guard lock(shared->mutex);
        shared->done = true;
    }
    shared->ended.notify_all();
}

} // namespace kavoth::audio
