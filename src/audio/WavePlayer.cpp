#include "audio/WavePlayer.h"

#include "base/UiThread.h"

#include "audio/PlaybackFeed.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kavoth::audio {

namespace {

// How soon the end of the sound is noticed after the device played it.
constexpr int kFinishPollMs = 10;

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

qint64 sizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

} // namespace

WavePlayer::WavePlayer(SoundSystem& sound, QObject* parent) : QObject(parent), sound_(sound) {
    finishPoll_.setInterval(kFinishPollMs);
    connect(&finishPoll_, &QTimer::timeout, this, &WavePlayer::checkFinished);
}

WavePlayer::~WavePlayer() {
    halt();
}

void WavePlayer::setDeviceId(int id) {
    KAVOTH_UI_THREAD();
    deviceId_ = id;
}

int WavePlayer::deviceId() const {
    return deviceId_;
}

void WavePlayer::setFileName(const QString& path) {
    KAVOTH_UI_THREAD();
    const qint64 size = sizeOf(path);
    if (!path.isEmpty() && path == fileName_ && size == fileSize_) {
        return;
    }
    stop();
    fileName_ = path;
    fileSize_ = size;
    positionFrames_ = 0;
    lengthFrames_ = 0;
    sampleRate_ = 0;
    if (path.isEmpty() || size < 0) {
        return;
    }
    try {
        const auto info = PlaybackFeed::probe(localPath(path));
        lengthFrames_ = info.frames;
        sampleRate_ = info.format.sampleRate;
    } catch (const WaveError&) {
        // Reported by play(), which opens the file again.
    }
}

QString WavePlayer::fileName() const {
    return fileName_;
}

int WavePlayer::state() const {
    return isPlaying() ? (wsOpen | wsActive) : wsClosed;
}

bool WavePlayer::isPlaying() const {
    return stream_ != nullptr;
}

std::int64_t WavePlayer::position() const {
    if (sampleRate_ <= 0) {
        return 0;
    }
    const std::int64_t frames =
        feed_ ? feed_->startFrame() + feed_->framesRendered() : positionFrames_;
    return frames * 1000 / sampleRate_;
}

std::int64_t WavePlayer::positionFrames() const {
    return feed_ ? feed_->startFrame() + feed_->framesRendered() : positionFrames_;
}

void WavePlayer::setPositionFrames(std::int64_t frame) {
    KAVOTH_UI_THREAD();
    if (!isPlaying()) {
        positionFrames_ = std::clamp<std::int64_t>(frame, 0, lengthFrames_);
    }
}

std::int64_t WavePlayer::length() const {
    return sampleRate_ > 0 ? lengthFrames_ * 1000 / sampleRate_ : 0;
}

void WavePlayer::play() {
    KAVOTH_UI_THREAD();
    if (isPlaying()) {
        return;
    }
    if (fileName_.isEmpty()) {
        throw WaveError("No file to play.");
    }
    const std::int64_t from = positionFrames_ >= lengthFrames_ ? 0 : positionFrames_;
    auto feed = std::make_unique<PlaybackFeed>(localPath(fileName_), from);
    auto stream = sound_.openPlayback(deviceId_, feed->format(), *feed);
    // The file may have changed since it was assigned; what was opened counts.
    lengthFrames_ = feed->totalFrames();
    sampleRate_ = feed->format().sampleRate;
    positionFrames_ = feed->startFrame();
    feed->startReading();
    try {
        stream->start();
    } catch (...) {
        stream.reset();
        throw;
    }
    feed_ = std::move(feed);
    stream_ = std::move(stream);
    finishPoll_.start();
}

QString WavePlayer::halt() {
    finishPoll_.stop();
    if (!stream_) {
        return {};
    }
    QString deviceError;
    try {
        stream_->stop();
    } catch (const WaveError&) {
        // The device hangs inside the sound library (a frozen sound server):
        // the stream was left behind and never calls the feed again, so the
        // feed goes below all the same.
        deviceError = QStringLiteral(
            "The sound output device is not answering; it is left as it is until the program "
            "ends. Choose another output device, or restart the sound server and then the "
            "program.");
    }
    // The device no longer calls the feed once its stream is gone.
    stream_.reset();
    feed_->stopReading();
    positionFrames_ = feed_->startFrame() + feed_->framesRendered();
    const QString error = QString::fromStdString(feed_->readError());
    feed_.reset();
    return error.isEmpty() ? deviceError : error;
}

void WavePlayer::stop() {
    KAVOTH_UI_THREAD();
    if (!isPlaying()) {
        return;
    }
    const QString error = halt();
    emit stopped();
    if (!error.isEmpty()) {
        emit failed(error);
    }
}

void WavePlayer::checkFinished() {
    if (!stream_ || !stream_->finished()) {
        return;
    }
    const QString error = halt();
    if (error.isEmpty()) {
        // A file shorter than its header said still ends at its end, so the
        // next play() starts it again.
        positionFrames_ = lengthFrames_;
    }
    emit stopped();
    if (!error.isEmpty()) {
        emit failed(error);
    }
}

std::size_t WavePlayer::bytesAhead() const {
    return feed_ ? feed_->bytesAhead() : 0;
}

} // namespace kavoth::audio
