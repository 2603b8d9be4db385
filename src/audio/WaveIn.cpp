#include "audio/WaveIn.h"

#include "base/UiThread.h"

namespace kavoth::audio {

// Runs on the capture thread: measures each buffer and publishes its peaks.
class WaveIn::Meter : public CaptureSink {
public:
    explicit Meter(LevelTap& tap) : tap_(tap) {}

    bool deliver(const void* data, std::size_t bytes) override {
        tap_.publish(LevelTap::peaksOf(data, bytes, monitorFormat()));
        return true;
    }
    // A lost buffer only means a meter misses one peak.
    void inputOverflowed() override {}

private:
    LevelTap& tap_;
};

WaveIn::WaveIn(SoundSystem& sound, QObject* parent)
    : QObject(parent), sound_(sound), meter_(std::make_unique<Meter>(tap_)) {}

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
