/*
 * Runs a list of encode tasks on worker threads while a controlling thread watches. The
 * constructor fixes the order of work once; Start launches the workers, which claim positions in
 * that order through one shared atomic counter. Each worker stores its outcome in the slot of the
 * task it took, and Progress and Result read those slots, the slot's state deciding what may be
 * read. Cancel only raises a flag, so the threads still have to be joined through Wait, as the
 * destructor does.
 */
#include "EncodeJob.h"

#include <QFileInfo>

#include <algorithm>

namespace kavoth::encoder {

EncodeJob::EncodeJob(std::vector<EncodeTask> tasks, int workers)
    : tasks_(std::move(tasks)), slots_(std::make_unique<Slot[]>(tasks_.size())),
      workers_(std::max(1, workers)) {
    std::vector<qint64> sizes;
    for (const EncodeTask& task : tasks_) {
        sizes.push_back(QFileInfo(task.source).size());
        order_.push_back(static_cast<int>(order_.size()));
    }
    // Sizes 10, 40, 40 give the order 1, 2, 0: the stable sort keeps equal sizes in list order,
    // and a missing file counts as size 0.
    std::stable_sort(order_.begin(), order_.end(), [&sizes](int a, int b) {
        return sizes[static_cast<std::size_t>(a)] > sizes[static_cast<std::size_t>(b)];
    });
}

EncodeJob::~EncodeJob() {
    Cancel();
    Wait();
}

int EncodeJob::DefaultWorkers() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void EncodeJob::Start() {
    if (!threads_.empty()) {
        return;
    }
    const int count = std::min<int>(workers_, static_cast<int>(tasks_.size()));
    // Set before the first thread exists; otherwise a quick worker's decrement would be
    // overwritten and Finished would stay false.
    runningWorkers_.store(count);
    for (int i = 0; i < count; ++i) {
        threads_.emplace_back(&EncodeJob::Work, this);
    }
}

void EncodeJob::Cancel() {
    cancel_.store(true);
}

void EncodeJob::Wait() {
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

bool EncodeJob::Finished() const {
    if (tasks_.empty()) {
        return true;
    }
    return !threads_.empty() && runningWorkers_.load() == 0;
}

void EncodeJob::Work() {
    const int count = static_cast<int>(tasks_.size());
    // Each worker runs past the end once and stops. Cancelling does not leave this loop: the
    // remaining tracks still go through Encode with the flag raised, so their slots reach Done
    // too.
    for (int n = next_.fetch_add(1); n < count; n = next_.fetch_add(1)) {
        const int i = order_[static_cast<std::size_t>(n)];
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        slot.state.store(Running);
        slot.result =
            TrackEncoder::Encode(tasks_[static_cast<std::size_t>(i)], cancel_, slot.progress);
        // The release store publishes the result to whoever sees Done.
        slot.state.store(Done, std::memory_order_release);
        finished_.fetch_add(1);
    }
    runningWorkers_.fetch_sub(1);
}

EncodeJob::Snapshot EncodeJob::Progress() const {
    Snapshot snapshot;
    snapshot.finishedCount = finished_.load();
    const int count = static_cast<int>(tasks_.size());
    if (count == 0) {
        snapshot.overallFraction = 1.0;
        return snapshot;
    }
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const Slot& slot = slots_[static_cast<std::size_t>(i)];
        const int state = slot.state.load(std::memory_order_acquire);
        if (state == Done) {
            sum += 1.0;
            continue;
        }
        if (state != Running) {
            continue;
        }
        const auto total = slot.progress.total.load();
        const double fraction = total > 0
                                    ? std::clamp(static_cast<double>(slot.progress.done.load()) /
                                                     static_cast<double>(total),
                                                 0.0, 1.0)
                                    : 0.0;
        sum += fraction;
        if (snapshot.current < 0) {
            snapshot.current = i;
            snapshot.currentFraction = fraction;
        }
    }
    // With four tracks, one done and one half encoded, this is (1 + 0.5) / 4 = 0.375, whatever the
    // tracks' lengths.
    snapshot.overallFraction = sum / count;
    return snapshot;
}

EncodeResult EncodeJob::Result(int i) const {
    const Slot& slot = slots_[static_cast<std::size_t>(i)];
    if (slot.state.load(std::memory_order_acquire) != Done) {
        return {};
    }
    return slot.result;
}

} // namespace kavoth::encoder
