/*
 * Plays the part of a sound card whose every event comes from a test's call. Opening a stream
 * gives the caller the owning pointer and keeps a raw one here, through which the test feeds
 * bytes, pulls them, or takes the device away. The stream's destructor clears that pointer, which
 * frees the direction for the next open. A hanging capture takes another path:
 * PortAudioCaptureStream reads a HangingInput, and the two share state under a mutex.
 */
#include "support/ScriptedSoundSystem.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace kavoth::audio {

namespace {

// Ids are given by position before the default entry goes in front, so the device at index 1 of
// the result has id 0. An empty list stays empty: without a device there is no default either. The
// default takes its channel count from the first device.
std::vector<DeviceInfo> withDefaultDevice(std::vector<DeviceInfo> devices) {
    if (devices.empty()) {
        return devices;
    }
    for (std::size_t number = 0; number < devices.size(); ++number) {
        devices[number].id = static_cast<int>(number);
    }
    DeviceInfo standard{kDefaultDevice, "Default device", devices.front().maxChannels};
    devices.insert(devices.begin(), std::move(standard));
    return devices;
}

// Leaves ids and keys alone, unlike withDefaultDevice. The default is named after the first
// device: "Mic" in front gives "Default device (Mic)".
std::vector<DeviceInfo> withNamedDefault(std::vector<DeviceInfo> devices, const char* key) {
    if (devices.empty()) {
        return devices;
    }
    DeviceInfo standard{kDefaultDevice, "Default device (" + devices.front().name + ")",
                        devices.front().maxChannels, key};
    devices.insert(devices.begin(), std::move(standard));
    return devices;
}

} // namespace

class ScriptedSoundSystem::Capture : public CaptureStream {
public:
    Capture(ScriptedSoundSystem& system, CaptureSink& sink) : system_(system), sink_(sink) {}
    ~Capture() override {
        system_.capture_ = nullptr;
        ++system_.captureCloses_;
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Once the device is lost, a new start leaves the stream stopped and raises no error.
    void start() override { running_ = !lost_; }
    void stop() override { running_ = false; }

    bool running() const { return running_; }
    CaptureSink& sink() { return sink_; }
    // Both flags change before the sink is told, so a sink that asks captureRunning() from
    // deviceLost() already gets false. A second loss is not reported.
    void lose() {
        if (!lost_) {
            lost_ = true;
            running_ = false;
            sink_.deviceLost();
        }
    }

private:
    ScriptedSoundSystem& system_;
    CaptureSink& sink_;
    bool running_ = false;
    bool lost_ = false;
};

class ScriptedSoundSystem::Playback : public PlaybackStream {
public:
    Playback(ScriptedSoundSystem& system, PlaybackSource& source)
        : system_(system), source_(source) {}
    ~Playback() override {
        system_.playback_ = nullptr;
        ++system_.playbackCloses_;
    }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    void start() override { running_ = true; }
    void stop() override { running_ = false; }
    bool finished() const override { return finished_; }

