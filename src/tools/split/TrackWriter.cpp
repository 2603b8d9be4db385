#include "TrackWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace kavoth::split {

TrackWriter::TrackWriter(int sampleRate, int channels, int bits, std::size_t blockBytes,
                         audio::TrackFileType type)
    : format_{channels, bits, sampleRate}, type_(type), block_(blockBytes) {}

TrackWriter::~TrackWriter() = default;

void TrackWriter::Open(const QString& path, const audio::TrackTags& tags) {
    if (file_) {
        throw std::logic_error("track writer is already open");
    }
    const QByteArray encoded = path.toLocal8Bit();
    // Created anew: a file or a link already under the name is neither
    // replaced nor followed.
    const int fd =
        ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::runtime_error("cannot create '" + path.toStdString() +
                                 "': " + std::strerror(errno));
    }
    try {
        file_ = audio::TrackFileWriter::Open(fd, format_, type_);
        meter_ = std::make_unique<audio::LoudnessMeter>(format_);
    } catch (const std::exception& error) {
        file_.reset();
        throw std::runtime_error("cannot create '" + path.toStdString() + "': " + error.what());
    }
    path_ = path;
    tags_ = tags;
    used_ = 0;
}

void TrackWriter::Write(const std::uint8_t* data, std::size_t bytes) {
    while (bytes > 0) {
        if (used_ == block_.size()) {
            Flush();
        }
        const std::size_t n = std::min(bytes, block_.size() - used_);
        std::memcpy(block_.data() + used_, data, n);
        used_ += n;
        data += n;
        bytes -= n;
    }
}

void TrackWriter::Flush() {
    if (used_ == 0) {
        return;
    }
    std::size_t stored = 0;
    try {
        stored = file_->write(block_.data(), used_);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot write '" + path_.toStdString() + "': " + error.what());
    }
    meter_->add(block_.data(), stored);
    // A frame split across two blocks waits for the rest of it.
    std::memmove(block_.data(), block_.data() + stored, used_ - stored);
    used_ -= stored;
}

void TrackWriter::Close() {
    if (!file_) {
        return;
    }
    try {
        Flush();
    } catch (...) {
        file_.reset();
        throw;
    }
    const auto closing = std::move(file_);
    loudness_ = meter_->result();
    audio::TrackTags tags = tags_;
    const audio::ReplayGainTags measured = audio::TrackReplayGain(loudness_);
    tags.replayGain.trackGain = measured.trackGain;
    tags.replayGain.trackPeak = measured.trackPeak;
    try {
        closing->setTags(tags);
    } catch (const std::exception& error) {
        throw std::runtime_error("Cannot write the tags into \"" + path_.toStdString() +
                                 "\": " + error.what());
    }
    // The sound, the headers and the tags reach the disk together, in one
    // sync.
    try {
        closing->finish();
        closing->sync();
        closing->close();
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot complete '" + path_.toStdString() + "': " + error.what());
    }
}

} // namespace kavoth::split
