#include "audio/PulseCaptureStream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kavoth::audio {

PulseCaptureStream::PulseCaptureStream(std::shared_ptr<PulseConnection> connection,
                                       const std::string& device, const WaveFormat& format,
                                       std::size_t framesPerChunk, CaptureSink& sink,
                                       std::chrono::milliseconds answerWithin)
    : connection_(std::move(connection)), sink_(sink),
      // An 8-bit sample is silent at its middle value.
      silence_(format.bitsPerSample == 8 ? 0x80 : 0x00),
      chunk_(std::max<std::size_t>(framesPerChunk, 1) *
             static_cast<std::size_t>(std::max(format.bytesPerFrame(), 1))) {
    const pa_sample_spec sampleFormat = PulseConnection::SampleSpecOf(format, "input");
    const PulseConnection::Lock lock(*connection_);
    pa_context* context = connection_->Context();
    if (context == nullptr) {
        throw WaveError("The input device is busy or not available: the sound server is not "
                        "running");
    }
    stream_ = pa_stream_new(context, "Recording", &sampleFormat, nullptr);
    if (stream_ == nullptr) {
        throw WaveError("The input device is busy or not available: " + connection_->LastError());
    }
    pa_stream_set_state_callback(stream_, &PulseCaptureStream::OnState, this);
    pa_stream_set_read_callback(stream_, &PulseCaptureStream::OnRead, this);
    pa_stream_set_overflow_callback(stream_, &PulseCaptureStream::OnOverflow, this);

    // The server sends a fragment as soon as one chunk has filled: the
    // connection's thread then wakes once a chunk, as often as the reader
    // needs the sound and no more, and a fragment never waits long in the
    // server, where a killed program would lose it. The server's own buffer
    // stays as large as it likes.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(chunk_.size());
    // Not corked, ever: the server hands a stream that stays on its device
    // nothing once it has been corked and uncorked. Until start() and after
    // stop() the fragments are dropped as they come.
    auto flags = PA_STREAM_ADJUST_LATENCY;
    if (!device.empty()) {
        // Recording the chosen device, or nothing: never what another
        // device happens to hear.
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    }
    if (pa_stream_connect_record(stream_, device.empty() ? nullptr : device.c_str(), &attributes,
                                 flags) < 0) {
        const std::string error = connection_->LastError();
        Disconnect();
        throw WaveError("The input device is busy or not available: " + error);
    }
    try {
        connection_->WaitUntilReady("input", ready_, failed_, answerWithin);
    } catch (...) {
        Disconnect();
        throw;
    }
}

PulseCaptureStream::~PulseCaptureStream() {
    const PulseConnection::Lock lock(*connection_);
    Disconnect();
}

void PulseCaptureStream::Disconnect() {
    delivering_ = false;
    if (stream_ == nullptr) {
        return;
    }
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) == PA_STREAM_READY ||
        pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
        pa_stream_disconnect(stream_);
    }
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseCaptureStream::start() {
    const PulseConnection::Lock lock(*connection_);
    if (lost_ || stream_ == nullptr) {
        throw WaveError("The input device is busy or not available: it went away");
    }
    if (delivering_) {
        return;
    }
    // Sound of an earlier start is not this one's.
    filled_ = 0;
    delivering_ = true;
}

void PulseCaptureStream::stop() {
    // The lock is the loop's, which its thread holds only while it runs a
    // callback; a sink waiting for room has been told to give up, so this
    // waits at most for the callback in progress.
    const PulseConnection::Lock lock(*connection_);
    delivering_ = false;
}

void PulseCaptureStream::OnState(pa_stream* stream, void* self) {
    auto* capture = static_cast<PulseCaptureStream*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        capture->ready_ = true;
        capture->connection_->Wake();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        capture->failed_ = true;
        capture->connection_->Wake();
        if (capture->ready_) {
            capture->Lost();
        }
        break;
    default:
        break;
    }
}

void PulseCaptureStream::Lost() {
    if (lost_) {
        return;
    }
    lost_ = true;
    if (delivering_) {
        // What came of the last chunk is the track's too.
        if (filled_ > 0 && !sink_.deliver(chunk_.data(), filled_)) {
            delivering_ = false;
        }
        filled_ = 0;
        sink_.deviceLost();
        delivering_ = false;
    }
}

void PulseCaptureStream::OnRead(pa_stream* stream, std::size_t, void* self) {
    auto* capture = static_cast<PulseCaptureStream*>(self);
    capture->connection_->Heard();
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            break;
        }
        if (capture->delivering_) {
            capture->Append(static_cast<const std::uint8_t*>(data), bytes);
        }
        pa_stream_drop(stream);
    }
}

void PulseCaptureStream::Append(const std::uint8_t* data, std::size_t bytes) {
    while (bytes > 0 && delivering_) {
        const std::size_t n = std::min(bytes, chunk_.size() - filled_);
        if (data != nullptr) {
            std::memcpy(chunk_.data() + filled_, data, n);
            data += n;
        } else {
            // A hole in the server's stream: silence keeps the timing.
            std::memset(chunk_.data() + filled_, silence_, n);
        }
        filled_ += n;
        bytes -= n;
        if (filled_ == chunk_.size()) {
            filled_ = 0;
            if (!sink_.deliver(chunk_.data(), chunk_.size())) {
                delivering_ = false;
            }
        }
    }
}

void PulseCaptureStream::OnOverflow(pa_stream*, void* self) {
    auto* capture = static_cast<PulseCaptureStream*>(self);
    if (capture->delivering_) {
        capture->sink_.inputOverflowed();
    }
}

} // namespace kavoth::audio
