#include "TrackWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kavoth::split {

TrackWriter::TrackWriter(int sampleRate, int channels, int bits, std::size_t blockBytes)
    : sampleRate_(sampleRate), channels_(channels), bits_(bits), block_(blockBytes) {}

TrackWriter::~TrackWriter() {
    if (file_) {
        sf_close(file_);
    }
}

void TrackWriter::Open(const QString& path) {
    if (file_) {
        throw std::logic_error("track writer is already open");
    }
    SF_INFO info{};
    info.samplerate = sampleRate_;
    info.channels = channels_;
    info.format = SF_FORMAT_RF64 | (bits_ == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    const QByteArray encoded = path.toLocal8Bit();
    file_ = sf_open(encoded.constData(), SFM_WRITE, &info);
    if (!file_) {
        throw std::runtime_error("cannot create '" + path.toStdString() +
                                 "': " + sf_strerror(nullptr));
    }
    // Small tracks come out as plain WAV files.
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    path_ = path;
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
    const sf_count_t written = sf_write_raw(file_, block_.data(), static_cast<sf_count_t>(used_));
    if (written != static_cast<sf_count_t>(used_)) {
        throw std::runtime_error("cannot write '" + path_.toStdString() +
                                 "': " + sf_strerror(file_));
    }
    used_ = 0;
}

void TrackWriter::Close() {
    if (!file_) {
        return;
    }
    try {
        Flush();
    } catch (...) {
        sf_close(file_);
        file_ = nullptr;
        throw;
    }
    const int error = sf_close(file_);
    file_ = nullptr;
    if (error != 0) {
        throw std::runtime_error("cannot complete '" + path_.toStdString() +
                                 "': " + sf_error_number(error));
    }
}

} // namespace kavoth::split
