/*
 * Turns one track into an MP3 in a single pass: blocks of 16-bit samples go from the source
 * through LAME, and the bytes that come back go straight to a QSaveFile. The order of writing
 * matters: the tag, the audio, the flushed rest, then a seek back to fill in the first audio
 * frame, and last the commit that puts the file in place. Failures on the way become an
 * EncodeResult with a reason for the user. The cancel flag and the progress counters are what a
 * call shares with other threads.
 */
#include "TrackEncoder.h"

#include "Id3v2Tag.h"
#include "audio/SndFile.h"
#include "audio/TrackTags.h"

#include <lame.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <memory>
#include <vector>

namespace kavoth::encoder {

namespace {

// Closes the encoder on each return path of Encode and OpenEncoder; unique_ptr does not call it
// for a null pointer.
struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using LamePtr = std::unique_ptr<lame_global_flags, LameCloser>;

// In kbit/s, the unit lame_set_brate takes.
constexpr int kBitRate = 128;
// LAME's algorithm quality 0 (best, slowest) .. 9; 3 is the `lame`
// command's default.
constexpr int kQuality = 3;

// Anything under this much free space after a failed write is taken as the
// disk being full, whatever the system's own message says.
constexpr qint64 kNearlyFull = 1024 * 1024;

EncodeResult Made() {
    return {EncodeResult::Status::Made, {}};
}

EncodeResult Failed(const QString& reason) {
    return {EncodeResult::Status::Failed, reason};
}

EncodeResult Cancelled() {
    return {EncodeResult::Status::Cancelled, {}};
}

// Looks at the volume only after a write has failed. With 300 KB free the answer is "Disk full";
// with 5 MB free, or when the volume cannot be queried, it is the file's own message. The folder
// is asked about because the target itself may not exist yet.
EncodeResult WriteFailure(const QString& folder, const QString& detail) {
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < kNearlyFull) {
        return Failed(QStringLiteral("Disk full"));
    }
    return Failed(QStringLiteral("Can not write the file: ") + detail);
}

// A constant bit-rate encoder for the source's rate and channels; null when
// LAME refuses them.
LamePtr OpenEncoder(const SF_INFO& source) {
    LamePtr lame(lame_init());
    if (!lame) {
        return nullptr;
    }
    lame_set_num_channels(lame.get(), source.channels);
    lame_set_in_samplerate(lame.get(), source.samplerate);
    lame_set_mode(lame.get(), source.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), kBitRate);
    lame_set_quality(lame.get(), kQuality);
    // Makes LAME reserve the first frame, which Encode overwrites once the track is complete.
    lame_set_bWriteVbrTag(lame.get(), 1);
    // The settings are checked and applied here, so every setter has to come before this call.
    if (lame_init_params(lame.get()) < 0) {
        return nullptr;
    }
    return lame;
}

// Room LAME asks for to encode `frames` frames in one call.
std::size_t EncodedRoom(int frames) {
    // For a block of 8192 frames this is 10240 + 7200 = 17440 bytes. The fixed part also covers
    // the final flush, which has no input frames to count.
    return static_cast<std::size_t>(frames) * 5 / 4 + 7200;
}

} // namespace

