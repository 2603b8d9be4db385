/*
 * Runs each load as a Job shared between the UI thread and one worker thread. Load starts the
 * worker, Run computes there and queues the result back, and Finish emits it only if that job is
 * still FCurrent. The two sides share only the job's atomics while the computation runs: the
 * worker writes its progress and the timer reads it, while Cancel sets the flag that the worker's
 * progress callback checks.
 */
#include "controls/PeakLoader.h"

#include <QFile>
#include <QMetaObject>

#include <utility>

using kavoth::audio::PeakFile;
using kavoth::engine::PeakSummary;

PeakLoader::PeakLoader(QObject* parent, Compute compute)
    : QObject(parent), FCompute(compute ? std::move(compute) : Compute(&PeakFile::Obtain)) {
    FProgressTimer.setInterval(ProgressIntervalMs);
    connect(&FProgressTimer, &QTimer::timeout, this, &PeakLoader::PollProgress);
}

PeakLoader::~PeakLoader() {
    // Every worker is told to stop before the first join, so they wind down together rather than
    // one after another.
    for (Worker& worker : FWorkers) {
        worker.job->cancelled = true;
    }
    ReapWorkers(true);
}

void PeakLoader::Load(const QString& path) {
    Cancel();
    ReapWorkers(false);
    auto job = std::make_shared<Job>();
    job->path = path;
    FCurrent = job;
    FProgress = 0;
    FWorkers.push_back({job, std::thread([this, job] { Run(job); })});
    FProgressTimer.start();
}

void PeakLoader::Cancel() {
    if (FCurrent) {
        FCurrent->cancelled = true;
        FCurrent.reset();
    }
    FProgressTimer.stop();
}

void PeakLoader::Run(const std::shared_ptr<Job>& job) {
    PeakFile::Result result = FCompute(QFile::encodeName(job->path).toStdString(),
                                       [&job](std::int64_t done, std::int64_t total) {
                                           job->total = total;
                                           job->done = done;
                                           // False asks the computation to stop.
                                           return !job->cancelled.load();
                                       });
    // The loader outlives this thread (its destructor waits for it), and Qt
    // drops the call if the loader is gone before it is delivered.
    QMetaObject::invokeMethod(
        this,
        [this, job, result = std::make_shared<PeakFile::Result>(std::move(result))] {
            // The shared pointer lets this non-mutable lambda move the result out instead of
            // copying it.
            Finish(job, std::move(*result));
        },
        Qt::QueuedConnection);
    // Set last, so joining a finished worker hardly blocks. Finish may run before this, and the
    // worker then stays listed until a later reap.
    job->finished = true;
}

void PeakLoader::Finish(const std::shared_ptr<Job>& job, PeakFile::Result result) {
    ReapWorkers(false);
    if (job != FCurrent) {
        return; // cancelled or replaced: nobody waits for it any more
    }
    // Cleared before the signals, so a handler sees Busy() false and may call Load at once.
    FCurrent.reset();
    FProgressTimer.stop();
    switch (result.status) {
    case PeakFile::Status::Ok:
        FProgress = 1;
        emit Loaded(job->path, std::make_shared<const PeakSummary>(std::move(result.summary)));
        break;
    case PeakFile::Status::Failed:
        emit Failed(job->path, QString::fromStdString(result.error));
        break;
    case PeakFile::Status::Cancelled:
        break;
    }
}

void PeakLoader::PollProgress() {
    if (!FCurrent) {
        return;
    }
    const std::int64_t total = FCurrent->total;
    // Total is 0 until the first report, which counts as no progress.
    const double progress =
        total > 0 ? static_cast<double>(FCurrent->done) / static_cast<double>(total) : 0.0;
    if (progress != FProgress) {
        FProgress = progress;
        emit ProgressChanged(progress);
    }
}

void PeakLoader::ReapWorkers(bool all) {
    for (auto worker = FWorkers.begin(); worker != FWorkers.end();) {
        if (all || worker->job->finished) {
            worker->thread.join();
            worker = FWorkers.erase(worker);
        } else {
            ++worker;
        }
    }
}
