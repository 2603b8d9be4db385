#pragma once
// The sound devices as PortAudio sees them.
//
// Input devices are PortAudio's devices that have input channels, output
// devices those that have output channels, each numbered 0 upward in
// PortAudio's order. Either list starts with the default device of its
// direction (number -1) whenever the direction has any device at all, so a
// device list can be shown as it comes.
//
// PortAudio stays initialised while the system or any stream it opened
// lives; the devices are those present when the system was created (ALSA
// reads its configuration, ALSA_CONFIG_PATH included, at that moment).
//
// Threads: every member on one thread (the UI thread). Capture streams read
// on a thread of their own; playback streams are filled on PortAudio's.

#include "audio/PortAudioLibrary.h"
#include "audio/SoundSystem.h"

#include <portaudio.h>

#include <memory>
#include <vector>

namespace kavoth::audio {

class PortAudioSoundSystem : public SoundSystem {
public:
    // Throws WaveError when PortAudio cannot be initialised.
    PortAudioSoundSystem();
    ~PortAudioSoundSystem() override;
    PortAudioSoundSystem(const PortAudioSoundSystem&) = delete;
    PortAudioSoundSystem& operator=(const PortAudioSoundSystem&) = delete;

    std::vector<DeviceInfo> inputDevices() override;
    std::vector<DeviceInfo> outputDevices() override;

    // 24-bit PCM as paInt24 (packed in 3 bytes), 16-bit as paInt16, 8-bit
    // as paUInt8. Capture asks for a generous latency: a recorder needs no
    // low one, and a large device buffer rides out a busy machine without
    // losing sound. The device still hands the sound over about a chunk at a
    // time.
    std::unique_ptr<CaptureStream> openCapture(int deviceId, const WaveFormat& format,
                                               std::size_t framesPerChunk,
                                               CaptureSink& sink) override;
    std::unique_ptr<PlaybackStream> openPlayback(int deviceId, const WaveFormat& format,
                                                 PlaybackSource& source) override;

    // The devices whose streams had to be left behind, hanging in the sound
    // library: they are not opened again by this sound system.
    struct NotAnswering;

private:
    enum class Direction { Input, Output };

    std::vector<DeviceInfo> devices(Direction direction) const;
    // PortAudio's index of device `deviceId` of that direction; throws
    // WaveError for a number that stands for no device.
    PaDeviceIndex resolve(int deviceId, Direction direction) const;

    std::shared_ptr<PortAudioLibrary> library_;
    std::shared_ptr<NotAnswering> notAnswering_;
};

} // namespace kavoth::audio
