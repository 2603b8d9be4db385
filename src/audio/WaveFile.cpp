/*
 * Stores PCM sound through libsndfile into a descriptor opened by the caller. The constructor
 * takes that descriptor over, write() appends whole frames, syncIfDue() bounds what a power cut
 * can lose, and close() reports the last errors. Failures are thrown as WaveError naming the path,
 * except in the destructor.
 */
#include "audio/WaveFile.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace kavoth::audio {

// Recorded bytes go to the file as they are: PCM in WAV is little-endian.
static_assert(std::endian::native == std::endian::little);

WaveFile::WaveFile(int fd, std::string path, const WaveFormat& format)
    : path_(std::move(path)), fd_(fd),
      frameBytes_(static_cast<std::size_t>(format.bytesPerFrame())),
      lastSync_(std::chrono::steady_clock::now()) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format =
        SF_FORMAT_RF64 | (format.bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    // Only unsigned 8-bit and signed 16-bit samples pass. The descriptor is closed even on
    // refusal, as the caller has given it up.
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || !sf_format_check(&info)) {
        ::close(fd_);
        throw WaveError(failure("unsupported format"));
    }
    // SF_FALSE keeps sf_close() from closing the descriptor, which close() still has to sync.
    file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        ::close(fd_);
        throw WaveError(failure(reason));
    }
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
}

WaveFile::~WaveFile() {
    if (file_ != nullptr) {
        sf_close(file_);
        ::close(fd_);
    }
}

std::string WaveFile::failure(const std::string& what) const {
    return "Cannot write the track file \"" + path_ + "\": " + what;
}

std::size_t WaveFile::write(const void* data, std::size_t bytes) {
    // libsndfile takes whole frames only.
    bytes -= bytes % frameBytes_;
    // With 4-byte frames, 1003 bytes become 1000 and 3 bytes become 0.
    if (bytes == 0) {
        return 0;
    }
    const sf_count_t stored = sf_write_raw(file_, data, static_cast<sf_count_t>(bytes));
    if (stored != static_cast<sf_count_t>(bytes)) {
        throw WaveError(failure(sf_strerror(file_)));
    }
    return bytes;
}

void WaveFile::syncIfDue(std::chrono::milliseconds interval) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ < interval) {
        return;
    }
    lastSync_ = now;
    if (::fsync(fd_) != 0) {
        throw WaveError(failure(std::strerror(errno)));
    }
}

void WaveFile::close() {
    if (file_ == nullptr) {
        return;
    }
    const int closed = sf_close(file_);
    // Cleared at once, so the destructor cannot close either handle again.
    file_ = nullptr;
    std::string error;
    if (closed != 0) {
        error = sf_error_number(closed);
    }
    // Sync and close run even after an error, and the first error is the one thrown.
    if (::fsync(fd_) != 0 && error.empty()) {
        error = std::strerror(errno);
    }
    if (::close(fd_) != 0 && error.empty()) {
        error = std::strerror(errno);
    }
    if (!error.empty()) {
        throw WaveError(failure(error));
    }
}

} // namespace kavoth::audio
