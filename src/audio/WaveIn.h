#pragma once
// The monitoring input: an input device opened only so that the level meters
// can show what comes in while nothing records. Nothing of it is stored.
//
// Threads: every public member on the UI thread. The captured buffers are
// measured on the capture stream's own thread, which only computes their
// peaks and publishes them to tap(): no allocation, no lock.

#include "audio/LevelTap.h"
#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <QObject>

#include <cstddef>
#include <memory>

namespace kavoth::audio {

class WaveIn : public QObject {
    Q_OBJECT
public:
    // Stereo, 16 bit, 44100 Hz.
    static WaveFormat monitorFormat() { return WaveFormat{2, 16, 44100}; }
    // About 23 ms a buffer: shorter than the meters' 33 ms between reads, so
    // that they never wait for a buffer, and as long as the period a sound
    // server hands over at a time, so that each wake-up of the reading
    // thread finds a whole buffer.
    static constexpr std::size_t kFramesPerBuffer = 1024;

    explicit WaveIn(SoundSystem& sound, QObject* parent = nullptr);
    // Closes the device.
    ~WaveIn() override;

    // Input device number, -1 the default. Takes effect at the next start().
    void setDeviceId(int id);
    int deviceId() const;

    // Opens and starts the input device; does nothing while open. Throws
    // WaveError when the device is missing or busy, leaving the input closed.
    void start();
    // Stops and closes the device and clears the tap, so that the meters
    // fall to nothing. Does nothing while closed.
    void close();
    bool isOpen() const;

    // The peaks of what the input receives while open.
    LevelTap& tap();

private:
    class Meter;

    SoundSystem& sound_;
    int deviceId_ = kDefaultDevice;
    LevelTap tap_;
    std::unique_ptr<Meter> meter_;
    std::unique_ptr<CaptureStream> stream_;
};

} // namespace kavoth::audio
