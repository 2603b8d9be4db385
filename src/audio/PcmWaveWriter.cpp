#include "audio/PcmWaveWriter.h"

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace kavoth::audio {

namespace {

// Header bytes the RIFF size counts: everything after its own field.
constexpr std::uint64_t kRiffOverhead = PcmWaveWriter::kHeaderBytes - 8;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint32_t kDs64Bytes = 28;
constexpr std::uint16_t kFormatPcm = 1;

// Fields land in call order with no bounds check, so the calls in writeHeader() must add up to
// kHeaderBytes: 12 for RIFF and WAVE, 36 for JUNK or ds64, 24 for fmt and 8 for data make 80.
class HeaderBytes {
public:
    void id(const char (&text)[5]) {
        for (int i = 0; i < 4; ++i) {
            bytes_[at_++] = static_cast<std::uint8_t>(text[i]);
        }
    }
    void u16(std::uint64_t v) { put(v, 2); }
    void u32(std::uint64_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    // The array starts zeroed, so skipping ahead is enough.
    void zeros(std::size_t n) { at_ += n; }
    const std::uint8_t* data() const { return bytes_.data(); }

private:
    void put(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            // Low byte first, as RIFF wants, whatever the machine's own order.
            bytes_[at_++] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    std::array<std::uint8_t, PcmWaveWriter::kHeaderBytes> bytes_{};
    std::size_t at_ = 0;
};

// Writes all of `bytes` at `offset`; returns the bytes stored and sets
// `error` when that is fewer.
std::size_t writeAt(int fd, const std::uint8_t* data, std::size_t bytes, std::uint64_t offset,
                    int& error) {
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            ::pwrite(fd, data + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        // No progress without an error is reported as a full disk; otherwise the loop could spin
        // forever.
        if (n == 0) {
            error = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

[[noreturn]] void fail(int error) {
    throw std::system_error(error, std::generic_category());
}

} // namespace

PcmWaveWriter::PcmWaveWriter(int fd, const WaveFormat& format)
    : fd_(fd), frameBytes_(format.bytesPerFrame()), format_(format) {
    if ((format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24) ||
        format.sampleRate <= 0) {
        ::close(fd_);
        throw std::invalid_argument("unsupported format");
    }
    if (const int error = writeHeader(); error != 0) {
        ::close(fd_);
        fail(error);
    }
}

PcmWaveWriter::~PcmWaveWriter() {
    if (fd_ >= 0) {
        finishNoThrow();
        ::close(fd_);
    }
}

int PcmWaveWriter::writeHeader() const noexcept {
    const std::uint64_t riffBytes = kRiffOverhead + dataBytes_ + (padded_ ? 1 : 0) + trailerBytes_;
    const bool rf64 = riffBytes > kMax32;
    const auto frameBytes = static_cast<std::uint64_t>(frameBytes_);

    HeaderBytes h;
    h.id(rf64 ? "RF64" : "RIFF");
    h.u32(rf64 ? kMax32 : riffBytes);
    h.id("WAVE");
    h.id(rf64 ? "ds64" : "JUNK");
    h.u32(kDs64Bytes);
    if (rf64) {
        h.u64(riffBytes);
        h.u64(dataBytes_);
        h.u64(dataBytes_ / frameBytes); // sample count: frames
        h.u32(0);                       // no table of further chunk sizes
    } else {
        h.zeros(kDs64Bytes);
    }
    h.id("fmt ");
    h.u32(16);
    h.u16(kFormatPcm);
    h.u16(static_cast<std::uint64_t>(format_.channels));
    h.u32(static_cast<std::uint64_t>(format_.sampleRate));
    h.u32(static_cast<std::uint64_t>(format_.sampleRate) * frameBytes);
    h.u16(frameBytes);
    h.u16(static_cast<std::uint64_t>(format_.bitsPerSample));
    h.id("data");
    h.u32(rf64 ? kMax32 : dataBytes_);

    int error = 0;
    writeAt(fd_, h.data(), kHeaderBytes, 0, error);
    return error;
}

std::size_t PcmWaveWriter::write(const void* data, std::size_t bytes) {
    const auto frameBytes = static_cast<std::size_t>(frameBytes_);
    bytes -= bytes % frameBytes;
    if (bytes == 0) {
        return 0;
    }
    const std::uint64_t at = kHeaderBytes + dataBytes_;
    int error = 0;
    const std::size_t done = writeAt(fd_, static_cast<const std::uint8_t*>(data), bytes, at, error);
    // Only whole frames count; the bytes of a partial one are cut off so the
    // file ends where its header says.
    const std::size_t stored = done - done % frameBytes;
    if (stored != done) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd_, static_cast<off_t>(at + stored));
    }
    if (stored > 0) {
        dataBytes_ += stored;
        padded_ = false; // the data has run over a pad byte written earlier
        finished_ = false;
        // and over the tags: what is left of them goes until the next
        // finish() writes them again.
        if (trailerBytes_ > 0) {
            trailerBytes_ = 0;
            [[maybe_unused]] const int ignored =
                ::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + dataBytes_));
        }
        const int headerError = writeHeader();
        if (error == 0) {
            error = headerError;
        }
    }
    if (error != 0) {
        fail(error);
    }
    return stored;
}

int PcmWaveWriter::finishNoThrow() noexcept {
    // Finished and synced, the file must not be written again: a header
    // written after the sync might not reach the disk.
    if (finished_) {
        return 0;
    }
    int error = 0;
    if (dataBytes_ % 2 != 0 && !padded_) {
        const std::uint8_t pad = 0;
        if (writeAt(fd_, &pad, 1, kHeaderBytes + dataBytes_, error) == 1) {
            padded_ = true;
        }
    }
    // The tags before the header that takes them in: a file cut short
    // meanwhile still ends where its header says.
    if (error == 0 && trailerBytes_ == 0 && !trailer_.empty()) {
        if (writeAt(fd_, trailer_.data(), trailer_.size(),
                    kHeaderBytes + dataBytes_ + (padded_ ? 1 : 0), error) == trailer_.size()) {
            trailerBytes_ = trailer_.size();
        } else {
            [[maybe_unused]] const int ignored =
                ::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + dataBytes_ + (padded_ ? 1 : 0)));
        }
    }
    const int headerError = writeHeader();
    error = error != 0 ? error : headerError;
    finished_ = error == 0;
    return error;
}

void PcmWaveWriter::setTags(const TrackTags& tags) {
    trailer_ = WaveTagChunks(tags);
    if (trailerBytes_ > 0) {
        // Written already: the new ones replace them at the next finish().
        trailerBytes_ = 0;
        finished_ = false;
        [[maybe_unused]] const int ignored =
            ::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + dataBytes_ + (padded_ ? 1 : 0)));
    }
}

void PcmWaveWriter::finish() {
    if (const int error = finishNoThrow(); error != 0) {
        fail(error);
    }
}

void PcmWaveWriter::sync() {
    if (::fsync(fd_) != 0) {
        fail(errno);
    }
}

void PcmWaveWriter::close() {
    if (fd_ < 0) {
        return;
    }
    int error = finishNoThrow();
    if (::close(fd_) != 0 && error == 0) {
        error = errno;
    }
    // Cleared before any throw, so neither the destructor nor a second close() closes a descriptor
    // number that may since belong to another file.
    fd_ = -1;
    if (error != 0) {
        fail(error);
    }
}

} // namespace kavoth::audio
