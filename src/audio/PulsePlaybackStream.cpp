/*
 * Plays sound by letting the server pull it: OnWrite has the source render straight into the
 * server library's buffer until it comes up short, then a drain leads to OnDrained, which sets
 * finished_. The constructor connects the stream corked and waits for OnState to report it ready;
 * start() uncorks it and fills the first room, and stop() corks and flushes it. The callbacks and
 * the public calls share plain flags under the connection's lock, while finished_ is atomic
 * because it is read without that lock. After the sound has ended, stop() must come before another
 * start().
 */
#include "audio/PulsePlaybackStream.h"

#include <cstdint>
#include <string>

namespace kavoth::audio {

namespace {

// Playback need not react faster than a press of Stop, and asking for
// sound about as often as the recorder reads keeps the wake-ups as few.
constexpr double kTargetSeconds = 0.3;
constexpr double kRequestSeconds = 0.09;

} // namespace

PulsePlaybackStream::PulsePlaybackStream(std::shared_ptr<PulseConnection> connection,
                                         const std::string& device, const WaveFormat& format,
                                         PlaybackSource& source,
                                         std::chrono::milliseconds answerWithin)
    : connection_(std::move(connection)), source_(source) {
    // Made before the lock is taken and before any stream exists, so a throw here leaves nothing
    // to undo.
    const pa_sample_spec sampleFormat = PulseConnection::SampleSpecOf(format, "output");
    const PulseConnection::Lock lock(*connection_);
    pa_context* context = connection_->Context();
    if (context == nullptr) {
        throw WaveError("The output device is busy or not available: the sound server is not "
                        "running");
    }
    stream_ = pa_stream_new(context, "Playback", &sampleFormat, nullptr);
    if (stream_ == nullptr) {
        throw WaveError("The output device is busy or not available: " + connection_->LastError());
    }
    pa_stream_set_state_callback(stream_, &PulsePlaybackStream::OnState, this);
    pa_stream_set_write_callback(stream_, &PulsePlaybackStream::OnWrite, this);

    const auto frame = static_cast<std::uint32_t>(format.bytesPerFrame());
    // Seconds are cut to whole frames before the multiplication, so a size never splits a frame.
    // At 48000 Hz in 16-bit stereo (4 bytes a frame) the target is 14400 frames or 57600 bytes,
    // and a request is 4320 frames or 17280 bytes.
    const auto bytesFor = [&](double seconds) {
        return static_cast<std::uint32_t>(seconds * format.sampleRate) * frame;
    };
    pa_buffer_attr attributes{};
    // The largest 32-bit value leaves a size to the server; fragsize matters only for recording.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytesFor(kTargetSeconds);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = bytesFor(kRequestSeconds);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // Corked, the stream is silent until start(). With the latency flag, tlength stands for the
    // whole delay, the device's own buffer included.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, device.empty() ? nullptr : device.c_str(), &attributes,
                                   flags, nullptr, nullptr) < 0) {
        // The error text is taken before the library is called again. Disconnect() is called by
        // hand here and below because the destructor does not run for an object whose constructor
        // throws.
        const std::string error = connection_->LastError();
        Disconnect();
        throw WaveError("The output device is busy or not available: " + error);
    }
    try {
        connection_->WaitUntilReady("output", ready_, failed_, answerWithin);
    } catch (...) {
        Disconnect();
        throw;
    }
}

// The lock is gone at the end of the body, before the members, and with them this share of the
// connection, are released.
PulsePlaybackStream::~PulsePlaybackStream() {
    const PulseConnection::Lock lock(*connection_);
    Disconnect();
}

