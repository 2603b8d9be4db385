#pragma once
// Encodes a list of tracks on a small pool of worker threads, each taking
// the next track, longest first: the short ones left for the end keep every
// core busy until the session is done. Start, Cancel, Snapshot and the readers are
// called from one controlling thread (the UI thread in the program); the
// workers only touch their own track's progress and result.

#include "EncodeTask.h"
#include "TrackEncoder.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kavoth::encoder {

class EncodeJob {
public:
    // At most `workers` tracks are encoded at a time (at least one).
    explicit EncodeJob(std::vector<EncodeTask> tasks, int workers = DefaultWorkers());
    // Cancels what is still running and waits for the workers.
    ~EncodeJob();
    EncodeJob(const EncodeJob&) = delete;
    EncodeJob& operator=(const EncodeJob&) = delete;

    // One worker per core: LAME encodes a track on one core.
    static int DefaultWorkers();

    void Start();
    // Tracks not yet finished end as Cancelled, leaving no MP3 behind.
    void Cancel();
    // Blocks until every worker has ended.
    void Wait();
    bool Finished() const;

    struct Snapshot {
        int current = -1;             // the earliest track being encoded, -1 for none
        double currentFraction = 0.0; // 0..1 of that track
        double overallFraction = 0.0; // 0..1 of all tracks, by track
        int finishedCount = 0;
    };
    Snapshot Progress() const;

    const std::vector<EncodeTask>& Tasks() const { return tasks_; }
    // The result of track i; Cancelled until the track has finished.
    EncodeResult Result(int i) const;

private:
    enum State : int { Pending, Running, Done };
    struct Slot {
        std::atomic<int> state{Pending};
        TrackEncoder::Progress progress;
        EncodeResult result;
    };

    void Work();

    std::vector<EncodeTask> tasks_;
    std::unique_ptr<Slot[]> slots_;
    std::vector<int> order_; // task indexes, the largest source file first
    int workers_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> next_{0};
    std::atomic<int> finished_{0};
    std::atomic<int> runningWorkers_{0};
    std::vector<std::thread> threads_;
};

} // namespace kavoth::encoder
