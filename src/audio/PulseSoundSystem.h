#pragma once
// The sound devices as the desktop's sound server sees them, through its own
// client library: PulseAudio, or PipeWire's PulseAudio service, which serves
// the same protocol.
//
// Input devices are the server's sources, the monitors of its sinks ("Monitor
// of ...": what the computer plays) included; output devices are its sinks.
// Each list starts with the default device (number -1, key
// "@DEFAULT_SOURCE@" or "@DEFAULT_SINK@": whatever the server's default is
// when a stream opens), then the server's current default device, then the
// others in the server's order. A device is known by the server's own name
// (DeviceInfo::key) and keeps its number while the program runs, however
// devices come and go and however often the server restarts.
//
// One connection serves every stream; its thread (the library's threaded
// main loop) sleeps until the server has something to say, which for a
// capture stream is a fragment of about one chunk. When the connection is
// lost (the server ended or restarted) every stream's sink or source is told
// (CaptureSink::deviceLost), and the connection is tried again about every
// second until the server answers; the device listener is called each time
// the devices or the connection change.
//
// A stream opened on a named device stays on it: should the device go away,
// the stream ends (and its sink is told) rather than move to another device.
// The default device follows the server's default.
//
// Threads: every member on one thread (the UI thread), but the device
// listener, which is called on the connection's thread. Capture sinks and
// playback sources are called on the connection's thread, never once their
// stream's stop() has returned.

#include "audio/SoundSystem.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kavoth::audio {

class PulseSoundSystem : public SoundSystem {
public:
    static constexpr const char* kDefaultSourceKey = "@DEFAULT_SOURCE@";
    static constexpr const char* kDefaultSinkKey = "@DEFAULT_SINK@";

    // Connects to the server and lists its devices. Throws WaveError when no
    // server answers within `answerWithin` (none runs, or it is not
    // answering): the caller then uses PortAudio over ALSA.
    explicit PulseSoundSystem(std::chrono::milliseconds answerWithin = std::chrono::seconds(2));
    ~PulseSoundSystem() override;
    PulseSoundSystem(const PulseSoundSystem&) = delete;
    PulseSoundSystem& operator=(const PulseSoundSystem&) = delete;

    std::vector<DeviceInfo> inputDevices() override;
    std::vector<DeviceInfo> outputDevices() override;
    bool namesDevices() const override { return true; }
    bool inputPresent(int deviceId) override;
    void setDevicesChanged(std::function<void()> listener) override;

    // The server's name and version, as it tells them ("pulseaudio 16.1",
    // "PulseAudio (on PipeWire 0.3.65) 15.0.0"); empty while not connected.
    std::string serverName() const;
    // Connected to the server now.
    bool connected() const;

    // 8-bit PCM as u8, 16-bit as s16le, at the format's rate and channels:
    // the server converts whatever its device runs at. Capture asks for
    // fragments of one chunk. Opening waits (bounded) for the server's
    // answer; throws WaveError when the device is missing, the server
    // refuses the format or does not answer.
    std::unique_ptr<CaptureStream> openCapture(int deviceId, const WaveFormat& format,
                                               std::size_t framesPerChunk,
                                               CaptureSink& sink) override;
    std::unique_ptr<PlaybackStream> openPlayback(int deviceId, const WaveFormat& format,
                                                 PlaybackSource& source) override;

private:
    class Connection;
    std::shared_ptr<Connection> connection_;
};

// The sound system the program uses: the sound server's when one answers,
// otherwise PortAudio over ALSA. KAVOTH_SOUND_SYSTEM=alsa (or "pulse") in the
// environment chooses one without asking. `chosen`, when given, gets a
// short line that says which one is used and why.
std::unique_ptr<SoundSystem> OpenDesktopSoundSystem(std::string* chosen = nullptr);

} // namespace kavoth::audio
