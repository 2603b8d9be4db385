#pragma once
// Records a sound input device into a WAV or a FLAC file, as the file name
// says (TrackFileTypeOf).
//
// Threads: every public member is called on the UI thread, and every signal
// is emitted there. The capture stream's thread only copies into a ring; a
// writer thread of the recorder's own owns the file (libsndfile runs only
// there), so a slow disk never stalls the UI or the device.
//
// Splitting without a gap: when a track ends (stop() or a new file name) and
// start() follows before control returns to the event loop, for instance
// from the stopped() handler, the capture stream stays open and what it
// captured meanwhile goes to the next track. The stream is closed once the
// event loop is reached with no recording running; a change of format or
// device closes it at once.

#include "audio/LoudnessMeter.h"
#include "audio/SoundSystem.h"
#include "audio/TrackTags.h"
#include "audio/WaveFormat.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kavoth::audio {

// Bytes the data event's handler owns.
struct WaveRun {
    const std::uint8_t* data = nullptr;
    int bytes = 0;
};

// What the data event gets for each filled buffer, before the buffer is
// written: setting bytesRecorded to 0 writes nothing of it; samples changed
// in place are what is written. The handler may also name sound it held
// back from earlier buffers of the track, to be written ahead of this one
// (first run first) when this one is written; it stays the handler's and
// must stay valid until the event returns.
struct WaveHeader {
    std::uint8_t* data = nullptr;
    int bytesRecorded = 0;
    std::array<WaveRun, 2> before{};
};

class TrackRecorder : public QObject {
    Q_OBJECT
public:
    explicit TrackRecorder(SoundSystem& sound, QObject* parent = nullptr);
    ~TrackRecorder() override;

    // Bytes per data event (8096 by default).
    void setBufferSize(int bytes);
    int bufferSize() const;

    // Input device number, -1 the default device.
    void setDeviceId(int id);
    int deviceId() const;

    // A format that differs from the current one ends a running recording
    // first (stop event included).
    void setFormat(const WaveFormat& format);
    WaveFormat format() const;

    // Assigning a name while recording ends the current recording first
    // (file closed, stop event included).
    void setFileName(const QString& path);
    QString fileName() const;

    // The tags the files of tracks started from now on get once they are
    // closed (see TrackTags).
    void setTags(const TrackTags& tags);
    TrackTags tags() const;
    // The tags the running track's file gets when it is closed, in place of
    // those it started with. Nothing while no track runs.
    void retagRunningTrack(const TrackTags& tags);

    // wsClosed, or wsOpen | wsActive while recording.
    int state() const;
    bool isRecording() const;

    // Milliseconds captured since this track began, counted from the device
    // position: buffers the data event drops still count. 0 while closed.
    std::int64_t recordedTimeMs() const;

    // Opens the input and records into the named file (replacing one that
    // exists). Does nothing while recording or while no file name is set.
    // Throws WaveError when the device or the file cannot be opened.
    void start();

    // Stops and closes, then emits stopped(). Called from inside the data
    // event, it returns at once and the stop completes, stopped() included,
    // after the data event has returned.
    void stop();

    // Closes the input device at once when no recording runs. Otherwise the
    // device stays open until the event loop is reached, so that a track
    // restarted meanwhile goes on without a gap; call this before another
    // reader (the monitoring input) opens the same device.
    void closeInput();

    // Input lost to overflow since the program started: device overflows and
    // a full queue. Never silent: overflowed() reports each new loss.
    std::uint64_t overflowCount() const;

    // No frames for this long while recording means the device is gone.
    void setStallTimeoutMs(int ms);
    int stallTimeoutMs() const;

    // Blocks until the writer thread has stored every buffer handed to it
    // so far and closed the tracks that have ended: for tests and programs
    // without an event loop. The window never waits on the writer; it asks
    // whenWritten.
    void waitUntilWritten();
    // Calls `done` on this object's thread, from the event loop, once the
    // writer has stored every buffer handed to it so far and closed (and
    // tagged) the tracks that have ended. Never blocks; `done` is dropped
    // when the recorder goes first.
    void whenWritten(std::function<void()> done);
    // The writer has nothing left to store or close.
    bool isWritten() const;
    // Bytes of sound the writer has stored in the current (or last) track's
    // file.
    std::uint64_t bytesWritten() const;
    // Bytes that file holds on the disk, headers included: for a FLAC track
    // (a file name ending in ".flac") the compressed size.
    std::uint64_t fileBytes() const;
    // Bytes of captured sound the recorder holds while the UI thread is busy
    // (0 before the first start); a device not paced in real time waits when
    // they are full.
    std::size_t queueCapacity() const;

signals:
    void started();
    // The data event; connect with a direct connection.
    void bufferFilled(kavoth::audio::WaveHeader* header);
    void stopped();
    // The recording was stopped by a failure (write error, disk full, device
    // stalled); the file keeps what was written. Emitted after stopped().
    // Also emitted when the input device, being closed, does not answer
    // within a second (a frozen sound server): its thread is left behind and
    // the device is never used again; the track file is closed as usual.
    void failed(const QString& message);
    // The input device went away while recording (unplugged, or the sound
    // server ended or restarted): the track was closed with everything the
    // device delivered, as by stop(). Emitted after stopped(), in place of
    // failed(). The next start() opens the device afresh.
    void inputLost(const QString& message);
    void overflowed(quint64 totalLostBuffers);
    // The tags of a closed track could not be written; the recording and the
    // file's audio are not affected.
    void tagsFailed(const QString& message);
    // A track's loudness, measured on the writer thread as it was written,
    // once its file is closed and tagged with its ReplayGain values (not
    // when the track was silent or shorter than 0.4 s: loudness.measured()
    // is false then). `path` is the track file's name. The measurement
    // serves for the album gain of several tracks (AlbumLoudnessOf).
    void trackMeasured(const QString& path, const kavoth::audio::TrackLoudness& loudness);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kavoth::audio
