#include "audio/PortAudioSoundSystem.h"

#include "audio/PortAudioCaptureStream.h"
#include "audio/PortAudioPlaybackStream.h"
#include "audio/PortAudioStream.h"
#include "audio/WaveFormat.h"

#include <pa_linux_alsa.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

namespace kavoth::audio {

namespace {

// A recorder needs no low latency, and a large device buffer rides out a
// busy machine without losing sound.
constexpr double kMinimumCaptureLatency = 0.5;
// Playback need not react faster than a press of Stop.
constexpr double kMinimumPlaybackLatency = 0.1;
// A sound server hands a capture stream its sound a device period at a time,
// and PipeWire runs its whole graph in cycles no longer than the shortest
// period any stream asks for, at a cost to every program on the desktop; its
// usual cycle is about this long.
constexpr double kMinimumCapturePeriod = 0.02;
// What PortAudio's ALSA host divides a device buffer into unless told.
constexpr int kAlsaDefaultPeriods = 4;

} // namespace

// The devices whose streams were left behind, hanging in the sound library
// (a frozen sound server): opening them again would hang the opening thread
// the same way, so they are refused until the program ends. Their numbers
// stay valid as long, since PortAudio is never terminated once a stream has
// been left behind. Any thread.
struct PortAudioSoundSystem::NotAnswering {
    std::mutex mutex;
    std::set<PaDeviceIndex> devices;

    void Mark(PaDeviceIndex device) {
        const std::lock_guard lock(mutex);
        devices.insert(device);
    }
    void RefuseIfMarked(PaDeviceIndex device, const char* what) {
        const std::lock_guard lock(mutex);
        if (devices.count(device) != 0) {
            throw WaveError(std::string("The ") + what +
                            " device is not answering; it is not used again until the program "
                            "is restarted");
        }
    }
};

namespace {

using NotAnswering = std::shared_ptr<PortAudioSoundSystem::NotAnswering>;

// A capture or playback stream that notes its device as not answering when
// it has to be left behind (its stop gives up on it).
template <typename Stream> class Watched : public Stream {
public:
    Watched(std::unique_ptr<Stream> stream, PaDeviceIndex device, NotAnswering notAnswering)
        : stream_(std::move(stream)), device_(device), notAnswering_(std::move(notAnswering)) {}
    ~Watched() override {
        try {
            Watched::stop();
        } catch (const WaveError&) {
        }
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    void start() override { stream_->start(); }
    void stop() override {
        try {
            stream_->stop();
        } catch (const WaveError&) {
            notAnswering_->Mark(device_);
            throw;
        }
    }

protected:
    std::unique_ptr<Stream> stream_;

private:
    PaDeviceIndex device_;
    NotAnswering notAnswering_;
};

using WatchedCapture = Watched<CaptureStream>;

class WatchedPlayback final : public Watched<PlaybackStream> {
public:
    using Watched::Watched;
    bool finished() const override { return stream_->finished(); }
};

// Four periods of a half-second buffer would hand the sound over in bursts
// of about 130 ms (PipeWire does so): three recorder buffers at
// once, the counters standing still in between, and the meters, which read
// about every 33 ms, finding nothing most of the time. Enough periods for
// each to hold about one chunk, but none shorter than a server's cycle, keep
// the buffer as large and hand the sound over as evenly as it is read. The
// number is PortAudio's own setting for every ALSA stream opened next; the
// scope gives it back.
class AlsaCapturePeriods {
public:
    AlsaCapturePeriods(const PaDeviceInfo& info, std::size_t framesPerChunk, double latency,
                       double sampleRate) {
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info.hostApi);
        if (api == nullptr || api->type != paALSA) {
            return;
        }
        // How PortAudio's ALSA host sizes the device buffer for a chunk size
        // and a latency.
        const auto chunk = static_cast<double>(framesPerChunk);
        const double bufferFrames = chunk + std::max(chunk, latency * sampleRate);
        const double periodFrames = std::max(chunk, kMinimumCapturePeriod * sampleRate);
        // Rounded up: PortAudio rounds the period up to whole chunks.
        const int periods = static_cast<int>(std::ceil(bufferFrames / periodFrames));
        set_ = PaAlsa_SetNumPeriods(std::max(kAlsaDefaultPeriods, periods)) == paNoError;
    }
    ~AlsaCapturePeriods() {
        if (set_) {
            PaAlsa_SetNumPeriods(kAlsaDefaultPeriods);
        }
    }
    AlsaCapturePeriods(const AlsaCapturePeriods&) = delete;
    AlsaCapturePeriods& operator=(const AlsaCapturePeriods&) = delete;

private:
    bool set_ = false;
};

int channelsOf(const PaDeviceInfo& info, bool input) {
    return input ? info.maxInputChannels : info.maxOutputChannels;
}

// Indexes of PortAudio's devices with channels in that direction, in
// PortAudio's order.
std::vector<PaDeviceIndex> deviceIndexes(bool input) {
    std::vector<PaDeviceIndex> indexes;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex index = 0; index < count; ++index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info != nullptr && channelsOf(*info, input) > 0) {
            indexes.push_back(index);
        }
    }
    return indexes;
}

