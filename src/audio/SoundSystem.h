#pragma once
// The seam between the program and the sound devices. Two real
// implementations: one on the sound server's client library (PulseAudio, or
// PipeWire's PulseAudio service), used whenever a server answers, and one on
// PortAudio over ALSA for machines without a server. Tests replace them with
// a scripted device that they feed buffer by buffer.

#include "audio/WaveFormat.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavoth::audio {

// Device number -1 is the sound system's default device; 0 upward are the
// devices of that direction in the sound system's own order.
inline constexpr int kDefaultDevice = -1;
// The number that stands for no device at all.
inline constexpr int kNoDevice = -2;

struct DeviceInfo {
    DeviceInfo() = default;
    DeviceInfo(int id, std::string name, int maxChannels = 0, std::string key = {})
        : id(id), name(std::move(name)), maxChannels(maxChannels), key(std::move(key)) {}

    int id = kDefaultDevice;
    // What the user is shown.
    std::string name;
    int maxChannels = 0;
    // The sound server's own name for the device, which stays the same
    // across restarts and hot-plugs and is what the settings keep; empty
    // where the sound system names no devices (ALSA).
    std::string key;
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
    // The device went away for good (unplugged, or the sound server ended
    // or restarted): this stream delivers nothing more. Called at most once,
    // after the last deliver().
    virtual void deviceLost() {}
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
    // (id -1) comes first, then the devices in the order they are shown.
    // Empty when the direction has none.
    //
    // Where the sound system names its devices (namesDevices()), a device
    // keeps its number while the program runs, however devices come and go,
    // so numbers may be missing from the list; elsewhere the devices are
    // numbered 0 upward and an entry's place in the list is its id + 1.
    virtual std::vector<DeviceInfo> inputDevices() = 0;
    virtual std::vector<DeviceInfo> outputDevices() = 0;

    // True when devices carry keys (DeviceInfo::key) that the settings keep
    // in place of numbers.
    virtual bool namesDevices() const { return false; }
    // The number of the device of that direction listed with `key` (the
    // default device's key included), or kNoDevice when none is.
    int inputDeviceByKey(const std::string& key) { return byKey(inputDevices(), key); }
    int outputDeviceByKey(const std::string& key) { return byKey(outputDevices(), key); }
    // True when input device `deviceId` could be opened now, as far as the
    // sound system can tell without opening it: it is listed, and the sound
    // server (where there is one) is connected.
    virtual bool inputPresent(int deviceId) {
        for (const DeviceInfo& device : inputDevices()) {
            if (device.id == deviceId) {
                return true;
            }
        }
        return false;
    }
    // Called, on any thread, whenever devices come or go or the connection
    // to the sound server is lost or made again; replaces the listener set
    // before, and an empty one stops the calls. A sound system that never
    // sees devices change never calls it.
    virtual void setDevicesChanged(std::function<void()> listener) { (void)listener; }

    // Opens input device `deviceId` (-1 the default) in `format`, delivering
    // chunks of about `framesPerChunk` frames. Throws WaveError when the
    // device is missing, busy or refuses the format.
    virtual std::unique_ptr<CaptureStream> openCapture(int deviceId, const WaveFormat& format,
                                                       std::size_t framesPerChunk,
                                                       CaptureSink& sink) = 0;

    // Opens output device `deviceId` (-1 the default) in `format`.
    virtual std::unique_ptr<PlaybackStream> openPlayback(int deviceId, const WaveFormat& format,
                                                         PlaybackSource& source) = 0;

private:
    static int byKey(const std::vector<DeviceInfo>& devices, const std::string& key) {
        for (const DeviceInfo& device : devices) {
            if (!device.key.empty() && device.key == key) {
                return device.id;
            }
        }
        return kNoDevice;
    }
};

} // namespace kavoth::audio
