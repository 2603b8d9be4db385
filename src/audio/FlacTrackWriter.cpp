/*
 * Turns PCM into a FLAC file through libFLAC, which hands its encoded bytes back through callbacks
 * that put them on the descriptor. The constructor starts the encoder and so already writes the
 * metadata blocks; noteBlock records on the way where the comments and padding lie. Samples then
 * go from write() through samples_ into the encoder, and finishing flushes the last frame before
 * pending tags are written over the noted room. A failure in the write callback stays in error_,
 * which later calls report instead of going on. The encoder keeps a pointer to this object, so it
 * has to be released before the object goes.
 */
#include "audio/FlacTrackWriter.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace kavoth::audio {

namespace {

// Frames converted and handed to the encoder at a time.
constexpr std::size_t kChunkFrames = 4096;

[[noreturn]] void fail(int error) {
    throw std::system_error(error, std::generic_category());
}

} // namespace

// The encoder's file access: plain positioned writes on the descriptor.
struct FlacTrackWriter::Callbacks {
    // Each call is one metadata block or one whole frame, written at once.
    static FLAC__StreamEncoderWriteStatus write(const FLAC__StreamEncoder*,
                                                const FLAC__byte buffer[], std::size_t bytes,
                                                std::uint32_t samples, std::uint32_t,
                                                void* client) {
        auto* self = static_cast<FlacTrackWriter*>(client);
        // Has to come before position_ moves, because noteBlock takes position_ as the start of
        // this block.
        self->noteBlock(buffer, bytes, samples);
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pwrite(self->fd_, buffer + done, bytes - done,
                                       static_cast<off_t>(self->position_ + done));
            // A signal arriving before anything was written is no failure; the same bytes are
            // tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                self->error_ = n < 0 ? errno : ENOSPC;
                // A frame that did not fit is taken off again, so that the
                // file ends with its last whole frame, as decoders want it.
                if (samples > 0 && self->position_ >= self->fileBytes_ &&
                    ::ftruncate(self->fd_, static_cast<off_t>(self->position_)) == 0) {
                    done = 0;
                }
                // For a 5000-byte frame at 20000 that stops after 3000 bytes, position_ stays
                // 20000 if the file was cut back, and becomes 23000 if it was not.
                self->position_ += done;
                self->fileBytes_ = std::max(self->fileBytes_, self->position_);
                return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
            }
            done += static_cast<std::size_t>(n);
        }
        self->position_ += bytes;
        // The larger of the two, since the encoder seeks back to complete STREAMINFO and position_
        // then lies far before the end of the file.
        self->fileBytes_ = std::max(self->fileBytes_, self->position_);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    static FLAC__StreamEncoderSeekStatus seek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                              void* client) {
        // Nothing is asked of the descriptor: pwrite takes its offset from position_, so moving
        // that is the whole seek.
        static_cast<FlacTrackWriter*>(client)->position_ = offset;
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamEncoderTellStatus tell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                              void* client) {
        *offset = static_cast<FlacTrackWriter*>(client)->position_;
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }
};

// Before the first frame, each write of the encoder is one metadata block:
// where the comments and the padding after them lie is noted for setTags.
void FlacTrackWriter::noteBlock(const std::uint8_t* block, std::size_t bytes,
                                std::uint32_t samples) {
    if (samples > 0) {
        framesBegun_ = true;
    }
    // Once frames have begun, a write without samples is a patch to STREAMINFO, whose first byte
    // could pass for a block type.
    if (framesBegun_ || bytes < 4) {
        return;
    }
    // The top bit of a block header marks the last metadata block; the other seven are the type.
    const int type = block[0] & 0x7f;
    if (type == FLAC__METADATA_TYPE_VORBIS_COMMENT && bytes >= 8) {
        // With "fLaC" (4 bytes) and STREAMINFO (4 + 34) before it, the block starts at 42. A
        // vendor text of 32 bytes makes it 44 bytes long, so the padding runs from 86 to 86 + 4 +
        // 8192 = 8282, which leaves a room of 8240 bytes.
        commentsAt_ = position_;
        const std::size_t length =
            block[4] | block[5] << 8 | block[6] << 16 | static_cast<std::size_t>(block[7]) << 24;
        // The length is read from the block itself, so it is held against the bytes present after
        // the two 4-byte fields before the text is copied.
        if (length <= bytes - 8) {
            vendor_.assign(reinterpret_cast<const char*>(block + 8), length);
        }
    } else if (type == FLAC__METADATA_TYPE_PADDING && commentsAt_ > 0) {
        roomEnd_ = position_ + bytes;
    }
}

