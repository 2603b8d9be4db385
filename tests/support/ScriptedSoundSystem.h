#pragma once
// A sound system for tests: devices that the test scripts buffer by buffer
// instead of a sound card.
//
// Threads: everything runs on the test's (UI) thread, sink and source calls
// included; the scripted capture device has no thread of its own (a
// HangingInput has: the program's reading thread). The system
// must outlive the streams it opened.

#include "audio/PortAudioCaptureStream.h"
#include "audio/SoundSystem.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavoth::audio {

class ScriptedSoundSystem : public SoundSystem {
public:
    ScriptedSoundSystem();
    ~ScriptedSoundSystem() override;
    ScriptedSoundSystem(const ScriptedSoundSystem&) = delete;
    ScriptedSoundSystem& operator=(const ScriptedSoundSystem&) = delete;

    // The devices numbered 0 upward, in order; each is given its number as
    // its id. As the real sound system does, the lists reported put the
    // default device (-1, named "Default device") before them.
    void setInputDevices(std::vector<DeviceInfo> devices);
    void setOutputDevices(std::vector<DeviceInfo> devices);
    std::vector<DeviceInfo> inputDevices() override;
    std::vector<DeviceInfo> outputDevices() override;

    // Devices named as a sound server names them: each keeps the id and the
    // key it is given, and the default device put before them is keyed
    // "@DEFAULT_SOURCE@" or "@DEFAULT_SINK@". namesDevices() is true from
    // then on.
    void setNamedInputDevices(std::vector<DeviceInfo> devices);
    void setNamedOutputDevices(std::vector<DeviceInfo> devices);
    bool namesDevices() const override { return named_; }

    // While false, no input device is present (the sound server is gone):
    // inputPresent() answers false and opening a capture stream throws.
    void setInputPresent(bool present) { inputPresent_ = present; }
    bool inputPresent(int deviceId) override;
    // The open capture stream's device goes away: its sink is told, and it
    // delivers nothing more.
    void loseCapture();
    void setDevicesChanged(std::function<void()> listener) override {
        devicesChanged_ = std::move(listener);
    }
    // Calls the listener, as a sound server's thread does when devices
    // come or go.
    void announceDevicesChanged();

    // While not empty, opening a stream of that direction throws WaveError
    // with this message (a busy or missing device).
    void setCaptureError(std::string message);
    void setPlaybackError(std::string message);

    // Runs once, when the next capture stream is opened (before the caller
    // goes on): what else happens on the machine while a device opens.
    void whenNextCaptureOpens(std::function<void()> action) { onCaptureOpen_ = std::move(action); }

    // An input device that hangs, as ALSA's pulse plugin does inside its
    // read when the sound server freezes. The program's own reading thread
    // (PortAudioCaptureStream) reads it: it hands over the sound it was
    // given, a chunk per read, and then blocks inside the next look at the
    // device until release(). So that a reader which waits for it cannot
    // hang a test for good, it also gives up by itself after kSafetyRelease,
    // reporting a failed device.
    class HangingInput;
    // The next capture stream opened reads `before` from a hanging device.
    std::shared_ptr<HangingInput> hangNextCapture(std::vector<std::uint8_t> before);

    std::unique_ptr<CaptureStream> openCapture(int deviceId, const WaveFormat& format,
                                               std::size_t framesPerChunk,
                                               CaptureSink& sink) override;
    std::unique_ptr<PlaybackStream> openPlayback(int deviceId, const WaveFormat& format,
                                                 PlaybackSource& source) override;

    // Hands bytes to the open, started capture stream's sink. False when no
    // capture stream runs or the sink is shutting down.
    bool feed(const void* data, std::size_t bytes);
    bool feed(const std::vector<std::uint8_t>& bytes);
    // The device reports that its own buffer overflowed.
    void reportOverflow();

    bool captureOpen() const { return capture_ != nullptr; }
    bool captureRunning() const;
    int captureOpens() const { return captureOpens_; }
    int captureCloses() const { return captureCloses_; }
    int lastCaptureDevice() const { return lastCaptureDevice_; }
    WaveFormat lastCaptureFormat() const { return lastCaptureFormat_; }
    std::size_t lastFramesPerChunk() const { return lastFramesPerChunk_; }

    // Asks the open, started playback stream's source for up to `bytes`,
    // as the device would; a short answer finishes the stream.
    std::vector<std::uint8_t> pull(std::size_t bytes);
    bool playbackOpen() const { return playback_ != nullptr; }
    bool playbackRunning() const;
    int playbackOpens() const { return playbackOpens_; }
    int playbackCloses() const { return playbackCloses_; }
    int lastPlaybackDevice() const { return lastPlaybackDevice_; }
    WaveFormat lastPlaybackFormat() const { return lastPlaybackFormat_; }

private:
    class Capture;
    class Playback;

    std::vector<DeviceInfo> inputs_;
    std::vector<DeviceInfo> outputs_;
    bool named_ = false;
    bool inputPresent_ = true;
    std::function<void()> devicesChanged_;
    std::string captureError_;
    std::shared_ptr<HangingInput> hangNext_;
    std::function<void()> onCaptureOpen_;
    std::string playbackError_;

    Capture* capture_ = nullptr;
    int captureOpens_ = 0;
    int captureCloses_ = 0;
    int lastCaptureDevice_ = kDefaultDevice;
    WaveFormat lastCaptureFormat_;
    std::size_t lastFramesPerChunk_ = 0;

    Playback* playback_ = nullptr;
    int playbackOpens_ = 0;
    int playbackCloses_ = 0;
    int lastPlaybackDevice_ = kDefaultDevice;
    WaveFormat lastPlaybackFormat_;
};

class ScriptedSoundSystem::HangingInput final : public PortAudioCaptureStream::Device {
public:
    static constexpr std::chrono::seconds kSafetyRelease{10};

    explicit HangingInput(std::vector<std::uint8_t> before) : before_(std::move(before)) {}

    // Lets the blocked look return, finding a chunk of silence to read.
    void release();
    // The device is blocked now.
    bool hanging() const;
    // It was blocked and has returned since.
    bool returned() const;
    // The bytes of a chunk, from the stream's format; before the stream starts.
    void setChunkBytes(std::size_t bytes) { chunkBytes_ = bytes; }

    PaError start() override { return paNoError; }
    signed long readAvailable() override;
    PaError read(void* data, unsigned long frames) override;
    PaError stop() override { return paNoError; }

private:
    std::vector<std::uint8_t> before_;
    std::size_t handedOver_ = 0;
    std::size_t chunkBytes_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    bool hanging_ = false;
    bool returned_ = false;
};

} // namespace kavoth::audio
