#pragma once
// The seam between the program and the sound devices. The real
// implementation sits on PortAudio; tests replace it with a scripted device
// that they feed buffer by buffer.

#include "audio/WaveFormat.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kavoth::audio {

// Device number -1 is the sound system's default device; 0 upward are the
// devices of that direction in the sound system's own order.
inline constexpr int kDefaultDevice = -1;

struct DeviceInfo {
    int id = kDefaultDevice;
    std::string name;
    int maxChannels = 0;
};

// Receives captured PCM. Called only on the capture stream's own thread,
// never on the UI thread (except by the scripted test device).
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    // Stores all of `bytes`, waiting for room when the sink is full: a device
    // that is not paced in real time (a file) must lose nothing. Returns false
    // when the sink is shutting down and the stream should stop reading.
    virtual bool deliver(const void* data, std::size_t bytes) = 0;
    // The device itself lost input (its own buffer overflowed).
    virtual void inputOverflowed() = 0;
};

// An open input stream. Destroying it stops and closes it.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Starts delivering to the sink. Throws WaveError when the device fails.
    virtual void start() = 0;
    // Stops delivering; once it returns, the sink is never called again.
    virtual void stop() = 0;
};

// Receives the frames a playback stream needs, on the stream's own thread.
class PlaybackSource {
public:
    virtual ~PlaybackSource() = default;
    // Fills up to `bytes`; returns the bytes written. Fewer than asked (0
    // included) means the end of the sound: the stream drains and ends.
    virtual std::size_t render(void* data, std::size_t bytes) = 0;
};

// An open output stream. Destroying it stops and closes it.
class PlaybackStream {
public:
    virtual ~PlaybackStream() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // True once the source ran dry and everything it gave has been played.
    virtual bool finished() const = 0;
};

class SoundSystem {
public:
    virtual ~SoundSystem() = default;
    // The devices of one direction: when there is any, the default device
    // (id -1) comes first, then the devices 0 upward in order, so an entry's
    // place in the list is its id + 1. Empty when the direction has none.
    virtual std::vector<DeviceInfo> inputDevices() = 0;
    virtual std::vector<DeviceInfo> outputDevices() = 0;

    // Opens input device `deviceId` (-1 the default) in `format`, delivering
    // chunks of about `framesPerChunk` frames. Throws WaveError when the
    // device is missing, busy or refuses the format.
    virtual std::unique_ptr<CaptureStream> openCapture(int deviceId, const WaveFormat& format,
                                                       std::size_t framesPerChunk,
                                                       CaptureSink& sink) = 0;

    // Opens output device `deviceId` (-1 the default) in `format`.
    virtual std::unique_ptr<PlaybackStream> openPlayback(int deviceId, const WaveFormat& format,
                                                         PlaybackSource& source) = 0;
};

} // namespace kavoth::audio
