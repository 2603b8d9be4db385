#pragma once
// 24-bit sound for the tests, written and read through libsndfile as
// integers (the sample shifted up by 8 bits, as libsndfile hands 24-bit
// samples over), so that no step narrows it to 16 bits unnoticed.

#include "audio/SndFile.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kavoth::test {

// 16-bit `samples` in the top 16 bits, noise in the low 8 that a copy
// through 16 bits would lose.
inline std::vector<int> Widened24(const std::vector<short>& samples, std::uint32_t seed = 11) {
    std::vector<int> wide;
    wide.reserve(samples.size());
    for (const short s : samples) {
        seed = seed * 1664525U + 1013904223U;
        wide.push_back(
            static_cast<int>((static_cast<std::uint32_t>(s) << 16) | ((seed >> 24) << 8)));
    }
    return wide;
}

// The samples as a 24-bit WAV stores them: three bytes, little-endian.
inline std::vector<std::uint8_t> Packed24(const std::vector<int>& samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 3);
    for (const int s : samples) {
        const auto u = static_cast<std::uint32_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        bytes.push_back(static_cast<std::uint8_t>(u >> 16));
        bytes.push_back(static_cast<std::uint8_t>(u >> 24));
    }
    return bytes;
}

// Writes interleaved `samples` to a new file in `format` (SF_FORMAT_WAV |
// SF_FORMAT_PCM_24 and the like); false unless all were written.
inline bool WriteInts(const QString& path, int rate, int channels, int format,
                      const std::vector<int>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    audio::SndFile file(QFile::encodeName(path).constData(), SFM_WRITE, info);
    if (!file) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << file.error();
        return false;
    }
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    return sf_writef_int(file.get(), samples.data(), frames) == frames && file.close() == 0;
}

struct IntSamples {
    bool opened = false;
    SF_INFO info{};
    std::vector<int> samples;
};

inline IntSamples ReadInts(const QString& path) {
    IntSamples read;
    audio::SndFile file(QFile::encodeName(path).constData(), SFM_READ, read.info);
    if (!file) {
        return read;
    }
    read.samples.resize(static_cast<std::size_t>(read.info.frames * read.info.channels));
    read.opened =
        sf_readf_int(file.get(), read.samples.data(), read.info.frames) == read.info.frames;
    return read;
}

} // namespace kavoth::test