EncodeResult TrackEncoder::Encode(const EncodeTask& task, const std::atomic<bool>& cancel,
                                  Progress& progress) {
    if (cancel.load()) {
        return Cancelled();
    }
    const QFileInfo sourceInfo(task.source);
    if (!sourceInfo.isFile()) {
        return Failed(QStringLiteral("File not found"));
    }

    // libsndfile wants the format field zero when a file is opened for reading.
    SF_INFO inInfo{};
    audio::SndFile in(QFile::encodeName(task.source).constData(), SFM_READ, inInfo);
    if (!in) {
        return Failed(QStringLiteral("Can not read the file: ") +
                      QString::fromLocal8Bit(in.error()));
    }
    if (inInfo.channels < 1 || inInfo.channels > 2) {
        return Failed(QStringLiteral("Can not encode the file: %1 channels (MP3 holds one or two)")
                          .arg(inInfo.channels));
    }
    progress.total.store(inInfo.frames);

    LamePtr lame = OpenEncoder(inInfo);
    if (!lame) {
        return Failed(QStringLiteral("Can not encode the file: %1 Hz is not an MP3 sampling rate")
                          .arg(inInfo.samplerate));
    }

    const QString folder = QFileInfo(task.target).absolutePath();
    QSaveFile mp3(task.target);
    if (!mp3.open(QIODevice::WriteOnly)) {
        return WriteFailure(folder, mp3.errorString());
    }
    Mp3Tags tags = task.tags;
    if (tags.replayGain.empty()) {
        // The track's own, measured when it was written; a source without
        // them (or whose tags cannot be read) gives an MP3 without them.
        try {
            tags.replayGain =
                audio::ReadTags(QFile::encodeName(task.source).toStdString()).replayGain;
        } catch (const audio::TagError&) {
        }
    }
    const QByteArray tag = Id3v2Tag::Build(tags);
    if (mp3.write(tag) != tag.size()) {
        return WriteFailure(folder, mp3.errorString());
    }

    std::vector<short> block(static_cast<std::size_t>(kBlockFrames) *
                             static_cast<std::size_t>(inInfo.channels));
    std::vector<unsigned char> encoded(EncodedRoom(kBlockFrames));
    const int room = static_cast<int>(encoded.size());
    // Takes LAME's return value as it is: a negative one is an error code and counts as failure,
    // while 0 is normal, since LAME holds samples back until it can fill a frame.
    auto writeEncoded = [&](int bytes) {
        return bytes >= 0 &&
               mp3.write(reinterpret_cast<const char*>(encoded.data()), bytes) == bytes;
    };
    sf_count_t done = 0;
    for (;;) {
        if (cancel.load()) {
            mp3.cancelWriting();
            return Cancelled();
        }
        const sf_count_t got = sf_readf_short(in.get(), block.data(), kBlockFrames);
        // A read gives 0 both at the end and on an error, so the error state decides; without it a
        // damaged source would pass for a finished track.
        if (got <= 0) {
            if (sf_error(in.get()) != SF_ERR_NO_ERROR) {
                mp3.cancelWriting();
                return Failed(QStringLiteral("Can not read the file: ") +
                              QString::fromLocal8Bit(in.error()));
            }
            break;
        }
        const int frames = static_cast<int>(got);
        // The interleaved call is for two channels only. A mono block goes in as both left and
        // right. In both calls the count is per channel, not the total of samples.
        const int bytes = inInfo.channels == 2
                              ? lame_encode_buffer_interleaved(lame.get(), block.data(), frames,
                                                               encoded.data(), room)
                              : lame_encode_buffer(lame.get(), block.data(), block.data(), frames,
                                                   encoded.data(), room);
        if (bytes < 0) {
            mp3.cancelWriting();
            return Failed(QStringLiteral("Can not encode the file: LAME error %1").arg(bytes));
        }
        if (!writeEncoded(bytes)) {
            mp3.cancelWriting();
            return WriteFailure(folder, mp3.errorString());
        }
        done += got;
        progress.done.store(done);
    }
    if (!writeEncoded(lame_encode_flush(lame.get(), encoded.data(), room))) {
        mp3.cancelWriting();
        return WriteFailure(folder, mp3.errorString());
    }
    // The first audio frame was written empty; now that the whole track is
    // known it becomes the Info frame (frame count, delay, padding).
    const std::size_t info = lame_get_lametag_frame(lame.get(), encoded.data(), encoded.size());
    // 0 means there is no such frame, and more than the buffer holds means it was not copied; the
    // reserved frame then stays as it is.
    if (info > 0 && info <= encoded.size()) {
        // The reserved frame lies right behind the tag, at offset 0 when the tag is empty.
        if (!mp3.seek(tag.size()) || !writeEncoded(static_cast<int>(info))) {
            mp3.cancelWriting();
            return WriteFailure(folder, mp3.errorString());
        }
    }
    // Buffered data may reach the disk only now, so a full disk can still show up here.
    if (!mp3.commit()) {
        return WriteFailure(folder, mp3.errorString());
    }
    return Made();
}

} // namespace kavoth::encoder