// The caller holds the connection's lock. The pointers are cleared as they are released, so a
// second call does nothing.
void PulsePlaybackStream::Disconnect() {
    rendering_ = false;
    if (drain_ != nullptr) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    if (stream_ == nullptr) {
        return;
    }
    // The callbacks go first: disconnecting changes the stream's state, and OnState must not be
    // called on an object that is going away.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) == PA_STREAM_READY ||
        pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
        pa_stream_disconnect(stream_);
    }
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulsePlaybackStream::start() {
    const PulseConnection::Lock lock(*connection_);
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        throw WaveError("The output device is busy or not available: it went away");
    }
    // rendering_ stays true after the source has run dry, so a repeated start() neither restarts
    // the sound nor clears finished_.
    if (rendering_) {
        return;
    }
    rendering_ = true;
    ended_ = false;
    finished_.store(false);
    // A drain left from an earlier run would set finished_ in the middle of this one.
    if (drain_ != nullptr) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) {
        pa_operation_unref(op);
    }
    // The room the server has now is asked for at once; later requests
    // come with the write callback.
    const std::size_t room = pa_stream_writable_size(stream_);
    if (room != static_cast<std::size_t>(-1) && room > 0) {
        OnWrite(stream_, room, this);
    }
}

// Leaves finished_ as it is: a sound stopped halfway is not reported as finished.
void PulsePlaybackStream::stop() {
    const PulseConnection::Lock lock(*connection_);
    if (!rendering_ && !ended_) {
        return;
    }
    rendering_ = false;
    if (drain_ != nullptr) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    if (stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        // Corking silences the stream and flushing throws away what is still queued, up to about
        // the target length, which would otherwise open the next start(). Neither is waited for;
        // releasing the operation does not cancel it.
        if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
    }
}

// WaitUntilReady watches ready_ and failed_, so they are set before Wake().
void PulsePlaybackStream::OnState(pa_stream* stream, void* self) {
    auto* playback = static_cast<PulsePlaybackStream*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        playback->ready_ = true;
        playback->connection_->Wake();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The device or the server went away: nothing more is played.
        playback->failed_ = true;
        playback->rendering_ = false;
        playback->finished_.store(true);
        playback->connection_->Wake();
        break;
    default:
        break;
    }
}

// Runs on the connection's thread, and also on the caller's thread when start() calls it, in both
// cases under the lock. A source that returns less than it was asked for has ended; it cannot ask
// for a pause this way.
void PulsePlaybackStream::OnWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto* playback = static_cast<PulsePlaybackStream*>(self);
    playback->connection_->Heard();
    if (!playback->rendering_ || playback->ended_) {
        return;
    }
    while (bytes > 0) {
        void* data = nullptr;
        // The library may offer less than was asked for. With 17280 bytes wanted and 16384
        // offered, a full render leaves 896 for a second round; if that yields 400, they are
        // written and the drain begins.
        std::size_t room = bytes;
        if (pa_stream_begin_write(stream, &data, &room) < 0 || data == nullptr || room == 0) {
            return;
        }
        const std::size_t rendered = std::min(playback->source_.render(data, room), room);
        if (rendered > 0) {
            pa_stream_write(stream, data, rendered, nullptr, 0, PA_SEEK_RELATIVE);
        } else {
            // A begun write must be either written or cancelled.
            pa_stream_cancel_write(stream);
        }
        // The smaller of the two is taken off, so the unsigned count cannot wrap below zero if the
        // offer is larger.
        bytes -= std::min(bytes, room);
        if (rendered < room) {
            // The end of the sound: what was given is played out, then the
            // stream is finished.
            playback->ended_ = true;
            playback->drain_ = pa_stream_drain(stream, &PulsePlaybackStream::OnDrained, playback);
            // With no drain under way OnDrained would never come, so the stream is finished here.
            if (playback->drain_ == nullptr) {
                playback->finished_.store(true);
            }
            return;
        }
    }
}

// The result is ignored: a failed drain finishes the stream too, or whoever polls finished() would
// wait forever.
void PulsePlaybackStream::OnDrained(pa_stream*, int, void* self) {
    auto* playback = static_cast<PulsePlaybackStream*>(self);
    if (playback->drain_ != nullptr) {
        pa_operation_unref(playback->drain_);
        playback->drain_ = nullptr;
    }
    playback->finished_.store(true);
}

} // namespace kavoth::audio
