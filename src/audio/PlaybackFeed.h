#pragma once
// Feeds one playback of a sound file to an output stream. The file is read
// ahead into a ring by a reader thread of the feed's own; the device thread
// only copies out of the ring, so it never touches the file, blocks or
// allocates.
//
// The file's samples are handed out as 8-bit unsigned PCM when the file holds
// 8-bit samples and as 16-bit signed little-endian PCM otherwise (wider and
// floating-point files are converted by libsndfile), in the file's channel
// count and sample rate.
//
// Threads: construction, startReading(), stopReading() and destruction on
// one controlling thread (the player's UI thread); render() on the device
// thread; the queries from any thread.

#include "audio/ByteRing.h"
#include "audio/SndFile.h"
#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavoth::audio {

class PlaybackFeed : public PlaybackSource {
public:
    struct FileInfo {
        WaveFormat format;
        std::int64_t frames = 0;
    };

    // The output format and length of the file at `path` (a file name in the
    // local 8-bit encoding). Throws WaveError when libsndfile cannot read it
    // or it has more than two channels.
    static FileInfo probe(const std::string& path);

    // Opens the file, moves to `startFrame` (the beginning when that is past
    // the end) and fills the ring. Throws WaveError as probe() does, and when
    // the file cannot be read.
    PlaybackFeed(const std::string& path, std::int64_t startFrame);
    // Stops the reader thread.
    ~PlaybackFeed() override;
    PlaybackFeed(const PlaybackFeed&) = delete;
    PlaybackFeed& operator=(const PlaybackFeed&) = delete;

    const WaveFormat& format() const { return info_.format; }
    std::int64_t totalFrames() const { return info_.frames; }
    std::int64_t startFrame() const { return startFrame_; }

    // Starts the reader thread, which keeps the ring topped up.
    void startReading();
    // Stops and joins the reader thread; the file is not read again.
    void stopReading();

    // Device thread: copies what the ring holds. While the reader is behind,
    // the rest of the request is silence; once the file's end is in the ring
    // and handed out, it answers short, which ends the stream.
    std::size_t render(void* data, std::size_t bytes) override;

    // Whole frames handed to the device since startFrame().
    std::int64_t framesRendered() const;
    // Bytes read from the file and not yet handed to the device.
    std::size_t bytesAhead() const { return ring_.available(); }
    // Times the device asked for more than had been read ahead.
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    // Why reading stopped before the end of the file; empty when it did not.
    // Read after stopReading().
    const std::string& readError() const { return readError_; }

private:
    static SndFile open(const std::string& path, FileInfo& info);
    // Reads as much as the ring has room for; true once the whole file (or
    // all of it that could be read) is in the ring.
    bool fill();
    void readLoop();

    FileInfo info_;
    SndFile file_;
    std::int64_t startFrame_ = 0;
    std::int64_t framesRead_ = 0; // reader side: frames past startFrame_ in the ring
    std::size_t chunkFrames_ = 0;
    std::vector<short> samples_;
    std::vector<std::uint8_t> bytes_;
    ByteRing ring_;
    std::string readError_;

    std::atomic<bool> endInRing_{false};
    std::atomic<std::uint64_t> bytesRendered_{0};
    std::atomic<std::uint64_t> underruns_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::thread reader_;
};

} // namespace kavoth::audio
