#include "audio/TrackRecorder.h"

#include "base/UiThread.h"

#include "audio/CaptureQueue.h"
#include "audio/TrackWriterThread.h"

#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace kavoth::audio {

namespace {

// Seconds of sound the capture queue holds while the UI thread is busy, and
// the least it holds whatever the format.
constexpr std::size_t kQueueSeconds = 10;
constexpr std::size_t kMinQueueBytes = std::size_t{4} << 20;
constexpr double kReadIntervalMs = 90;
constexpr long kMaxBuffersPerRead = 8;

bool supported(const WaveFormat& format) {
    return (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16 ||
            format.bitsPerSample == 24) &&
           format.sampleRate > 0;
}

// Clears a flag when the scope ends, exceptions included.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

class TrackRecorder::Impl {
public:
    Impl(TrackRecorder* owner, SoundSystem& soundSystem);
    ~Impl();

    std::size_t bufferBytes(const WaveFormat& f) const;
    std::size_t framesPerRead(const WaveFormat& f) const;
    void start();
    void requestStop(const QString& failure);
    // Closes the stream of a device that went away; while recording, ends
    // the track once everything it delivered is written.
    void checkDeviceGone();
    void finishStop();
    void completeDeferredStop();
    void openStream();
    // A device that does not answer is reported through failed(), except
    // while the recorder goes.
    enum class Report { Failure, Nothing };
    void closeStream(Report report = Report::Failure);
    void drain();
    void writeHeld(const WaveHeader& header, std::size_t bufferBytes);
    void scheduleDrain();
    void scheduleLazyClose();
    void reportOverflow();
    void checkStall();
    // Counts sound delivered since the last look as progress made now.
    void noteProgress();
    // Sets the stall check due when the device has been silent too long.
    void armStallCheck();
    void onWriteFailed(std::uint64_t failedTrack, const QString& message);

    TrackRecorder* q;
    SoundSystem& sound;
    int bufferSize = 8096;
    int deviceId = kDefaultDevice;
    WaveFormat format;
    QString fileName;
    TrackTags tags;
    int stallTimeoutMs = 2000;
    bool awaitingFirstDelivery = false;
    static constexpr int kFirstDeliveryGraceMs = 5000;
    static constexpr int kBuffersPerDrainPass = 16;

    CaptureQueue queue;
    std::unique_ptr<CaptureStream> stream;
    WaveFormat streamFormat;
    int streamDevice = kDefaultDevice;
    QSocketNotifier notifier;
    TrackWriterThread writer;
    QTimer stallTimer;

