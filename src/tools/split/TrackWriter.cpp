#include "TrackWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace kavoth::split {

// The measuring threads, the parts waiting for them, and the buffers that
// hold parts, counted against kQueuedBytes.
struct TrackWriter::Pool {
    struct Job {
        Track* track;
        std::size_t index;
        // The warm-up (audio::LoudnessMeter::warmUp), then the part.
        std::vector<std::uint8_t> bytes;
        std::size_t warmUp;
    };

    Pool(const audio::WaveFormat& sound, std::size_t count) : format(sound) {
        for (std::size_t i = 0; i < count; ++i) {
            threads.emplace_back([this] { Run(); });
        }
    }
    // Every track has ended by now, and with it every job.
    ~Pool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        work.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    std::vector<std::uint8_t> Take(std::size_t bytes) {
        std::unique_lock lock(mutex);
        // One buffer always passes, however large.
        space.wait(lock, [&] { return queued == 0 || queued + bytes <= kQueuedBytes; });
        queued += bytes;
        std::vector<std::uint8_t> buffer;
        if (!spare.empty()) {
            buffer = std::move(spare.back());
            spare.pop_back();
        }
        buffer.resize(bytes);
        return buffer;
    }
    void Give(std::vector<std::uint8_t>&& buffer) {
        if (buffer.empty()) {
            return;
        }
        {
            std::lock_guard lock(mutex);
            queued -= buffer.size();
            spare.push_back(std::move(buffer));
        }
        space.notify_one();
    }
    void Submit(Job&& job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        work.notify_one();
    }

    void Run();

    const audio::WaveFormat format;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable space;
    std::deque<Job> jobs;
    std::size_t queued = 0;
    std::vector<std::vector<std::uint8_t>> spare;
    bool stopping = false;
    std::vector<std::thread> threads; // last: they run on everything above
};

// A track's file, the part of its sound being gathered, and the
// measurements of its parts. The writer's thread gathers and closes; the
// pool's threads measure, and the one that measures the last part
// completes the track.
struct TrackWriter::Track {
    Track(std::unique_ptr<audio::TrackFileWriter> writer, const audio::TrackTags& trackTags,
          std::string trackPath, Pool& threads)
        : file(std::move(writer)), tags(trackTags), path(std::move(trackPath)), pool(threads),
          frameBytes(pool.format.bytesPerFrame()),
          partBytes(kPartHops * audio::LoudnessHopFrames(pool.format.sampleRate) * frameBytes),
          warmUpBytes(audio::LoudnessWarmUpFrames(pool.format.sampleRate) * frameBytes) {}
    // A track still running is abandoned.
    ~Track() {
        Abandon();
        Wait();
    }
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // Whole frames of the track's sound, as they went into the file.
    void Add(const std::uint8_t* data, std::size_t bytes) {
        while (bytes > 0) {
            if (gathered.empty()) {
                StartPart();
            }
            const std::size_t n = std::min(bytes, gathered.size() - used);
            std::memcpy(gathered.data() + used, data, n);
            used += n;
            data += n;
            bytes -= n;
            if (used == gathered.size()) {
                SubmitPart(false);
            }
        }
    }

    // The rest goes to be measured; the track is completed once every part
    // is.
    void Close() { SubmitPart(true); }

    // The track is not to be completed: not measured further, nor tagged
    // nor synced.
    void Abandon() {
        pool.Give(std::move(gathered));
        gathered.clear();
        used = 0;
        bool finish = false;
        {
            std::lock_guard lock(mutex);
            abandoned = true;
            finish = !closed && finished == submitted;
            closed = true;
        }
        if (finish) {
            Finish();
        }
    }

    bool Completed() {
        std::lock_guard lock(mutex);
        return completed;
    }
    void Wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return completed; });
    }
    bool Abandoned() {
        std::lock_guard lock(mutex);
        return abandoned;
    }

    // On a pool thread: the measurement of part `index`, none when the
    // track was abandoned or the meter failed.
    void Measured(std::size_t index, std::optional<audio::LoudnessPart>&& part,
                  const std::string& failure) {
        bool last = false;
        {
            std::lock_guard lock(mutex);
            if (parts.size() <= index) {
                parts.resize(index + 1);
            }
            parts[index] = std::move(part);
            if (!failure.empty() && measureError.empty()) {
                measureError = failure;
            }
            ++finished;
            last = closed && finished == submitted;
        }
        if (last) {
            Finish();
        }
    }

    std::unique_ptr<audio::TrackFileWriter> file;
    audio::TrackTags tags;
    const std::string path;
    // Set before the track is completed.
    std::string error;
    audio::TrackLoudness loudness;

