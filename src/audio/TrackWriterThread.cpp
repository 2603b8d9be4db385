/*
 * Hands track files from the calling thread to one writer thread through a queue of commands.
 * open() creates the file itself and gives the track its number; write(), close() and setTags()
 * only stamp that number on a command and push() it. run() swaps the whole queue out under the
 * mutex and works it off unlocked, so a slow disk holds up nobody who queues. The queue, the
 * buffer pool, busy_ and quit_ are shared under that mutex, while the open file and its tags
 * belong to run() alone.
 */
#include "audio/TrackWriterThread.h"

#include "audio/RecordingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

namespace kavoth::audio {

TrackWriterThread::TrackWriterThread(FailureHandler onFailure, TagFailureHandler onTagFailure,
                                     LoudnessHandler onLoudness)
    : onFailure_(std::move(onFailure)), onTagFailure_(std::move(onTagFailure)),
      onLoudness_(std::move(onLoudness)) {
    // A track that reaches the process's file-size limit must fail its write
    // with EFBIG, to be reported, instead of killing the program.
    static std::once_flag ignoreFileSizeSignal;
    std::call_once(ignoreFileSizeSignal, [] { std::signal(SIGXFSZ, SIG_IGN); });
    // Started last, because run() uses the handlers, the mutex and the queue at once.
    thread_ = std::thread([this] { run(); });
}

// quit_ is set under the mutex so that the writer cannot miss it between testing its condition and
// going to sleep. run() returns only once the queue is empty, so join() waits for all queued work.
// Tags are written by a queued Close or a following Open, so a track still open here ends without
// them.
TrackWriterThread::~TrackWriterThread() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

std::uint64_t TrackWriterThread::open(const std::string& path, const WaveFormat& format,
                                      const TrackTags& tags) {
    // Created anew, never opened: a take already on the disk under this name
    // (an earlier session's, another program's) is never overwritten, and a
    // link planted under the name is not followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved first, as building the message may change errno.
        const int error = errno;
        const std::string message =
            "Cannot create the track file \"" + path + "\": " + std::strerror(error);
        if (error == EEXIST) {
            throw TrackFileExists(message);
        }
        throw WaveError(message);
    }
    Command command;
    command.kind = Kind::Open;
    // Counted up only after the file exists, so a failed open leaves the number, and with it the
    // target of later writes, as it was.
    command.track = ++lastTrack_;
    command.fd = fd;
    command.path = path;
    command.format = format;
    command.tags = tags;
    push(std::move(command));
    return lastTrack_;
}

std::vector<std::uint8_t> TrackWriterThread::takeBuffer(std::size_t bytes) {
    std::vector<std::uint8_t> buffer;
    {
        std::lock_guard lock(mutex_);
        if (!pool_.empty()) {
            buffer = std::move(pool_.back());
            pool_.pop_back();
        }
    }
    // Outside the lock, since growing may allocate. A pooled buffer keeps its capacity: one of
    // 4096 bytes cut to 1000 grows back without a new allocation. What it still holds is old data,
    // to be overwritten.
    buffer.resize(bytes);
    return buffer;
}

void TrackWriterThread::giveBack(std::vector<std::uint8_t>&& buffer) {
    std::lock_guard lock(mutex_);
    pool_.push_back(std::move(buffer));
}

void TrackWriterThread::write(std::vector<std::uint8_t>&& buffer, std::size_t bytes, bool wake) {
    Command command;
    command.kind = Kind::Write;
    command.track = lastTrack_;
    command.data = std::move(buffer);
    // Measured on command.data, as buffer has been moved from. Asking for 5000 bytes of a
    // 4096-byte buffer queues 4096.
    command.bytes = std::min(bytes, command.data.size());
    push(std::move(command), wake);
}

void TrackWriterThread::wakeThread() {
    wake_.notify_one();
}

void TrackWriterThread::close() {
    Command command;
    command.kind = Kind::Close;
    command.track = lastTrack_;
    push(std::move(command));
}

void TrackWriterThread::setTags(const TrackTags& tags) {
    Command command;
    command.kind = Kind::Tags;
    command.track = lastTrack_;
    command.tags = tags;
    push(std::move(command));
}

void TrackWriterThread::whenDone(std::function<void()> done) {
    Command command;
    command.kind = Kind::Notify;
    command.done = std::move(done);
    push(std::move(command));
}

bool TrackWriterThread::idle() {
    std::lock_guard lock(mutex_);
    // Both are needed: run() empties pending_ before it carries the commands out.
    return pending_.empty() && !busy_;
}

