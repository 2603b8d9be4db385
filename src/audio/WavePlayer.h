#pragma once
// Plays a sound file (a WAV file, or anything else libsndfile reads) on an
// output device, from a position it keeps between plays.
//
// Threads: every public member is called on the UI thread, and every signal
// is emitted there. The file is read ahead by a reader thread; the device
// thread only copies what was read (see PlaybackFeed).

#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavoth::audio {

class PlaybackFeed;

class WavePlayer : public QObject {
    Q_OBJECT
public:
    explicit WavePlayer(SoundSystem& sound, QObject* parent = nullptr);
    // Stops playing without emitting stopped().
    ~WavePlayer() override;

    // Output device number, -1 the default. Takes effect at the next play().
    void setDeviceId(int id);
    int deviceId() const;

    // Assigning the file already loaded (the same name, and the file still
    // the same size) changes nothing, so its position stays and a playback
    // goes on. Any other file stops a playback (stopped() included) and is
    // loaded at its beginning. A file that cannot be read is still assigned;
    // play() then reports why.
    void setFileName(const QString& path);
    QString fileName() const;

    // wsClosed, or wsOpen | wsActive while playing.
    int state() const;
    bool isPlaying() const;

    // Milliseconds from the beginning of the file to the playing position,
    // and the file's length; 0 when no readable file is loaded.
    std::int64_t position() const;
    std::int64_t length() const;
    // The same position in frames of the file.
    std::int64_t positionFrames() const;
    // Where the next play() starts, clamped to the file; ignored while
    // playing.
    void setPositionFrames(std::int64_t frame);

    // Plays from the position, first rewinding to the beginning when the
    // position is at the end; the output is opened in the file's format.
    // Does nothing while playing. Throws WaveError when no file is set, the
    // file cannot be read or the device is missing or busy.
    void play();
    // Stops, keeps the position, closes the output device and emits
    // stopped(). Does nothing while not playing.
    void stop();

    // Bytes read ahead of the device and not yet played.
    std::size_t bytesAhead() const;

signals:
    // Playback stopped: by stop(), a new file, or the end of the file once
    // the device has played its last sample.
    void stopped();
    // Reading the file failed during playback, which then stopped where the
    // readable part ended, or the output device did not answer within a
    // second when stopped (a frozen sound server) and was left behind.
    // Emitted after stopped().
    void failed(const QString& message);

private:
    // Tears the playback down and returns the reader's or the device's
    // error, if any.
    QString halt();
    void checkFinished();

    SoundSystem& sound_;
    int deviceId_ = kDefaultDevice;
    QString fileName_;
    qint64 fileSize_ = -1;
    std::int64_t positionFrames_ = 0;
    std::int64_t lengthFrames_ = 0;
    int sampleRate_ = 0;

    std::unique_ptr<PlaybackFeed> feed_;
    std::unique_ptr<PlaybackStream> stream_;
    QTimer finishPoll_;
};

} // namespace kavoth::audio
