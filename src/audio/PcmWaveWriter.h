#pragma once
// Writes one PCM WAV file with format tag 1 (WAVE_FORMAT_PCM): mono or
// stereo, 8-bit unsigned or 16-bit signed little-endian samples. The one
// place where track files get their header, for the recorder and the
// splitter alike.
//
// The file starts "RIFF" "WAVE", then a "JUNK" chunk that keeps room for a
// "ds64" chunk, "fmt " (16 bytes) and "data". The header is rewritten after
// every write, so the file is a valid WAV file at every moment. When a size
// no longer fits in 32 bits, the file turns into RF64 in place: "RF64", the
// JUNK chunk becomes "ds64" with the 64-bit sizes, and the 32-bit size
// fields read 0xFFFFFFFF. Once it is closed, an odd data chunk is followed by
// its pad byte, and by the chunks of the tags set for it (setTags).
//
// The header is written here rather than by libsndfile because its RF64
// writer stores every file as WAVE_FORMAT_EXTENSIBLE, which many players and
// tools refuse.
//
// Threads: one thread at a time. Plain C++ without Qt, so that the splitter
// builds it too.

#include "audio/TrackFileWriter.h"
#include "audio/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavoth::audio {

class PcmWaveWriter final : public TrackFileWriter {
public:
    // Bytes before the first sample.
    static constexpr std::uint64_t kHeaderBytes = 80;

    // Takes ownership of `fd`, open for writing on an empty file, and writes
    // the header. Throws std::invalid_argument for a format other than mono
    // or stereo at 8 or 16 bits, std::system_error when the header cannot be
    // written; `fd` is closed then too.
    PcmWaveWriter(int fd, const WaveFormat& format);
    // Completes the file as close() would, without reporting errors.
    ~PcmWaveWriter() override;
    PcmWaveWriter(const PcmWaveWriter&) = delete;
    PcmWaveWriter& operator=(const PcmWaveWriter&) = delete;

    // Appends whole frames of `bytes` (a partial frame at the end is left
    // out) and returns the bytes stored. Throws std::system_error when not
    // all of them could be stored; the whole frames stored before the error
    // stay in a valid file.
    std::size_t write(const void* data, std::size_t bytes) override;
    void setTags(const TrackTags& tags) override;
    // Adds the pad byte an odd data chunk needs and the tags' chunks, then
    // writes the final header, which takes them in. Throws
    // std::system_error.
    void finish() override;
    // Flushes what was written to the disk. Throws std::system_error.
    void sync() override;
    // finish(), then closes the file; after finish() with nothing written
    // since, it writes nothing more. Throws std::system_error. Does nothing
    // once closed.
    void close() override;

    std::uint64_t dataBytes() const override { return dataBytes_; }
    std::uint64_t fileBytes() const override {
        return kHeaderBytes + dataBytes_ + (padded_ ? 1 : 0) + trailerBytes_;
    }

private:
    int writeHeader() const noexcept;
    int finishNoThrow() noexcept;

    int fd_;
    int frameBytes_;
    WaveFormat format_;
    std::uint64_t dataBytes_ = 0;
    bool padded_ = false;
    bool finished_ = false;             // nothing written since finish()
    std::vector<std::uint8_t> trailer_; // the tags' chunks
    std::uint64_t trailerBytes_ = 0;    // of them in the file
};

} // namespace kavoth::audio
