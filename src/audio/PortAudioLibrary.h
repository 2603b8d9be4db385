#pragma once
// Keeps PortAudio initialised for as long as an owner holds it: the sound
// system and every stream it opened share one instance, so the library is
// terminated only after the last stream has been closed. A stream left
// behind by a device that hangs is never closed (PortAudioStream), so the
// library it holds is then never terminated either.
//
// PortAudio enumerates the devices (and ALSA reads its configuration) when
// the library is initialised, so a device that appears later is seen only by
// a new instance. What the sound libraries say while they probe the devices
// goes to the sound log (SoundLibraryLog), not to the terminal.
//
// Threads: create and destroy on one thread (the UI thread).

#include <portaudio.h>

#include <string>

namespace kavoth::audio {

class PortAudioLibrary {
public:
    // Throws WaveError when PortAudio cannot be initialised.
    PortAudioLibrary();
    ~PortAudioLibrary();
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;

    // PortAudio's text for `error`, with the host API's own text when the
    // failure came from the host (ALSA's "Device or resource busy", say).
    static std::string errorText(PaError error);
};

} // namespace kavoth::audio