FlacTrackWriter::FlacTrackWriter(int fd, const WaveFormat& format) : fd_(fd), format_(format) {
    if ((format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24) ||
        format.sampleRate <= 0 ||
        !FLAC__format_sample_rate_is_valid(static_cast<unsigned>(format.sampleRate))) {
        ::close(fd_);
        throw std::invalid_argument("unsupported format");
    }
    encoder_ = FLAC__stream_encoder_new();
    metadata_[0] = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    metadata_[1] = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    // The destructor does not run when a constructor throws, so what was made so far is given back
    // here; release() passes over the pointers that are null.
    if (encoder_ == nullptr || metadata_[0] == nullptr || metadata_[1] == nullptr) {
        release();
        ::close(fd_);
        throw std::bad_alloc();
    }
    // A padding block has no content to allocate; its length is all the encoder needs.
    metadata_[1]->length = kPaddingBytes;
    const auto channels = static_cast<std::uint32_t>(format.channels);
    bool set = FLAC__stream_encoder_set_channels(encoder_, channels);
    set = set && FLAC__stream_encoder_set_bits_per_sample(
                     encoder_, static_cast<std::uint32_t>(format.bitsPerSample));
    set = set && FLAC__stream_encoder_set_sample_rate(
                     encoder_, static_cast<std::uint32_t>(format.sampleRate));
    set = set && FLAC__stream_encoder_set_compression_level(encoder_, kCompressionLevel);
    set = set && FLAC__stream_encoder_set_metadata(encoder_, metadata_, 2);
    // Starting the encoder calls the write callback at once for the metadata. If a setter refused
    // its value, the status only serves to reach the failure branch below.
    const FLAC__StreamEncoderInitStatus status =
        set ? FLAC__stream_encoder_init_stream(encoder_, &Callbacks::write, &Callbacks::seek,
                                               &Callbacks::tell, nullptr, this)
            : FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED;
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        // Kept before release(), because deleting an encoder may finish it and so call back into
        // this object.
        const int error = error_;
        release();
        ::close(fd_);
        if (error != 0) {
            fail(error);
        }
        throw std::runtime_error(std::string("FLAC encoder: ") +
                                 FLAC__StreamEncoderInitStatusString[status]);
    }
    samples_.resize(kChunkFrames * channels);
}

FlacTrackWriter::~FlacTrackWriter() {
    if (fd_ >= 0) {
        finishNoThrow();
        ::close(fd_);
    }
    release();
}

// The pointers are cleared, so close() and then the destructor may both call this. The encoder
// goes first, as it refers to the metadata blocks without owning them.
void FlacTrackWriter::release() noexcept {
    if (encoder_ != nullptr) {
        FLAC__stream_encoder_delete(encoder_);
        encoder_ = nullptr;
    }
    for (FLAC__StreamMetadata*& block : metadata_) {
        if (block != nullptr) {
            FLAC__metadata_object_delete(block);
            block = nullptr;
        }
    }
}

// Only whole frames are taken, and the result says how many bytes that was: with 4-byte frames, 10
// bytes give 2 frames and a result of 8. The caller has to offer the remaining 2 again.
std::size_t FlacTrackWriter::write(const void* data, std::size_t bytes) {
    if (error_ != 0) {
        fail(error_);
    }
    if (finished_) {
        fail(EBADF);
    }
    const auto frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
    const auto channels = static_cast<std::size_t>(format_.channels);
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t frames = bytes / frameBytes;
    std::size_t taken = 0;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunkFrames);
        const std::size_t count = n * channels;
        if (format_.bitsPerSample == 24) {
            // Packed little-endian: the third byte carries the sign.
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* s = in + 3 * i;
                // The sign extension of the third byte fills the top of the word: 00 00 80 gives
                // -8388608 and FF FF FF gives -1.
                samples_[i] = static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
                    static_cast<std::uint32_t>(static_cast<std::int8_t>(s[2])) << 16);
            }
        } else if (format_.bitsPerSample == 16) {
            for (std::size_t i = 0; i < count; ++i) {
                samples_[i] = static_cast<std::int16_t>(
                    static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                // 8-bit PCM is unsigned around 128, while the encoder wants signed values: 0
                // becomes -128, 128 becomes 0 and 255 becomes 127.
                samples_[i] = static_cast<std::int32_t>(in[i]) - 128;
            }
        }
        if (!FLAC__stream_encoder_process_interleaved(encoder_, samples_.data(),
                                                      static_cast<std::uint32_t>(n))) {
            // If the file was at fault, the callback has left its errno in error_; EIO stands for
            // a failure of the encoder alone.
            fail(error_ != 0 ? error_ : EIO);
        }
        in += n * frameBytes;
        taken += n * frameBytes;
        // Counts PCM bytes taken in, not the encoded bytes, which fileBytes_ follows.
        dataBytes_ += n * frameBytes;
        frames -= n;
    }
    return taken;
}

