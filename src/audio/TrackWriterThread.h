#pragma once
// Writes track files on a thread of its own, so that a slow or failing disk
// never stalls the UI thread or the capture device.
//
// Threads: every public member is called from one owning thread (the UI
// thread). Track files are written only on the writer thread, which carries
// out opens, writes and closes in the order they were asked for. The
// failure handler runs on the writer thread.
//
// Each file is a valid WAV at every moment: its header is brought up to date
// after every write, and its data is synced to the disk every two seconds,
// so a killed program or a power cut loses at most that much. Files are
// plain PCM WAV files that turn into RF64 only when they grow past 4 GiB.
// A path ending in ".flac" gets a FLAC file instead, encoded on the writer
// thread; its frames reach the file as they are encoded and are synced on
// the same two-second beat (see RecordingFile).
// Buffers go round a pool, so steady writing allocates nothing.
//
// A file that has been closed gets the tags it was opened with, on the
// writer thread, right after the close; tags that cannot be written are
// reported to the tag failure handler and never touch the recording.
//
// Given a loudness handler, it measures each track's loudness on the writer
// thread from the sound it stores (LoudnessMeter): no second pass, nothing
// on the capture side. The track's ReplayGain gain and peak then go into
// the tags written after the close (none for a silent track, or one under
// 0.4 s), and the measurement to the handler.

#include "audio/LoudnessMeter.h"
#include "audio/TrackTags.h"
#include "audio/WaveFormat.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavoth::audio {

class TrackWriterThread {
public:
    // Told which track failed and why; the track's file keeps what was
    // written before the failure.
    using FailureHandler = std::function<void(std::uint64_t track, const std::string& message)>;

    // Told why the tags of a closed track file could not be written.
    using TagFailureHandler = std::function<void(const std::string& message)>;

    // Told the loudness of a track once its file is closed and tagged; the
    // path is the one the track was opened with.
    using LoudnessHandler = std::function<void(std::uint64_t track, const std::string& path,
                                               const TrackLoudness& loudness)>;

    explicit TrackWriterThread(FailureHandler onFailure, TagFailureHandler onTagFailure = {},
                               LoudnessHandler onLoudness = {});
    // Carries out everything still queued, closing the last file, then ends
    // the thread.
    ~TrackWriterThread();
    TrackWriterThread(const TrackWriterThread&) = delete;
    TrackWriterThread& operator=(const TrackWriterThread&) = delete;

    // Creates `path` at once on the calling thread, so that a file that
    // cannot be created is known before recording starts; the WAV header
    // follows on the writer thread. A name that is taken (a file, a folder,
    // a link, even a dangling one) is never replaced nor followed: that
    // throws TrackFileExists, any other failure WaveError. Returns the track
    // number that failures name. Writes and the
    // close that follow go to this file; `tags` are written once it is
    // closed (none when they are all empty).
    std::uint64_t open(const std::string& path, const WaveFormat& format,
                       const TrackTags& tags = {});

    // A buffer of `bytes` from the pool, to fill and pass to write() or give
    // back.
    std::vector<std::uint8_t> takeBuffer(std::size_t bytes);
    void giveBack(std::vector<std::uint8_t>&& buffer);
    // Appends the first `bytes` of `buffer` to the open file. With `wake`
    // false the writer thread is not woken for it: several writes queued
    // together then cost the thread one wake-up, given by the next command
    // that wakes it or by wakeThread().
    void write(std::vector<std::uint8_t>&& buffer, std::size_t bytes, bool wake = true);
    void wakeThread();
    void close();
    // The tags the open file gets when it is closed, in place of those it
    // was opened with.
    void setTags(const TrackTags& tags);

    // Blocks until every queued open, write and close has been carried out.
    void waitUntilIdle();
    // Calls `done` on the writer thread once every open, write and close
    // queued so far has been carried out (the closed files tagged too).
    void whenDone(std::function<void()> done);
    // Nothing is queued or being carried out.
    bool idle();

    // Runs on the writer thread before each open, write and close: where a
    // slow or network disk would hold the writer, tests hold it here.
    static void setDiskGate(std::function<void()> gate);
    // Bytes of sound stored so far in the most recently opened file.
    std::uint64_t bytesWritten() const { return bytesWritten_.load(); }
    // Bytes that file holds on the disk so far, headers included: for a
    // FLAC track the compressed size.
    std::uint64_t fileBytes() const { return fileBytes_.load(); }

    static constexpr std::chrono::milliseconds kSyncInterval{2000};

private:
    enum class Kind { Open, Write, Close, Tags, Notify };
    struct Command {
        Kind kind = Kind::Write;
        std::uint64_t track = 0;
        int fd = -1;
        std::string path;
        WaveFormat format;
        TrackTags tags;
        std::vector<std::uint8_t> data;
        std::size_t bytes = 0;
        std::function<void()> done;
    };
    void push(Command&& command, bool wake = true);
    void run();

    FailureHandler onFailure_;
    TagFailureHandler onTagFailure_;
    LoudnessHandler onLoudness_;
    std::uint64_t lastTrack_ = 0;
    std::atomic<std::uint64_t> bytesWritten_{0};
    std::atomic<std::uint64_t> fileBytes_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Command> pending_;
    std::vector<std::vector<std::uint8_t>> pool_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace kavoth::audio