private:
    void StartPart() {
        // The sound just before the part leads the meter into it.
        gathered = pool.Take(tail.size() + partBytes);
        std::copy(tail.begin(), tail.end(), gathered.begin());
        warm = tail.size();
        used = warm;
    }

    void SubmitPart(bool last) {
        gathered.resize(used);
        const std::size_t keep = std::min(warmUpBytes, used);
        tail.assign(gathered.end() - static_cast<std::ptrdiff_t>(keep), gathered.end());
        {
            std::lock_guard lock(mutex);
            ++submitted;
            closed = closed || last;
        }
        pool.Submit(Pool::Job{this, next++, std::move(gathered), warm});
        gathered.clear();
        warm = 0;
        used = 0;
    }

    // Runs once, when nothing more is measured for the track.
    void Finish() {
        bool abandon = false;
        {
            std::lock_guard lock(mutex);
            abandon = abandoned;
        }
        if (!abandon) {
            Complete();
        }
        file.reset();
        // Told under the lock: the track may be gone as soon as it is free.
        const std::lock_guard lock(mutex);
        completed = true;
        done.notify_all();
    }

    // The tags with the final headers, then the one sync.
    void Complete() {
        if (!measureError.empty()) {
            error = "cannot measure '" + path + "': " + measureError;
            return;
        }
        std::vector<const audio::LoudnessPart*> measured;
        for (const std::optional<audio::LoudnessPart>& part : parts) {
            measured.push_back(&*part);
        }
        try {
            loudness = audio::LoudnessOfParts(measured);
        } catch (const std::exception& e) {
            error = "cannot measure '" + path + "': " + e.what();
            return;
        }
        const audio::ReplayGainTags gains = audio::TrackReplayGain(loudness);
        tags.replayGain.trackGain = gains.trackGain;
        tags.replayGain.trackPeak = gains.trackPeak;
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

    Pool& pool;
    const std::size_t frameBytes;
    const std::size_t partBytes;
    const std::size_t warmUpBytes;
    // The writer's thread's: the part being gathered, its warm-up and how
    // much of it is filled, and the end of the part before.
    std::vector<std::uint8_t> gathered;
    std::size_t warm = 0;
    std::size_t used = 0;
    std::vector<std::uint8_t> tail;
    std::size_t next = 0;

    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::optional<audio::LoudnessPart>> parts;
    std::string measureError;
    std::size_t submitted = 0;
    std::size_t finished = 0;
    bool closed = false;
    bool abandoned = false;
    bool completed = false;
};

void TrackWriter::Pool::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            work.wait(lock, [&] { return !jobs.empty() || stopping; });
            if (jobs.empty()) {
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        std::optional<audio::LoudnessPart> part;
        std::string failure;
        if (!job.track->Abandoned()) {
            try {
                audio::LoudnessMeter meter(format);
                meter.warmUp(job.bytes.data(), job.warmUp);
                meter.add(job.bytes.data() + job.warmUp, job.bytes.size() - job.warmUp);
                part = meter.part();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        Give(std::move(job.bytes));
        job.track->Measured(job.index, std::move(part), failure);
    }
}

TrackWriter::TrackWriter(int sampleRate, int channels, int bits, std::size_t blockBytes,
                         audio::TrackFileType type)
    : format_{channels, bits, sampleRate}, type_(type), block_(blockBytes),
      // The writer's thread keeps a core of its own.
      pool_(std::make_unique<Pool>(format_, std::max(2u, std::thread::hardware_concurrency()) - 1)),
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
        open_ = std::make_unique<Track>(audio::TrackFileWriter::Open(fd, format_, type_), tags,
                                        path.toStdString(), *pool_);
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
        // Takes what fits: with a 10-byte block holding 8, 5 new bytes go in as 2, a flush, then
        // 3.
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
    open_->Add(block_.data(), stored);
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