int FlacTrackWriter::finishNoThrow() noexcept {
    if (!finished_) {
        // Set before the encoder is finished, so that it is finished once whatever the outcome,
        // and write() refuses data from here on.
        finished_ = true;
        const bool ok = FLAC__stream_encoder_finish(encoder_);
        if (!ok && error_ == 0) {
            error_ = EIO;
        }
    }
    // After an earlier error the tags are left alone and that first error is the one returned.
    if (error_ == 0 && commentsPending_) {
        error_ = writeComments();
    }
    return error_;
}

namespace {

void PutLe32(std::vector<std::uint8_t>& out, std::size_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// A metadata block header: the last-block flag and the type, then the
// length in 24 bits, big-endian.
void PutBlockHeader(std::vector<std::uint8_t>& out, int type, bool last, std::size_t length) {
    out.push_back(static_cast<std::uint8_t>(type | (last ? 0x80 : 0)));
    out.push_back(static_cast<std::uint8_t>(length >> 16));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
}

// The size of the block without its header: vendor length, vendor, comment count, then a length
// before each comment. A 10-byte vendor and one comment of 7 bytes make 4 + 10 + 4 + 4 + 7 = 29.
std::size_t CommentsBytes(const std::string& vendor, const std::vector<std::string>& comments) {
    std::size_t bytes = 4 + vendor.size() + 4;
    for (const std::string& comment : comments) {
        bytes += 4 + comment.size();
    }
    return bytes;
}

} // namespace

void FlacTrackWriter::setTags(const TrackTags& tags) {
    std::vector<std::string> comments = VorbisComments(tags);
    // Both 4-byte block headers count towards the room. This check also keeps the padding length
    // in writeComments() from wrapping below zero; an exact fit leaves padding of length 0.
    if (roomEnd_ == 0 || 4 + CommentsBytes(vendor_, comments) + 4 > roomEnd_ - commentsAt_) {
        throw std::length_error("the tags do not fit the room the FLAC file keeps for them");
    }
    // Replaced only after the check, so tags that are refused leave the earlier ones in place.
    comments_ = std::move(comments);
    commentsPending_ = true;
    if (finished_) {
        if (const int error = writeComments(); error != 0) {
            fail(error);
        }
    }
}

// The VORBIS_COMMENT block of the comments and the PADDING block of the rest
// of the room, written over the two blocks the encoder wrote.
int FlacTrackWriter::writeComments() noexcept {
    try {
        const std::size_t room = static_cast<std::size_t>(roomEnd_ - commentsAt_);
        const std::size_t length = CommentsBytes(vendor_, comments_);
        std::vector<std::uint8_t> blocks;
        blocks.reserve(room);
        PutBlockHeader(blocks, FLAC__METADATA_TYPE_VORBIS_COMMENT, false, length);
        PutLe32(blocks, vendor_.size());
        blocks.insert(blocks.end(), vendor_.begin(), vendor_.end());
        PutLe32(blocks, comments_.size());
        for (const std::string& comment : comments_) {
            PutLe32(blocks, comment.size());
            blocks.insert(blocks.end(), comment.begin(), comment.end());
        }
        // The length is worked out before the header is appended, hence the 4 taken off for it.
        PutBlockHeader(blocks, FLAC__METADATA_TYPE_PADDING, true, room - blocks.size() - 4);
        // Zeros fill the padding up to exactly the old end, so the first audio frame keeps its
        // place.
        blocks.resize(room, 0);
        std::size_t done = 0;
        while (done < blocks.size()) {
            const ssize_t n = ::pwrite(fd_, blocks.data() + done, blocks.size() - done,
                                       static_cast<off_t>(commentsAt_ + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return n < 0 ? errno : ENOSPC;
            }
            done += static_cast<std::size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    // Cleared only on success: if setTags() fails here after finish(), error_ is still 0 and
    // close() tries the comments again.
    commentsPending_ = false;
    return 0;
}

void FlacTrackWriter::finish() {
    if (const int error = finishNoThrow(); error != 0) {
        fail(error);
    }
}

void FlacTrackWriter::sync() {
    // Reaches only what was already written to the file; samples of a frame still being filled are
    // in the encoder.
    if (::fsync(fd_) != 0) {
        fail(errno);
    }
}

void FlacTrackWriter::close() {
    if (fd_ < 0) {
        return;
    }
    int error = finishNoThrow();
    if (::close(fd_) != 0 && error == 0) {
        error = errno;
    }
    // Cleared before anything is thrown, so neither a second close() nor the destructor closes the
    // descriptor again. An error from finishing takes precedence over one from closing.
    fd_ = -1;
    release();
    if (error != 0) {
        fail(error);
    }
}

} // namespace kavoth::audio
