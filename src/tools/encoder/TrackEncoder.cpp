#include "TrackEncoder.h"

#include "Id3v2Tag.h"

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace kavoth::encoder {

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// libsndfile maps a compression level linearly from 320 kbit/s (0.0) down to
// 32 kbit/s (1.0) in constant bit-rate mode; this level gives 128 kbit/s,
// what the `lame` command writes by default.
constexpr double kLevelFor128k = (320.0 - 128.0) / (320.0 - 32.0);

// Anything under this much free space after a failed write is taken as the
// disk being full, whatever the library's own message says.
constexpr qint64 kNearlyFull = 1024 * 1024;

EncodeResult Made() {
    return {EncodeResult::Status::Made, {}};
}

EncodeResult Failed(const QString& reason) {
    return {EncodeResult::Status::Failed, reason};
}

EncodeResult WriteFailure(const QString& folder, const QString& detail) {
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < kNearlyFull) {
        return Failed(QStringLiteral("Disk full"));
    }
    return Failed(QStringLiteral("Can not write the file: ") + detail);
}

} // namespace

EncodeResult TrackEncoder::Encode(const EncodeTask& task, const std::atomic<bool>& cancel,
                                  Progress& progress) {
    if (cancel.load()) {
        return {EncodeResult::Status::Cancelled, {}};
    }
    const QFileInfo sourceInfo(task.source);
    if (!sourceInfo.isFile()) {
        return Failed(QStringLiteral("File not found"));
    }

    SF_INFO inInfo{};
    SndfilePtr in(sf_open(QFile::encodeName(task.source).constData(), SFM_READ, &inInfo));
    if (!in) {
        return Failed(QStringLiteral("Can not read the file: ") +
                      QString::fromLocal8Bit(sf_strerror(nullptr)));
    }
    progress.total.store(inInfo.frames);

    const QString folder = QFileInfo(task.target).absolutePath();
    QTemporaryFile audio(QDir(folder).filePath(
        QStringLiteral(".") + QFileInfo(task.target).fileName() + QStringLiteral(".XXXXXX")));
    if (!audio.open()) {
        return WriteFailure(folder, audio.errorString());
    }

    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    {
        // Opened by name, not through the temporary file's descriptor:
        // libsndfile closes a borrowed descriptor on some failures, which
        // would free its number for another thread's file.
        SndfilePtr out(
            sf_open(QFile::encodeName(audio.fileName()).constData(), SFM_WRITE, &outInfo));
        if (!out) {
            return Failed(QStringLiteral("Can not encode the file: ") +
                          QString::fromLocal8Bit(sf_strerror(nullptr)));
        }
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(out.get(), SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        double level = kLevelFor128k;
        sf_command(out.get(), SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);

        std::vector<float> block(static_cast<std::size_t>(kBlockFrames) *
                                 static_cast<std::size_t>(inInfo.channels));
        sf_count_t done = 0;
        for (;;) {
            if (cancel.load()) {
                return {EncodeResult::Status::Cancelled, {}};
            }
            const sf_count_t got = sf_readf_float(in.get(), block.data(), kBlockFrames);
            if (got <= 0) {
                if (sf_error(in.get()) != SF_ERR_NO_ERROR) {
                    return Failed(QStringLiteral("Can not read the file: ") +
                                  QString::fromLocal8Bit(sf_strerror(in.get())));
                }
                break;
            }
            if (sf_writef_float(out.get(), block.data(), got) != got) {
                return WriteFailure(folder, QString::fromLocal8Bit(sf_strerror(out.get())));
            }
            done += got;
            progress.done.store(done);
        }
        // Closing flushes the encoder's last frames and the Info header.
        if (sf_close(out.release()) != 0) {
            return WriteFailure(folder, QStringLiteral("the encoder could not finish"));
        }
    }

    QSaveFile mp3(task.target);
    if (!mp3.open(QIODevice::WriteOnly)) {
        return WriteFailure(folder, mp3.errorString());
    }
    const QByteArray tag = Id3v2Tag::Build(task.tags);
    if (mp3.write(tag) != tag.size()) {
        return WriteFailure(folder, mp3.errorString());
    }
    QFile encoded(audio.fileName());
    if (!encoded.open(QIODevice::ReadOnly)) {
        return Failed(QStringLiteral("Can not read the encoded audio: ") + encoded.errorString());
    }
    constexpr qint64 kCopyBlock = 1 << 20;
    while (!encoded.atEnd()) {
        if (cancel.load()) {
            mp3.cancelWriting();
            return {EncodeResult::Status::Cancelled, {}};
        }
        const QByteArray chunk = encoded.read(kCopyBlock);
        if (chunk.isEmpty() && encoded.error() != QFileDevice::NoError) {
            return Failed(QStringLiteral("Can not read the encoded audio: ") +
                          encoded.errorString());
        }
        if (mp3.write(chunk) != chunk.size()) {
            return WriteFailure(folder, mp3.errorString());
        }
    }
    if (!mp3.commit()) {
        return WriteFailure(folder, mp3.errorString());
    }
    return Made();
}

} // namespace kavoth::encoder
