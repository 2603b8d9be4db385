#pragma once
// Reads back a 16-bit PCM WAV file that a recording wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace kavoth::audio::test {

struct TestWav {
    bool opened = false;
    int channels = 0;
    int sampleRate = 0;
    bool pcm16 = false;
    std::vector<std::int16_t> samples; // interleaved

    static TestWav read(const std::string& path);
};

} // namespace kavoth::audio::test
