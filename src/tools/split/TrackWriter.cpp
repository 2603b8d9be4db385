#include "TrackWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace kavoth::split {

// The blocks waiting to be measured, all tracks' together, and the spare
// blocks they go back to.
struct TrackWriter::Queue {
    std::mutex mutex;
    std::condition_variable space;
    std::size_t queued = 0;
    std::vector<std::vector<std::uint8_t>> spare;

    std::vector<std::uint8_t> Take(std::size_t bytes) {
        std::unique_lock lock(mutex);
        // One block always passes, however large.
        space.wait(lock, [&] { return queued == 0 || queued + bytes <= kQueuedBytes; });
        queued += bytes;
        std::vector<std::uint8_t> block;
        if (!spare.empty()) {
            block = std::move(spare.back());
            spare.pop_back();
        }
        block.resize(bytes);
        return block;
    }
    void Give(std::vector<std::uint8_t>&& block) {
        {
            std::lock_guard lock(mutex);
            queued -= block.size();
            spare.push_back(std::move(block));
        }
        space.notify_one();
    }
};

// A track's file, its meter and the thread that measures and completes it.
struct TrackWriter::Track {
    Track(std::unique_ptr<audio::TrackFileWriter> writer, const audio::WaveFormat& format,
          const audio::TrackTags& trackTags, std::string trackPath, Queue& blocks)
        : file(std::move(writer)), meter(format), tags(trackTags), path(std::move(trackPath)),
          queue(blocks), thread([this] { Run(); }) {}
    // A track still running is abandoned.
    ~Track() {
        Abandon();
        Wait();
    }

    // The track is not to be completed: not measured further, nor tagged
    // nor synced.
    void Abandon() {
        {
            std::lock_guard lock(mutex);
            closed = true;
            abandoned = true;
        }
        wake.notify_one();
    }

    // Waits for the thread, which ends once the track is completed (or
    // abandoned).
    void Wait() {
        if (thread.joinable()) {
            thread.join();
        }
    }

    void Push(std::vector<std::uint8_t>&& block) {
        {
            std::lock_guard lock(mutex);
            blocks.push_back(std::move(block));
        }
        wake.notify_one();
    }
    void Close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        wake.notify_one();
    }
    bool Completed() {
        std::lock_guard lock(mutex);
        return completed;
    }

    void Run() {
        for (;;) {
            std::vector<std::uint8_t> block;
            bool skip = false;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return !blocks.empty() || closed; });
                if (blocks.empty()) {
                    break;
                }
                block = std::move(blocks.front());
                blocks.pop_front();
                skip = abandoned;
            }
            if (!skip) {
                meter.add(block.data(), block.size());
            }
            queue.Give(std::move(block));
        }
        bool abandon = false;
        {
            std::lock_guard lock(mutex);
            abandon = abandoned;
        }
        if (!abandon) {
            Complete();
        }
        file.reset();
        std::lock_guard lock(mutex);
        completed = true;
    }

    // The tags with the final headers, then the one sync.
    void Complete() {
        loudness = meter.result();
        const audio::ReplayGainTags measured = audio::TrackReplayGain(loudness);
        tags.replayGain.trackGain = measured.trackGain;
        tags.replayGain.trackPeak = measured.trackPeak;
        try {
            file->setTags(tags);
        } catch (const std::exception& e) {
            error = "Cannot write the tags into \"" + path + "\": " + e.what();
            return;
        }
        try {
            file->finish();
            file->sync();
            file->close();
        } catch (const std::exception& e) {
            error = "cannot complete '" + path + "': " + e.what();
        }
    }

    std::unique_ptr<audio::TrackFileWriter> file;
    audio::LoudnessMeter meter;
    audio::TrackTags tags;
    const std::string path;
    Queue& queue;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<std::uint8_t>> blocks;
    bool closed = false;
    bool abandoned = false;
    bool completed = false;
    // Set by the thread before it is completed.
    std::string error;
    audio::TrackLoudness loudness;
    std::thread thread; // last: it runs on everything above
};

TrackWriter::TrackWriter(int sampleRate, int channels, int bits, std::size_t blockBytes,
                         audio::TrackFileType type)
    : format_{channels, bits, sampleRate}, type_(type), block_(blockBytes),
      queue_(std::make_unique<Queue>()),
      maxRunning_(std::max(2u, std::thread::hardware_concurrency())) {}

TrackWriter::~TrackWriter() {
    open_.reset();
    for (const std::unique_ptr<Track>& track : closed_) {
        track->Abandon();
    }
    closed_.clear();
}

void TrackWriter::Open(const QString& path, const audio::TrackTags& tags) {
    if (open_) {
        throw std::logic_error("track writer is already open");
    }
    Collect(maxRunning_ - 1);
    const QByteArray encoded = path.toLocal8Bit();
    // Created anew: a file or a link already under the name is neither
    // replaced nor followed.
    const int fd =
        ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::runtime_error("cannot create '" + path.toStdString() +
                                 "': " + std::strerror(errno));
    }
    try {
        open_ = std::make_unique<Track>(audio::TrackFileWriter::Open(fd, format_, type_), format_,
                                        tags, path.toStdString(), *queue_);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot create '" + path.toStdString() + "': " + error.what());
    }
    used_ = 0;
}

void TrackWriter::Write(const std::uint8_t* data, std::size_t bytes) {
    while (bytes > 0) {
        if (used_ == block_.size()) {
            Flush();
        }
        const std::size_t n = std::min(bytes, block_.size() - used_);
        std::memcpy(block_.data() + used_, data, n);
        used_ += n;
        data += n;
        bytes -= n;
    }
}

void TrackWriter::Flush() {
    if (used_ == 0) {
        return;
    }
    std::size_t stored = 0;
    try {
        stored = open_->file->write(block_.data(), used_);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot write '" + open_->path + "': " + error.what());
    }
    if (stored > 0) {
        std::vector<std::uint8_t> copy = queue_->Take(stored);
        std::memcpy(copy.data(), block_.data(), stored);
        open_->Push(std::move(copy));
    }
    // A frame split across two blocks waits for the rest of it.
    std::memmove(block_.data(), block_.data() + stored, used_ - stored);
    used_ -= stored;
}

void TrackWriter::Close() {
    if (!open_) {
        return;
    }
    try {
        Flush();
    } catch (...) {
        open_.reset();
        throw;
    }
    open_->Close();
    closed_.push_back(std::move(open_));
}

void TrackWriter::Abandon() {
    // The track's own end abandons it and waits for its thread.
    open_.reset();
    used_ = 0;
}

void TrackWriter::Collect(std::size_t running) {
    while (!closed_.empty() && (closed_.size() > running || closed_.front()->Completed())) {
        const std::unique_ptr<Track> track = std::move(closed_.front());
        closed_.erase(closed_.begin());
        track->Wait();
        loudness_.push_back(track->loudness);
        if (!track->error.empty()) {
            throw std::runtime_error(track->error);
        }
    }
}

void TrackWriter::WaitUntilCompleted() {
    Collect(0);
}

} // namespace kavoth::split
