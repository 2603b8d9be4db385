#pragma once
// Reads back what the recorder wrote (through libsndfile with ReadWavData of
// TestWav.h, and here header field by header field), builds recognisable
// test sound, and fills the disk.

#include "support/TestWav.h"

#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kavoth::audio::test {

// The sizes a RIFF/WAVE header states, as a player that trusts the header
// (and, unlike libsndfile, does not repair an unclosed file) reads them.
struct RiffSizes {
    bool valid = false;
    std::uint64_t fileBytes = 0;
    std::uint64_t riffBytes = 0; // the RIFF chunk's size field
    std::uint64_t dataBytes = 0; // the data chunk's size field
};

inline RiffSizes readRiffSizes(const QString& path) {
    RiffSizes out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    const QByteArray head = file.read(4096);
    out.fileBytes = static_cast<std::uint64_t>(file.size());
    const auto u32 = [&](qsizetype at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<std::uint8_t>(head[at + i]);
        }
        return v;
    };
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") {
        return out;
    }
    out.riffBytes = u32(4);
    for (qsizetype at = 12; at + 8 <= head.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        if (head.mid(at, 4) == "data") {
            out.dataBytes = u32(at + 4);
            out.valid = true;
            break;
        }
    }
    return out;
}

// The first `limit` bytes of a file (all of it by default), for checks of
// the header field by field.
inline QByteArray fileBytes(const QString& path, qint64 limit = -1) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return limit < 0 ? file.readAll() : file.read(limit);
}

// A little-endian field of `width` bytes at `at`; 0 past the end.
inline std::uint64_t leField(const QByteArray& bytes, qsizetype at, int width) {
    if (at + width > bytes.size()) {
        return 0;
    }
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return v;
}
inline std::uint64_t le16(const QByteArray& bytes, qsizetype at) {
    return leField(bytes, at, 2);
}
inline std::uint64_t le32(const QByteArray& bytes, qsizetype at) {
    return leField(bytes, at, 4);
}
inline std::uint64_t le64(const QByteArray& bytes, qsizetype at) {
    return leField(bytes, at, 8);
}

// The process's file-size limit stands in for a full disk: the write fails
// with EFBIG part-way through a buffer.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

// Bytes that differ from buffer to buffer and along each buffer, so that a
// lost, doubled or reordered piece shows.
inline std::vector<std::uint8_t> testSound(std::size_t bytes, std::uint32_t seed = 1) {
    std::vector<std::uint8_t> out(bytes);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

inline std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& v, std::size_t from,
                                       std::size_t bytes) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from),
            v.begin() + static_cast<std::ptrdiff_t>(from + bytes)};
}

} // namespace kavoth::audio::test
