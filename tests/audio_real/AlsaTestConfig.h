#pragma once
// An ALSA configuration of this test process's own, with two named file
// devices beside everything the system's configuration defines:
//
//   kavoth_test_signal  capture: reads the test signal from a raw file, as
//                       fast as it is asked for (not paced in real time)
//   kavoth_test_side    capture: a record side, the test signal with a pause
//                       of digital silence in it, as fast as it is asked for
//   kavoth_test_output  playback: writes what is played to a raw file
//
// ALSA reads its configuration once, when a process first uses it, so
// instance() must run before PortAudio is first initialised; every test of
// this binary calls it first, so the binary works both as one process and
// one test at a time. The devices are chosen by name: `default` is left to
// the system (Debian hands it to a sound server whenever one runs).

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavoth::audio::test {

class AlsaTestConfig {
public:
    static constexpr const char* kCaptureDevice = "kavoth_test_signal";
    static constexpr const char* kPlaybackDevice = "kavoth_test_output";
    static constexpr const char* kSideDevice = "kavoth_test_side";
    // The record side in recorder buffers of 2024 frames: sound, a pause of
    // digital silence, sound.
    static constexpr std::size_t kSideBufferFrames = 2024;
    static constexpr std::size_t kSideSoundBuffers = 30;
    static constexpr std::size_t kSidePauseBuffers = 20;
    static constexpr std::size_t kSideFrames =
        (kSideSoundBuffers + kSidePauseBuffers + 60) * kSideBufferFrames;
    // Eight seconds of the test signal (16-bit stereo, 44100 Hz), more than
    // any test records: past its end ALSA's file device repeats stale buffer
    // contents instead of silence.
    static constexpr std::size_t kSignalFrames = 8 * 44100;

    // Writes the files and points ALSA_CONFIG_PATH at them, once per process.
    static const AlsaTestConfig& instance();

    std::string signalPath() const;
    std::string playedPath() const;
    const std::vector<std::uint8_t>& signalBytes() const { return signal_; }
    std::string sidePath() const;
    const std::vector<std::uint8_t>& sideBytes() const { return side_; }

private:
    AlsaTestConfig();

    QTemporaryDir dir_;
    std::vector<std::uint8_t> signal_;
    std::vector<std::uint8_t> side_;
};

} // namespace kavoth::audio::test
