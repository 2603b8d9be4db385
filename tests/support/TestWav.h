#pragma once
// Sound files for the tests, written and read back through libsndfile as
// another program would: test input in any format libsndfile writes, and
// what a player makes of the files the recorder, the splitter and the
// encoder wrote (MP3s included, which libsndfile decodes through mpg123).

#include <sndfile.h>

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kavoth::test {

struct TestWav {
    bool opened = false;
    SF_INFO info{};
    std::string chunkId;            // the file's first four bytes
    std::vector<short> samples;     // ReadWav: every sample as 16-bit, interleaved
    std::vector<std::uint8_t> data; // ReadWavData: the sample bytes as stored
    std::int64_t framesRead = 0;    // frames that could be read
    std::map<int, QString> strings; // ReadWav: SF_STR_* to text, the tags found

    int channels() const { return info.channels; }
    int sampleRate() const { return info.samplerate; }
    bool pcm16() const { return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16; }
};

// The format, tags and samples of the file at `path`, read to its end;
// `opened` false when libsndfile cannot read it. 8-bit samples come widened
// to 16 bits by a left shift, wider ones narrowed.
TestWav ReadWav(const QString& path);

// The format and the sample bytes as the file stores them, for 8-bit
// unsigned, 16-bit and packed 24-bit PCM WAV files.
TestWav ReadWavData(const QString& path);

// Writes interleaved 16-bit `samples` to a new file at `path` in `format`
// (SF_FORMAT_WAV | SF_FORMAT_PCM_16 and the like), which libsndfile
// converts them to. Fails, saying why, unless every sample was written and
// the file closed cleanly.
::testing::AssertionResult WriteWav(const QString& path, int sampleRate, int channels, int format,
                                    const std::vector<short>& samples);

// Writes `data` as the file's sample bytes, stored as they are: 8-bit
// unsigned or 16-bit little-endian PCM as `format` says.
::testing::AssertionResult WriteWavData(const QString& path, int sampleRate, int channels,
                                        int format, const std::vector<std::uint8_t>& data);

} // namespace kavoth::test