    bool recording = false;
    // stop() was asked inside the data event; it completes afterwards.
    bool stopPending = false;
    bool inDataEvent = false;
    bool draining = false;
    bool drainQueued = false;
    bool lazyCloseQueued = false;
    std::uint64_t track = 0;
    std::uint64_t frames = 0;
    QString pendingFailure;
    // The pending failure is the device's going away.
    bool pendingLoss = false;
    std::uint64_t reportedLost = 0;
    std::uint64_t lastDelivered = 0;
    std::chrono::steady_clock::time_point lastProgress;
};

TrackRecorder::Impl::Impl(TrackRecorder* owner, SoundSystem& soundSystem)
    : q(owner), sound(soundSystem), notifier(queue.wakeFd(), QSocketNotifier::Read),
      writer(
          [owner, this](std::uint64_t failedTrack, const std::string& message) {
              QMetaObject::invokeMethod(
                  owner,
                  [this, failedTrack, text = QString::fromStdString(message)] {
                      onWriteFailed(failedTrack, text);
                  },
                  Qt::QueuedConnection);
          },
          [owner](const std::string& message) {
              QMetaObject::invokeMethod(
                  owner,
                  [owner, text = QString::fromStdString(message)] { emit owner->tagsFailed(text); },
                  Qt::QueuedConnection);
          },
          [owner](std::uint64_t, const std::string& path, const TrackLoudness& loudness) {
              QMetaObject::invokeMethod(
                  owner,
                  [owner, file = QFile::decodeName(path.c_str()), loudness] {
                      emit owner->trackMeasured(file, loudness);
                  },
                  Qt::QueuedConnection);
          }) {
    QObject::connect(&notifier, &QSocketNotifier::activated, q, [this] {
        queue.acknowledgeWake();
        noteProgress();
        drain();
        checkDeviceGone();
    });
    // Due when the device would have been silent for too long; every check
    // that finds sound delivered since sets it again from that moment.
    stallTimer.setSingleShot(true);
    stallTimer.setObjectName(QStringLiteral("stallCheck"));
    QObject::connect(&stallTimer, &QTimer::timeout, q, [this] { checkStall(); });
}

TrackRecorder::Impl::~Impl() {
    closeStream(Report::Nothing);
    if (recording) {
        writer.close();
    }
    // The writer's destructor finishes the queued writes and the close.
}

std::size_t TrackRecorder::Impl::bufferBytes(const WaveFormat& f) const {
    const int frame = std::max(1, f.bytesPerFrame());
    return static_cast<std::size_t>(std::max(frame, bufferSize - bufferSize % frame));
}

// The device is read whole buffers at a time, about every kReadIntervalMs:
// each read wakes the capture thread, this thread and the writer, while the
// counters and the meters need no more. The buffers still reach the data
// event one by one, so every decision is taken per buffer as before.
std::size_t TrackRecorder::Impl::framesPerRead(const WaveFormat& f) const {
    const std::size_t frames =
        bufferBytes(f) / static_cast<std::size_t>(std::max(1, f.bytesPerFrame()));
    const double bufferMs = static_cast<double>(frames) * 1000.0 / std::max(1, f.sampleRate);
    const auto buffers =
        std::clamp<long>(std::lround(kReadIntervalMs / bufferMs), 1, kMaxBuffersPerRead);
    return frames * static_cast<std::size_t>(buffers);
}

void TrackRecorder::Impl::openStream() {
    const std::size_t framesPerChunk = framesPerRead(format);
    queue.open(
        std::max({kMinQueueBytes, kQueueSeconds * static_cast<std::size_t>(format.bytesPerSecond()),
                  4 * framesPerChunk * static_cast<std::size_t>(format.bytesPerFrame())}));
    stream = sound.openCapture(deviceId, format, framesPerChunk, queue);
    streamFormat = format;
    streamDevice = deviceId;
    try {
        stream->start();
    } catch (...) {
        closeStream();
        throw;
    }
}

void TrackRecorder::Impl::closeStream(Report report) {
    if (!stream) {
        return;
    }
    // Releases a device thread waiting for room before stop() waits for it.
    queue.beginShutdown();
    bool answered = true;
    try {
        stream->stop();
    } catch (const WaveError&) {
        // The device hangs inside the sound library (a frozen sound server)
        // and its thread was left behind; it never touches the queue again,
        // so the stream is thrown away all the same.
        answered = false;
    }
    stream.reset();
    queue.clear();
    if (!answered && report == Report::Failure) {
        emit q->failed(QStringLiteral(
            "The sound input device is not answering; it is left as it is until the program "
            "ends. Choose another input device, or restart the sound server and then the "
            "program."));
    }
}

void TrackRecorder::Impl::start() {
    if (recording || fileName.isEmpty()) {
        return;
    }
    if (!supported(format)) {
        throw WaveError("The recording format is not supported.");
    }
    if (stream && (streamFormat != format || streamDevice != deviceId || queue.deviceGone())) {
        closeStream();
    }
    bool opened = false;
    if (!stream) {
        openStream();
        opened = true;
    }
    try {
        track = writer.open(QFile::encodeName(fileName).toStdString(), format, tags);
    } catch (...) {
        if (opened) {
            closeStream();
        }
        throw;
    }
    recording = true;
    stopPending = false;
    frames = 0;
    pendingFailure.clear();
    pendingLoss = false;
    lastDelivered = queue.deliveredBytes();
    lastProgress = std::chrono::steady_clock::now();
    // A freshly opened device may take a while for its first buffer (a sound
    // server's idle sink wakes up first); that is not a stalled device.
    awaitingFirstDelivery = opened;
    armStallCheck();
    emit q->started();
    // Sound kept from the previous track belongs to this one.
    scheduleDrain();
}

void TrackRecorder::Impl::requestStop(const QString& failure) {
    if (!recording) {
        return;
    }
    if (pendingFailure.isEmpty()) {
        pendingFailure = failure;
    }
    if (inDataEvent) {
        // The data event's caller completes the stop once the event returns.
        stopPending = true;
        return;
    }
    finishStop();
}

void TrackRecorder::Impl::finishStop() {
    recording = false;
    stopPending = false;
    frames = 0;
    stallTimer.stop();
    writer.close();
    const QString failure = std::exchange(pendingFailure, QString());
    const bool lost = std::exchange(pendingLoss, false);
    scheduleLazyClose();
    emit q->stopped();
    if (!failure.isEmpty()) {
        if (lost) {
            emit q->inputLost(failure);
        } else {
            emit q->failed(failure);
        }
    }
}

void TrackRecorder::Impl::checkDeviceGone() {
    if (!stream || !queue.deviceGone()) {
        return;
    }
    if (!recording) {
        // Between tracks, or kept open for the next one: the next start
        // opens the device afresh.
        closeStream(Report::Nothing);
        return;
    }
    if (draining) {
        // An event loop run inside the data event; looked at once it is over.
        QTimer::singleShot(50, q, [this] { checkDeviceGone(); });
        return;
    }
    if (stopPending || queue.available() >= bufferBytes(streamFormat)) {
        // Whole buffers are still to be written; the drain looks again.
        scheduleDrain();
        return;
    }
    if (pendingFailure.isEmpty()) {
        pendingLoss = true;
    }
    requestStop(QStringLiteral("The sound input device went away."));
}

void TrackRecorder::Impl::completeDeferredStop() {
    // Reached from an event loop run inside the data event, it waits: the
    // data event's caller queues another completion once the event returns.
    if (!recording || !stopPending || inDataEvent) {
        return;
    }
    finishStop();
}

void TrackRecorder::Impl::scheduleDrain() {
    if (drainQueued) {
        return;
    }
    drainQueued = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            drainQueued = false;
            drain();
            checkDeviceGone();
        },
        Qt::QueuedConnection);
}

