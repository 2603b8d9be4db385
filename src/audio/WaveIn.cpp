#include "audio/WaveIn.h"

#include "base/UiThread.h"

namespace kavoth::audio {

// Runs on the capture thread: measures each buffer, publishes its peaks and
// tells the UI thread. The input is closed, which ends this thread (or,
// when the device hangs, leaves it behind never to call the meter again),
// before the WaveIn goes, so the notice always reaches a live object; one
// that is still queued when it goes is dropped with it.
class WaveIn::Meter : public CaptureSink {
public:
    explicit Meter(WaveIn& owner) : owner_(owner) {}

    bool deliver(const void* data, std::size_t bytes) override {
        owner_.tap_.publish(LevelTap::peaksOf(data, bytes, monitorFormat()));
        if (!owner_.noticePending_.exchange(true)) {
            QMetaObject::invokeMethod(
                &owner_,
                [owner = &owner_] {
                    owner->noticePending_ = false;
                    emit owner->levelsPublished();
                },
                Qt::QueuedConnection);
        }
        return true;
    }
    // A lost buffer only means a meter misses one peak.
    void inputOverflowed() override {}
    // The device went away: the input closes, on the UI thread, and says so.
    void deviceLost() override {
        QMetaObject::invokeMethod(
            &owner_,
            [owner = &owner_] {
                if (owner->stream_) {
                    owner->close();
                    emit owner->inputLost();
                }
            },
            Qt::QueuedConnection);
    }

private:
    WaveIn& owner_;
};

WaveIn::WaveIn(SoundSystem& sound, QObject* parent)
    : QObject(parent), sound_(sound), meter_(std::make_unique<Meter>(*this)) {}

WaveIn::~WaveIn() {
    close();
}

void WaveIn::setDeviceId(int id) {
    KAVOTH_UI_THREAD();
    deviceId_ = id;
}

int WaveIn::deviceId() const {
    return deviceId_;
}

void WaveIn::start() {
    KAVOTH_UI_THREAD();
    if (stream_) {
        return;
    }
    auto stream = sound_.openCapture(deviceId_, monitorFormat(), kFramesPerBuffer, *meter_);
    stream->start();
    stream_ = std::move(stream);
}

void WaveIn::close() {
    KAVOTH_UI_THREAD();
    if (!stream_) {
        return;
    }
    try {
        stream_->stop();
    } catch (const WaveError&) {
        // Closing goes on: the stream is destroyed below either way.
    }
    stream_.reset();
    tap_.reset();
}

bool WaveIn::isOpen() const {
    return stream_ != nullptr;
}

LevelTap& WaveIn::tap() {
    KAVOTH_UI_THREAD();
    return tap_;
}

} // namespace kavoth::audio
