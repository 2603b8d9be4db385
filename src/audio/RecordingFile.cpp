/*
 * Writes one track through a TrackFileWriter and, when asked, feeds the same bytes to a loudness
 * meter. Errors from either come out as WaveError with the path in the text. The calls run from
 * write() and syncIfDue() to one close(), after which neither may be called again, as the writer
 * is gone.
 */
#include "audio/RecordingFile.h"

#include <sys/stat.h>

#include <bit>
#include <exception>

namespace kavoth::audio {

// Recorded bytes go to the file as they are: PCM in WAV is little-endian.
// (The FLAC writer reads them as little-endian whatever the machine.)
static_assert(std::endian::native == std::endian::little);

RecordingFile::RecordingFile(int fd, std::string path, const WaveFormat& format, bool measure)
    : path_(std::move(path)), lastSync_(std::chrono::steady_clock::now()) {
    struct stat st {};
    // Read before the writer takes the descriptor over. If it fails, both numbers stay 0 and the
    // recording goes on.
    if (::fstat(fd, &st) == 0) {
        device_ = static_cast<std::uint64_t>(st.st_dev);
        inode_ = static_cast<std::uint64_t>(st.st_ino);
    }
    try {
        file_ = TrackFileWriter::Open(fd, format, TrackFileTypeOf(path_));
        if (measure) {
            meter_ = std::make_unique<LoudnessMeter>(format);
        }
    } catch (const std::exception& error) {
        throw WaveError(failure(error.what()));
    }
}

RecordingFile::~RecordingFile() = default;

std::string RecordingFile::failure(const std::string& what) const {
    return "Cannot write the track file \"" + path_ + "\": " + what;
}

std::size_t RecordingFile::write(const void* data, std::size_t bytes) {
    try {
        const std::size_t stored = file_->write(data, bytes);
        if (meter_) {
            // Only the bytes the writer reports as stored are measured.
            meter_->add(data, stored);
        }
        return stored;
    } catch (const std::exception& error) {
        throw WaveError(failure(error.what()));
    }
}

void RecordingFile::syncIfDue(std::chrono::milliseconds interval) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ < interval) {
        return;
    }
    // Set before the sync, so a failed one is not tried again until another interval has passed.
    lastSync_ = now;
    try {
        file_->sync();
    } catch (const std::exception& error) {
        throw WaveError(failure(error.what()));
    }
}

void RecordingFile::close() {
    if (!file_) {
        return;
    }
    // Moved out first, so a second close() does nothing even if this one throws. The sync follows
    // finish() so that the final header reaches the disk too.
    const auto closing = std::move(file_);
    try {
        closing->finish();
        closing->sync();
        closing->close();
        closedBytes_ = closing->fileBytes();
    } catch (const std::exception& error) {
        throw WaveError(failure(error.what()));
    }
}

} // namespace kavoth::audio
