/*
 * Puts device numbers, streams and the choice of sound system on top of one shared server
 * connection. Opening a stream first turns the device number into the server's name through
 * deviceKey, which throws a readable WaveError when that fails, and then hands the name and a
 * share of the connection to a new stream. OpenDesktopSoundSystem tries this system first and
 * falls back to PortAudio when its construction throws a WaveError.
 */
#include "audio/PulseSoundSystem.h"

#include "audio/PortAudioSoundSystem.h"
#include "audio/PulseCaptureStream.h"
#include "audio/PulseConnection.h"
#include "audio/PulsePlaybackStream.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace kavoth::audio {

namespace {

// A server that runs answers an open within milliseconds; one that does not
// answer in this time is frozen or overloaded, and the caller (the UI
// thread) must not wait longer.
constexpr std::chrono::milliseconds kOpenAnswerLimit{2000};

using Direction = PulseConnection::Direction;

// The server's name of device `deviceId`, empty for the default device.
std::string deviceKey(const PulseConnection& connection, Direction direction, int deviceId) {
    const bool input = direction == Direction::Input;
    const char* what = input ? "input" : "output";
    // A server that does not respond is reported first, so that its silence is not mistaken for a
    // missing device.
    if (connection.NotAnswering()) {
        throw WaveError(std::string("The ") + what +
                        " device is not answering: the sound server does not respond");
    }
    const PulseConnection::Resolved resolved = connection.Resolve(direction, deviceId);
    // A number that is not known at all differs from a known device that is not there now. An
    // unknown 7 gives "there is no input device number 7"; a known one gives its name, or says
    // that the server has none or is not running.
    if (!resolved.known) {
        throw WaveError(std::string("The ") + what +
                        " device is busy or not available: there is no " + what +
                        " device number " + std::to_string(deviceId));
    }
    if (!resolved.listed) {
        throw WaveError(std::string("The ") + what + " device is busy or not available: " +
                        (connection.Connected()
                             ? (resolved.key.empty() ? std::string("the server has none")
                                                     : "\"" + resolved.key + "\" is not there")
                             : std::string("the sound server is not running")));
    }
    return resolved.key;
}

} // namespace

// Lets the header declare the connection without including PulseConnection. As a derived class,
// its shared pointer converts to the one the streams take.
class PulseSoundSystem::Connection : public PulseConnection {
public:
    using PulseConnection::PulseConnection;
};

PulseSoundSystem::PulseSoundSystem(std::chrono::milliseconds answerWithin)
    : connection_(std::make_shared<Connection>(answerWithin)) {}

PulseSoundSystem::~PulseSoundSystem() {
    // Open streams hold shares of the connection and can keep it alive after this object, so the
    // listener is taken away here, lest it be called when its owner is gone.
    connection_->SetListener({});
}

std::vector<DeviceInfo> PulseSoundSystem::inputDevices() {
    return connection_->Devices(Direction::Input);
}

std::vector<DeviceInfo> PulseSoundSystem::outputDevices() {
    return connection_->Devices(Direction::Output);
}

// Answers false where deviceKey would throw: not connected, not answering or not listed.
bool PulseSoundSystem::inputPresent(int deviceId) {
    return connection_->Connected() && !connection_->NotAnswering() &&
           connection_->Resolve(Direction::Input, deviceId).listed;
}

void PulseSoundSystem::setDevicesChanged(std::function<void()> listener) {
    connection_->SetListener(std::move(listener));
}

std::string PulseSoundSystem::serverName() const {
    return connection_->ServerName();
}

bool PulseSoundSystem::connected() const {
    return connection_->Connected();
}

std::unique_ptr<CaptureStream> PulseSoundSystem::openCapture(int deviceId, const WaveFormat& format,
                                                             std::size_t framesPerChunk,
                                                             CaptureSink& sink) {
    PulseConnection::SampleSpecOf(format, "input");
    const std::string key = deviceKey(*connection_, Direction::Input, deviceId);
    return std::make_unique<PulseCaptureStream>(connection_, key, format, framesPerChunk, sink,
                                                kOpenAnswerLimit);
}

// The stream keeps the source by reference, so the source must outlive it. The wait for the
// server's answer happens inside the constructor, which means that a returned stream is connected
// but still silent until start().
std::unique_ptr<PlaybackStream>
PulseSoundSystem::openPlayback(int deviceId, const WaveFormat& format, PlaybackSource& source) {
    PulseConnection::SampleSpecOf(format, "output");
    const std::string key = deviceKey(*connection_, Direction::Output, deviceId);
    return std::make_unique<PulsePlaybackStream>(connection_, key, format, source,
                                                 kOpenAnswerLimit);
}

std::unique_ptr<SoundSystem> OpenDesktopSoundSystem(std::string* chosen) {
    const char* forced = std::getenv("KAVOTH_SOUND_SYSTEM");
    // A std::string must not be made from a null pointer, so an unset variable becomes the empty
    // string.
    const std::string choice = forced != nullptr ? forced : "";
    const auto say = [chosen](std::string line) {
        if (chosen != nullptr) {
            *chosen = std::move(line);
        }
    };
    // Only the exact value "alsa" skips the server. Unset, "pulse" or another value tries it and
    // still falls back to PortAudio when it fails.
    if (choice != "alsa") {
        try {
            auto server = std::make_unique<PulseSoundSystem>();
            // Said only once the constructor has returned, when the server's name can be asked
            // for.
            say("the sound server (" + server->serverName() + ")");
            return server;
        } catch (const WaveError& error) {
            say(std::string("ALSA through PortAudio: ") + error.what());
        }
    } else {
        say("ALSA through PortAudio, as KAVOTH_SOUND_SYSTEM asks");
    }
    return std::make_unique<PortAudioSoundSystem>();
}

} // namespace kavoth::audio
