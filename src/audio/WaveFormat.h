#pragma once
// PCM format of a recording or a played file, and the state flags that the
// recorder and the player report.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kavoth::audio {

struct WaveFormat {
    int channels = 2;       // 1 mono, 2 stereo
    int bitsPerSample = 16; // 8 (unsigned), 16 or 24 (signed little-endian, 24 packed in 3 bytes)
    int sampleRate = 44100;

    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
    int bytesPerSecond() const { return sampleRate * bytesPerFrame(); }
    friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// State flags as the recorder and the player report them.
enum WaveStateFlag : int {
    wsClosed = 1,
    wsOpen = 2,
    wsActive = 4, // recording or playing
    wsPaused = 8,
};

// A failure of a sound device or a wave file: device missing or busy, file
// not creatable, write error.
class WaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new track's file was not created because its name is taken: a file, a
// folder or a link of that name is there already. Nothing was replaced.
class TrackFileExists : public WaveError {
public:
    using WaveError::WaveError;
};

} // namespace kavoth::audio