void TrackRecorder::closeInput() {
    KAVOTH_UI_THREAD();
    if (!d->recording) {
        d->closeStream();
    }
}

void TrackRecorder::Impl::scheduleLazyClose() {
    if (lazyCloseQueued) {
        return;
    }
    lazyCloseQueued = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            lazyCloseQueued = false;
            if (!recording) {
                closeStream();
            }
        },
        Qt::QueuedConnection);
}

void TrackRecorder::Impl::reportOverflow() {
    const std::uint64_t lost = queue.lostCount();
    if (lost != reportedLost) {
        reportedLost = lost;
        emit q->overflowed(lost);
    }
}

// Held sound goes to the writer in buffers of the usual size, so that it
// comes from and returns to the writer's pool like any other.
void TrackRecorder::Impl::writeHeld(const WaveHeader& header, std::size_t bufferBytes) {
    for (const WaveRun& run : header.before) {
        if (!run.data || run.bytes <= 0) {
            continue;
        }
        const auto total = static_cast<std::size_t>(run.bytes);
        for (std::size_t done = 0; done < total;) {
            const std::size_t n = std::min(bufferBytes, total - done);
            std::vector<std::uint8_t> chunk = writer.takeBuffer(bufferBytes);
            std::memcpy(chunk.data(), run.data + done, n);
            writer.write(std::move(chunk), n);
            done += n;
        }
    }
}

void TrackRecorder::Impl::drain() {
    if (draining) {
        // An event loop run inside the data event; the outer pass goes on.
        return;
    }
    FlagScope drainScope(draining);
    reportOverflow();
    if (!stream) {
        return;
    }
    const std::size_t bytes = bufferBytes(streamFormat);
    const auto frameBytes = static_cast<std::size_t>(streamFormat.bytesPerFrame());
    // The buffers of one pass wake the writer once, at its end.
    struct WakeWriter {
        TrackWriterThread& writer;
        ~WakeWriter() { writer.wakeThread(); }
    } wakeWriter{writer};
    // A bounded pass, then the event loop gets its turn: a device that is not
    // paced in real time refills the queue as fast as it is emptied, and a
    // Stop clicked meanwhile must still be heard promptly.
    int passBuffers = 0;
    while (recording && !stopPending && queue.available() >= bytes) {
        if (++passBuffers > kBuffersPerDrainPass) {
            scheduleDrain();
            break;
        }
        std::vector<std::uint8_t> buffer = writer.takeBuffer(bytes);
        queue.read(buffer.data(), bytes);
        frames += bytes / frameBytes;
        WaveHeader header{buffer.data(), static_cast<int>(bytes)};
        {
            FlagScope eventScope(inDataEvent);
            emit q->bufferFilled(&header);
        }
        const auto keep =
            static_cast<std::size_t>(std::clamp(header.bytesRecorded, 0, static_cast<int>(bytes)));
        if (keep > 0) {
            writeHeld(header, bytes);
            writer.write(std::move(buffer), keep, false);
        } else {
            writer.giveBack(std::move(buffer));
        }
        if (stopPending) {
            QMetaObject::invokeMethod(
                q, [this] { completeDeferredStop(); }, Qt::QueuedConnection);
        }
    }
}

void TrackRecorder::Impl::noteProgress() {
    const std::uint64_t delivered = queue.deliveredBytes();
    if (delivered != lastDelivered) {
        lastDelivered = delivered;
        lastProgress = std::chrono::steady_clock::now();
        if (std::exchange(awaitingFirstDelivery, false) && stallTimer.isActive()) {
            // The grace for a device waking up is over: the check is due sooner.
            armStallCheck();
        }
    }
}

