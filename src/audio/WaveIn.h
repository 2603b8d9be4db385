#pragma once
// The monitoring input: an input device opened only so that the level meters
// can show what comes in while nothing records. Nothing of it is stored.
//
// Threads: every public member on the UI thread. The captured buffers are
// measured on the capture stream's own thread, which computes their peaks,
// publishes them to tap() and posts one notice to the UI thread that
// levelsPublished() sends; notices not yet handled are not repeated.

#include "audio/LevelTap.h"
#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <QObject>

#include <atomic>
#include <cstddef>
#include <memory>

namespace kavoth::audio {

class WaveIn : public QObject {
    Q_OBJECT
public:
    // Stereo, 16 bit, 44100 Hz.
    static WaveFormat monitorFormat() { return WaveFormat{2, 16, 44100}; }
    // About 93 ms a buffer, as often as the recorder reads its input, so
    // that the meters move alike whether they show the input or the
    // recording. Each buffer costs a wake-up of the reading thread, a round
    // trip through the sound library and a wake-up of the window, so a
    // buffer no shorter than the meters need keeps monitoring cheap.
    static constexpr std::size_t kFramesPerBuffer = 4096;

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

signals:
    // tap() has new peaks; on the UI thread, at most once per event loop
    // pass however many buffers came.
    void levelsPublished();
    // The device went away (unplugged, or the sound server ended or
    // restarted): the input has closed itself, the meters fall to nothing,
    // and start() opens it afresh once the device is back.
    void inputLost();

private:
    class Meter;

    SoundSystem& sound_;
    int deviceId_ = kDefaultDevice;
    LevelTap tap_;
    std::unique_ptr<Meter> meter_;
    std::unique_ptr<CaptureStream> stream_;
    std::atomic<bool> noticePending_{false};
};

} // namespace kavoth::audio