namespace {
std::atomic<bool> diskGated{false};
std::mutex gateMutex;
std::function<void()> diskGate;

void PassDiskGate() {
    if (!diskGated.load(std::memory_order_relaxed)) {
        return;
    }
    std::function<void()> gate;
    {
        std::lock_guard lock(gateMutex);
        // Copied so that the gate runs without gateMutex; one that blocks would otherwise also
        // block setDiskGate().
        gate = diskGate;
    }
    if (gate) {
        gate();
    }
}
} // namespace

void TrackWriterThread::setDiskGate(std::function<void()> gate) {
    std::lock_guard lock(gateMutex);
    diskGated = static_cast<bool>(gate);
    diskGate = std::move(gate);
}

void TrackWriterThread::push(Command&& command, bool wake) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(command));
    }
    // Without a wake-up a sleeping writer leaves the command queued; one that is busy finds it
    // anyway when it next tests pending_.
    if (wake) {
        wake_.notify_one();
    }
}

void TrackWriterThread::waitUntilIdle() {
    // Writes queued without a wake-up are part of what is waited for.
    wake_.notify_one();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

void TrackWriterThread::run() {
    std::vector<Command> work;
    std::unique_ptr<RecordingFile> file;
    std::uint64_t track = 0;
    TrackTags tags;

    // Ends the track's file; what was stored stays in a valid file.
    const auto fail = [&](const std::string& message) {
        // With file empty, the writes, close and tags still queued for this track are skipped
        // until the next Open.
        file.reset();
        onFailure_(track, message);
    };
    // Closes the track's file, then tags it with its loudness. A file
    // whose close failed is left as it is, and so is one that a later track
    // of the same name has replaced by now.
    const auto closeAndTag = [&] {
        // Moved out first, so that the track counts as ended even when close() throws.
        auto closing = std::move(file);
        closing->close();
        fileBytes_.store(closing->fileBytes());
        const TrackLoudness loudness = closing->loudness();
        TrackTags written = tags;
        if (onLoudness_) {
            // Only the track values are replaced; album values given with the tags stay.
            const ReplayGainTags measured = TrackReplayGain(loudness);
            written.replayGain.trackGain = measured.trackGain;
            written.replayGain.trackPeak = measured.trackPeak;
        }
        if (!written.empty()) {
            try {
                WriteTagsIfSameFile(closing->path(), written, closing->device(), closing->inode());
            } catch (const TagError& error) {
                // Handled here, so that failed tags do not count as a failed track and the
                // loudness is still reported.
                if (onTagFailure_) {
                    onTagFailure_(error.what());
                }
            }
        }
        if (onLoudness_) {
            onLoudness_(track, closing->path(), loudness);
        }
    };

    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !pending_.empty() || quit_; });
            if (pending_.empty()) {
                return;
            }
            std::swap(work, pending_);
            busy_ = true;
        }
        for (Command& command : work) {
            if (command.kind != Kind::Tags && command.kind != Kind::Notify) {
                PassDiskGate();
            }
            try {
                switch (command.kind) {
                case Kind::Open:
                    if (file) {
                        // Opened without a close: end the previous file first.
                        try {
                            closeAndTag();
                        } catch (const WaveError& error) {
                            // Reported under the old number, before track changes. Caught here so
                            // that the new file is still set up and its descriptor gets an owner.
                            onFailure_(track, error.what());
                        }
                    }
                    track = command.track;
                    tags = std::move(command.tags);
                    bytesWritten_.store(0);
                    fileBytes_.store(0);
                    file = std::make_unique<RecordingFile>(command.fd, command.path, command.format,
                                                           static_cast<bool>(onLoudness_));
                    fileBytes_.store(file->fileBytes());
                    break;
                case Kind::Write:
                    if (file && command.track == track) {
                        bytesWritten_.fetch_add(file->write(command.data.data(), command.bytes));
                        fileBytes_.store(file->fileBytes());
                        file->syncIfDue(kSyncInterval);
                    }
                    break;
                case Kind::Close:
                    if (file && command.track == track) {
                        closeAndTag();
                    }
                    break;
                case Kind::Tags:
                    if (file && command.track == track) {
                        tags = std::move(command.tags);
                    }
                    break;
                case Kind::Notify:
                    // busy_ is still true here, so a done that called waitUntilIdle() would never
                    // return.
                    command.done();
                    break;
                }
            } catch (const WaveError& error) {
                fail(error.what());
            }
        }
        std::lock_guard lock(mutex_);
        for (Command& command : work) {
            if (command.kind == Kind::Write) {
                pool_.push_back(std::move(command.data));
            }
        }
        work.clear();
        busy_ = false;
        // Commands that came in meanwhile keep the waiters asleep for another round.
        if (pending_.empty()) {
            idle_.notify_all();
        }
    }
}

} // namespace kavoth::audio