// The device's own name, followed by its host API's when the devices come
// from more than one (the same card may then appear twice).
std::string displayName(PaDeviceIndex index, bool withHostApi) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr) {
        return {};
    }
    std::string name = info->name != nullptr ? info->name : "";
    if (withHostApi) {
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        if (api != nullptr && api->name != nullptr) {
            name += " (";
            name += api->name;
            name += ")";
        }
    }
    return name;
}

bool devicesSpanHostApis() {
    std::set<PaHostApiIndex> apis;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex index = 0; index < count; ++index) {
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(index)) {
            apis.insert(info->hostApi);
        }
    }
    return apis.size() > 1;
}

std::string describe(const WaveFormat& format) {
    return std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.bitsPerSample) +
           " bit, " + std::to_string(format.channels) +
           (format.channels == 1 ? " channel" : " channels");
}

PaSampleFormat sampleFormatOf(const WaveFormat& format, const char* direction) {
    if (format.channels >= 1 && format.sampleRate > 0) {
        if (format.bitsPerSample == 16) {
            return paInt16;
        }
        if (format.bitsPerSample == 24) {
            return paInt24; // packed in 3 bytes, little-endian on this platform
        }
        if (format.bitsPerSample == 8) {
            return paUInt8;
        }
    }
    throw WaveError(std::string("The ") + direction + " device refuses the format (" +
                    describe(format) + "): only 8, 16 or 24 bit PCM can be used");
}

[[noreturn]] void throwOpenFailure(PaError error, const char* direction, const WaveFormat& format) {
    const bool refused = error == paInvalidChannelCount || error == paInvalidSampleRate ||
                         error == paSampleFormatNotSupported;
    if (refused) {
        throw WaveError(std::string("The ") + direction + " device refuses the format (" +
                        describe(format) + "): " + PortAudioLibrary::errorText(error));
    }
    throw WaveError(std::string("The ") + direction +
                    " device is busy or not available: " + PortAudioLibrary::errorText(error));
}

} // namespace

PortAudioSoundSystem::PortAudioSoundSystem()
    : library_(std::make_shared<PortAudioLibrary>()),
      notAnswering_(std::make_shared<NotAnswering>()) {}

PortAudioSoundSystem::~PortAudioSoundSystem() = default;

std::vector<DeviceInfo> PortAudioSoundSystem::inputDevices() {
    return devices(Direction::Input);
}

std::vector<DeviceInfo> PortAudioSoundSystem::outputDevices() {
    return devices(Direction::Output);
}

