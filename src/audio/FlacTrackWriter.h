#pragma once
// Writes one FLAC track with libFLAC's stream encoder at its standard
// compression level (5).
//
// The file starts "fLaC", STREAMINFO, an empty VORBIS_COMMENT block and a
// PADDING block of kPaddingBytes, so that tags can later be written into
// the file in place, without rewriting the sound. libsndfile's FLAC writer
// can add no padding, which is why the encoder is driven directly.
//
// Each frame goes to the file the moment it is encoded, with nothing held
// back but the samples of the frame being filled (under 0.1 s), so a killed
// program leaves a file that decoders read up to its last whole frame.
// Until the file is finished its STREAMINFO gives the length as unknown and
// no MD5 signature; decoders then read to the end of the file. finish()
// fills in the length, the frame sizes and the signature, and writes the
// tags set for the file (setTags) into the VORBIS_COMMENT block, in place,
// the padding after it shrunk by as much.
//
// Threads: one thread at a time. Plain C++ without Qt.

#include "audio/TrackFileWriter.h"
#include "audio/WaveFormat.h"

#include <FLAC/format.h>
#include <FLAC/stream_encoder.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavoth::audio {

class FlacTrackWriter final : public TrackFileWriter {
public:
    static constexpr unsigned kCompressionLevel = 5;
    static constexpr unsigned kPaddingBytes = 8192;

    // Takes ownership of `fd`, open for writing on an empty file, and writes
    // the metadata blocks. Throws std::invalid_argument for a format other
    // than mono or stereo at 8 or 16 bits, std::system_error when the start
    // of the file cannot be written; `fd` is closed then too.
    FlacTrackWriter(int fd, const WaveFormat& format);
    // Completes the file as close() would, without reporting errors.
    ~FlacTrackWriter() override;
    FlacTrackWriter(const FlacTrackWriter&) = delete;
    FlacTrackWriter& operator=(const FlacTrackWriter&) = delete;

    std::size_t write(const void* data, std::size_t bytes) override;
    // Throws std::length_error when the comments would not fit the
    // VORBIS_COMMENT and PADDING blocks together. Set after finish(), they
    // are written at once (std::system_error).
    void setTags(const TrackTags& tags) override;
    // Encodes the last, partial frame and rewrites STREAMINFO with the
    // length and the MD5 signature. Nothing can be written afterwards.
    void finish() override;
    void sync() override;
    void close() override;

    std::uint64_t dataBytes() const override { return dataBytes_; }
    std::uint64_t fileBytes() const override { return fileBytes_; }

private:
    struct Callbacks;
    int finishNoThrow() noexcept;
    int writeComments() noexcept;
    void noteBlock(const std::uint8_t* block, std::size_t bytes, std::uint32_t samples);
    void release() noexcept;

    int fd_;
    WaveFormat format_;
    FLAC__StreamEncoder* encoder_ = nullptr;
    FLAC__StreamMetadata* metadata_[2] = {nullptr, nullptr};
    std::vector<std::int32_t> samples_;
    std::uint64_t position_ = 0;
    std::uint64_t fileBytes_ = 0;
    std::uint64_t dataBytes_ = 0;
    int error_ = 0;
    bool finished_ = false;
    // Where the VORBIS_COMMENT block starts and the PADDING block after it
    // ends, as the encoder wrote them, and the encoder's vendor text.
    std::uint64_t commentsAt_ = 0;
    std::uint64_t roomEnd_ = 0;
    std::string vendor_;
    bool framesBegun_ = false;
    std::vector<std::string> comments_;
    bool commentsPending_ = false;
};

} // namespace kavoth::audio
