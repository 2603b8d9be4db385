/*
 * Pairs PortAudio's initialise and terminate calls with an object's lifetime, and turns its error
 * codes into readable text.
 */
#include "audio/PortAudioLibrary.h"

#include "audio/SoundLibraryLog.h"
#include "audio/WaveFormat.h"

namespace kavoth::audio {

PortAudioLibrary::PortAudioLibrary() {
    SoundLibraryLog::Install();
    PaError error = paNoError;
    SoundLibraryLog::Quietly([&error] { error = Pa_Initialize(); });
    if (error != paNoError) {
        // Throwing here means the destructor never runs, so a failed Pa_Initialize is not matched
        // by a Pa_Terminate.
        throw WaveError("The sound system could not be started: " + errorText(error));
    }
}

PortAudioLibrary::~PortAudioLibrary() {
    Pa_Terminate();
}

std::string PortAudioLibrary::errorText(PaError error) {
    std::string text = Pa_GetErrorText(error);
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        // Without host text the general message stands alone, with no empty brackets after it.
        if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0') {
            text += " (";
            text += host->errorText;
            text += ")";
        }
    }
    return text;
}

} // namespace kavoth::audio