void TrackRecorder::Impl::armStallCheck() {
    const auto allowed = std::chrono::milliseconds(
        stallTimeoutMs + (awaitingFirstDelivery ? kFirstDeliveryGraceMs : 0));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        lastProgress + allowed - std::chrono::steady_clock::now());
    stallTimer.start(std::max<std::chrono::milliseconds>(left, std::chrono::milliseconds(1)));
}

void TrackRecorder::Impl::checkStall() {
    if (!recording || stopPending) {
        return;
    }
    // Sound delivered since the wake that noted it last (or a wake not yet
    // handled) counts from now.
    noteProgress();
    const int allowedMs = stallTimeoutMs + (awaitingFirstDelivery ? kFirstDeliveryGraceMs : 0);
    if (std::chrono::steady_clock::now() - lastProgress >= std::chrono::milliseconds(allowedMs)) {
        requestStop(QStringLiteral("The sound input device stopped delivering sound; the recording "
                                   "was stopped and the track file keeps what was recorded."));
        return;
    }
    armStallCheck();
}

void TrackRecorder::Impl::onWriteFailed(std::uint64_t failedTrack, const QString& message) {
    if (recording && failedTrack == track) {
        requestStop(message);
    } else {
        // That track has ended already; its stop event has been raised.
        emit q->failed(message);
    }
}

TrackRecorder::TrackRecorder(SoundSystem& sound, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, sound)) {}

TrackRecorder::~TrackRecorder() = default;

#define KAVOTH_ASSERT_UI_THREAD() Q_ASSERT(QThread::currentThread() == thread())

void TrackRecorder::setBufferSize(int bytes) {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    d->bufferSize = std::max(1, bytes);
}

int TrackRecorder::bufferSize() const {
    return d->bufferSize;
}

void TrackRecorder::setDeviceId(int id) {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    d->deviceId = id;
    // While recording the new device is used from the next start.
    if (!d->recording && d->stream && d->streamDevice != id) {
        d->closeStream();
    }
}

int TrackRecorder::deviceId() const {
    return d->deviceId;
}

void TrackRecorder::setFormat(const WaveFormat& format) {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    if (format == d->format) {
        return;
    }
    d->format = format;
    d->requestStop({});
    if (!d->recording) {
        d->closeStream();
    }
}

WaveFormat TrackRecorder::format() const {
    return d->format;
}

void TrackRecorder::setFileName(const QString& path) {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    d->requestStop({});
    d->fileName = path;
}

QString TrackRecorder::fileName() const {
    return d->fileName;
}

void TrackRecorder::setTags(const TrackTags& tags) {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    d->tags = tags;
}

void TrackRecorder::retagRunningTrack(const TrackTags& tags) {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    if (d->recording) {
        d->writer.setTags(tags);
    }
}

TrackTags TrackRecorder::tags() const {
    return d->tags;
}

int TrackRecorder::state() const {
    return d->recording ? (wsOpen | wsActive) : wsClosed;
}

bool TrackRecorder::isRecording() const {
    return d->recording;
}

std::int64_t TrackRecorder::recordedTimeMs() const {
    if (!d->recording) {
        return 0;
    }
    return static_cast<std::int64_t>(d->frames * 1000 /
                                     static_cast<std::uint64_t>(d->streamFormat.sampleRate));
}

void TrackRecorder::start() {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    d->start();
}

void TrackRecorder::stop() {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    d->requestStop({});
}

std::uint64_t TrackRecorder::overflowCount() const {
    return d->queue.lostCount();
}

void TrackRecorder::setStallTimeoutMs(int ms) {
    KAVOTH_UI_THREAD();
    KAVOTH_ASSERT_UI_THREAD();
    d->stallTimeoutMs = std::max(1, ms);
    if (d->stallTimer.isActive()) {
        d->armStallCheck();
    }
}

int TrackRecorder::stallTimeoutMs() const {
    return d->stallTimeoutMs;
}

void TrackRecorder::waitUntilWritten() {
    KAVOTH_UI_THREAD();
    d->writer.waitUntilIdle();
}

void TrackRecorder::whenWritten(std::function<void()> done) {
    KAVOTH_UI_THREAD();
    // The recorder's destructor ends the writer thread before the QObject
    // goes, and the QObject drops the calls still posted to it.
    TrackRecorder* self = this;
    d->writer.whenDone([self, done = std::move(done)] {
        QMetaObject::invokeMethod(self, done, Qt::QueuedConnection);
    });
}

bool TrackRecorder::isWritten() const {
    return d->writer.idle();
}

std::uint64_t TrackRecorder::bytesWritten() const {
    return d->writer.bytesWritten();
}

std::uint64_t TrackRecorder::fileBytes() const {
    return d->writer.fileBytes();
}

std::size_t TrackRecorder::queueCapacity() const {
    return d->queue.capacity();
}

} // namespace kavoth::audio