std::vector<DeviceInfo> PortAudioSoundSystem::devices(Direction direction) const {
    const bool input = direction == Direction::Input;
    const std::vector<PaDeviceIndex> indexes = deviceIndexes(input);
    std::vector<DeviceInfo> list;
    if (indexes.empty()) {
        return list;
    }
    const bool withHostApi = devicesSpanHostApis();

    DeviceInfo standard;
    standard.id = kDefaultDevice;
    standard.name = "Default device";
    const PaDeviceIndex mapped = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    if (mapped != paNoDevice) {
        const std::string mappedName = displayName(mapped, withHostApi);
        // ALSA's own default device is called "default"; repeating it says nothing.
        if (!mappedName.empty() && mappedName.rfind("default", 0) != 0) {
            standard.name += " (" + mappedName + ")";
        }
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(mapped)) {
            standard.maxChannels = channelsOf(*info, input);
        }
    }
    list.push_back(standard);

    for (std::size_t number = 0; number < indexes.size(); ++number) {
        DeviceInfo device;
        device.id = static_cast<int>(number);
        device.name = displayName(indexes[number], withHostApi);
        device.maxChannels = channelsOf(*Pa_GetDeviceInfo(indexes[number]), input);
        list.push_back(device);
    }
    return list;
}

PaDeviceIndex PortAudioSoundSystem::resolve(int deviceId, Direction direction) const {
    const bool input = direction == Direction::Input;
    const char* what = input ? "input" : "output";
    if (deviceId == kDefaultDevice) {
        const PaDeviceIndex index =
            input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
        if (index == paNoDevice) {
            throw WaveError(std::string("The ") + what +
                            " device is busy or not available: there is no default " + what +
                            " device");
        }
        return index;
    }
    const std::vector<PaDeviceIndex> indexes = deviceIndexes(input);
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= indexes.size()) {
        throw WaveError(std::string("The ") + what +
                        " device is busy or not available: there is no " + what +
                        " device number " + std::to_string(deviceId));
    }
    return indexes[static_cast<std::size_t>(deviceId)];
}

std::unique_ptr<CaptureStream> PortAudioSoundSystem::openCapture(int deviceId,
                                                                 const WaveFormat& format,
                                                                 std::size_t framesPerChunk,
                                                                 CaptureSink& sink) {
    const PaSampleFormat sampleFormat = sampleFormatOf(format, "input");
    const PaDeviceIndex index = resolve(deviceId, Direction::Input);
    notAnswering_->RefuseIfMarked(index, "input");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);

    PaStreamParameters parameters{};
    parameters.device = index;
    parameters.channelCount = format.channels;
    parameters.sampleFormat = sampleFormat;
    parameters.suggestedLatency = std::max(kMinimumCaptureLatency, info->defaultHighInputLatency);
    parameters.hostApiSpecificStreamInfo = nullptr;

    const std::size_t frames = std::max<std::size_t>(framesPerChunk, 1);
    const AlsaCapturePeriods periods(*info, frames, parameters.suggestedLatency, format.sampleRate);
    PaStream* stream = nullptr;
    const PaError error =
        Pa_OpenStream(&stream, &parameters, nullptr, format.sampleRate,
                      static_cast<unsigned long>(frames), paNoFlag, nullptr, nullptr);
    if (error != paNoError) {
        throwOpenFailure(error, "input", format);
    }
    return std::make_unique<WatchedCapture>(
        std::make_unique<PortAudioCaptureStream>(
            std::make_unique<PortAudioStream>(library_, stream), frames,
            static_cast<std::size_t>(format.bytesPerFrame()), format.sampleRate, sink),
        index, notAnswering_);
}

std::unique_ptr<PlaybackStream>
PortAudioSoundSystem::openPlayback(int deviceId, const WaveFormat& format, PlaybackSource& source) {
    const PaSampleFormat sampleFormat = sampleFormatOf(format, "output");
    const PaDeviceIndex index = resolve(deviceId, Direction::Output);
    notAnswering_->RefuseIfMarked(index, "output");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);

    PaStreamParameters parameters{};
    parameters.device = index;
    parameters.channelCount = format.channels;
    parameters.sampleFormat = sampleFormat;
    parameters.suggestedLatency = std::max(kMinimumPlaybackLatency, info->defaultHighOutputLatency);
    parameters.hostApiSpecificStreamInfo = nullptr;
    PaError error = paNoError;
    auto stream = PortAudioPlaybackStream::open(library_, parameters, format, source, error);
    if (!stream) {
        throwOpenFailure(error, "output", format);
    }
    return std::make_unique<WatchedPlayback>(std::move(stream), index, notAnswering_);
}

} // namespace kavoth::audio