    bool running() const { return running_; }
    // Fewer bytes than asked for end the stream for good: if 4096 are asked for and the source
    // renders 1000, those 1000 are returned, and the next pull is empty without asking the source.
    // The min keeps the result within the request whatever count the source returns.
    std::vector<std::uint8_t> pull(std::size_t bytes) {
        std::vector<std::uint8_t> out(bytes);
        const std::size_t got = finished_ ? 0 : source_.render(out.data(), bytes);
        out.resize(std::min(got, bytes));
        if (got < bytes) {
            finished_ = true;
        }
        return out;
    }

private:
    ScriptedSoundSystem& system_;
    PlaybackSource& source_;
    bool running_ = false;
    bool finished_ = false;
};

ScriptedSoundSystem::ScriptedSoundSystem() {
    setInputDevices({{0, "Scripted input", 2}});
    setOutputDevices({{0, "Scripted output", 2}});
}

ScriptedSoundSystem::~ScriptedSoundSystem() = default;

void ScriptedSoundSystem::setInputDevices(std::vector<DeviceInfo> devices) {
    inputs_ = withDefaultDevice(std::move(devices));
}

void ScriptedSoundSystem::setOutputDevices(std::vector<DeviceInfo> devices) {
    outputs_ = withDefaultDevice(std::move(devices));
}

// One flag serves both directions, so naming the inputs alone makes namesDevices() true for the
// outputs as well.
void ScriptedSoundSystem::setNamedInputDevices(std::vector<DeviceInfo> devices) {
    named_ = true;
    inputs_ = withNamedDefault(std::move(devices), "@DEFAULT_SOURCE@");
}

void ScriptedSoundSystem::setNamedOutputDevices(std::vector<DeviceInfo> devices) {
    named_ = true;
    outputs_ = withNamedDefault(std::move(devices), "@DEFAULT_SINK@");
}

bool ScriptedSoundSystem::inputPresent(int deviceId) {
    return inputPresent_ && SoundSystem::inputPresent(deviceId);
}

void ScriptedSoundSystem::loseCapture() {
    if (capture_ != nullptr) {
        capture_->lose();
    }
}

void ScriptedSoundSystem::announceDevicesChanged() {
    if (devicesChanged_) {
        devicesChanged_();
    }
}

// The list itself is kept while the inputs are absent, so setInputPresent(true) brings the same
// devices back.
std::vector<DeviceInfo> ScriptedSoundSystem::inputDevices() {
    return inputPresent_ ? inputs_ : std::vector<DeviceInfo>{};
}

std::vector<DeviceInfo> ScriptedSoundSystem::outputDevices() {
    return outputs_;
}

void ScriptedSoundSystem::setCaptureError(std::string message) {
    captureError_ = std::move(message);
}

void ScriptedSoundSystem::setPlaybackError(std::string message) {
    playbackError_ = std::move(message);
}

std::unique_ptr<CaptureStream> ScriptedSoundSystem::openCapture(int deviceId,
                                                                const WaveFormat& format,
                                                                std::size_t framesPerChunk,
                                                                CaptureSink& sink) {
    // The refusals come before anything is recorded: an open that throws here leaves the counters
    // and the last device and format as they were, and a waiting whenNextCaptureOpens() action
    // stays for a later open.
    if (!captureError_.empty()) {
        throw WaveError(captureError_);
    }
    if (!inputPresent_) {
        throw WaveError("The input device is busy or not available: the sound server is not "
                        "running");
    }
    if (capture_ != nullptr) {
        throw WaveError("The scripted input device is already open.");
    }
    if (onCaptureOpen_) {
        // The member is emptied before the action runs, so the action can set another one for the
        // open after this.
        std::exchange(onCaptureOpen_, {})();
    }
    // capture_ stays null on this path, so captureOpen(), feed() and captureCloses() take no
    // notice of the hanging stream.
    if (hangNext_) {
        ++captureOpens_;
        lastCaptureDevice_ = deviceId;
        lastCaptureFormat_ = format;
        lastFramesPerChunk_ = framesPerChunk;
        const auto bytesPerFrame = static_cast<std::size_t>(format.bytesPerFrame());
        // read() copies and pads by this size, so it must be set before the stream can read: 1024
        // frames of 4 bytes make 4096.
        hangNext_->setChunkBytes(framesPerChunk * bytesPerFrame);
        return std::make_unique<PortAudioCaptureStream>(std::exchange(hangNext_, nullptr),
                                                        framesPerChunk, bytesPerFrame,
                                                        format.sampleRate, sink);
    }
    auto stream = std::make_unique<Capture>(*this, sink);
    capture_ = stream.get();
    ++captureOpens_;
    lastCaptureDevice_ = deviceId;
    lastCaptureFormat_ = format;
    lastFramesPerChunk_ = framesPerChunk;
    return stream;
}

std::unique_ptr<PlaybackStream>
ScriptedSoundSystem::openPlayback(int deviceId, const WaveFormat& format, PlaybackSource& source) {
    if (!playbackError_.empty()) {
        throw WaveError(playbackError_);
    }
    if (playback_ != nullptr) {
        throw WaveError("The scripted output device is already open.");
    }
    auto stream = std::make_unique<Playback>(*this, source);
    playback_ = stream.get();
    ++playbackOpens_;
    lastPlaybackDevice_ = deviceId;
    lastPlaybackFormat_ = format;
    return stream;
}

// The sink is called directly and its answer passed on. Bytes fed to a stopped stream are dropped.
bool ScriptedSoundSystem::feed(const void* data, std::size_t bytes) {
    if (capture_ == nullptr || !capture_->running()) {
        return false;
    }
    return capture_->sink().deliver(data, bytes);
}

bool ScriptedSoundSystem::feed(const std::vector<std::uint8_t>& bytes) {
    return feed(bytes.data(), bytes.size());
}

// Needs only an open stream, not a started one as feed() does.
void ScriptedSoundSystem::reportOverflow() {
    if (capture_ != nullptr) {
        capture_->sink().inputOverflowed();
    }
}

namespace {

// More frames than any chunk: a read then gets what is left of the sound,
// padded with silence.
constexpr signed long kWholeChunk = std::numeric_limits<signed long>::max() / 2;

} // namespace

// Shared ownership lets the test release and query the device while the stream reads it. A second
// call before the next open replaces the first device.
std::shared_ptr<ScriptedSoundSystem::HangingInput>
ScriptedSoundSystem::hangNextCapture(std::vector<std::uint8_t> before) {
    hangNext_ = std::make_shared<HangingInput>(std::move(before));
    return hangNext_;
}

// release_ is never reset, so a release that comes before the device blocks still counts, and
// later looks return at once.
void ScriptedSoundSystem::HangingInput::release() {
    {
        const std::lock_guard lock(mutex_);
        release_ = true;
    }
    released_.notify_all();
}

bool ScriptedSoundSystem::HangingInput::hanging() const {
    const std::lock_guard lock(mutex_);
    return hanging_;
}

bool ScriptedSoundSystem::HangingInput::returned() const {
    const std::lock_guard lock(mutex_);
    return returned_;
}

signed long ScriptedSoundSystem::HangingInput::readAvailable() {
    // handedOver_ needs no lock because only readAvailable() and read() touch it, both called by
    // the stream.
    if (handedOver_ < before_.size()) {
        return kWholeChunk;
    }
    std::unique_lock lock(mutex_);
    hanging_ = true;
    // The wait gives up the mutex, so hanging() can answer meanwhile. The predicate covers an
    // early release and spurious wake-ups; the result is false only when the time ran out with no
    // release.
    const bool released = released_.wait_for(lock, kSafetyRelease, [this] { return release_; });
    hanging_ = false;
    returned_ = true;
    // A device that answers again has sound to read (silence); one that
    // gave up has failed.
    return released ? kWholeChunk : static_cast<signed long>(paInternalError);
}

// Fills a whole chunk whatever frame count is passed. With 10000 bytes to hand over and chunks of
// 4096, the third read copies 1808 bytes and zeroes the other 2288; later reads are all zeros.
PaError ScriptedSoundSystem::HangingInput::read(void* data, unsigned long) {
    const std::size_t n = std::min(chunkBytes_, before_.size() - handedOver_);
    std::memcpy(data, before_.data() + handedOver_, n);
    std::memset(static_cast<std::uint8_t*>(data) + n, 0, chunkBytes_ - n);
    handedOver_ += n;
    return paNoError;
}

bool ScriptedSoundSystem::captureRunning() const {
    return capture_ != nullptr && capture_->running();
}

std::vector<std::uint8_t> ScriptedSoundSystem::pull(std::size_t bytes) {
    if (playback_ == nullptr || !playback_->running()) {
        return {};
    }
    return playback_->pull(bytes);
}

// A stream whose source ran dry no longer counts as running, even if nobody has called stop().
bool ScriptedSoundSystem::playbackRunning() const {
    return playback_ != nullptr && playback_->running() && !playback_->finished();
}

} // namespace kavoth::audio
