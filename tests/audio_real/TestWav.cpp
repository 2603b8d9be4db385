/*
 * Loads a sound file through libsndfile into interleaved 16-bit samples, keeping the header's
 * format beside them.
 */
#include "TestWav.h"

#include <sndfile.h>

namespace kavoth::audio::test {

TestWav TestWav::read(const std::string& path) {
    TestWav wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return wav;
    }
    wav.opened = true;
    wav.channels = info.channels;
    wav.sampleRate = info.samplerate;
    // Reading as short converts other encodings too, so the samples alone would not reveal a
    // different one.
    wav.pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    wav.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_short(file, wav.samples.data(), info.frames);
    // The count is in frames; a short read trims the unfilled tail.
    wav.samples.resize(static_cast<std::size_t>(read * info.channels));
    sf_close(file);
    return wav;
}

} // namespace kavoth::audio::test
