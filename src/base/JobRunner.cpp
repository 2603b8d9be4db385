#include "base/JobRunner.h"

#include "base/UiThread.h"

#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace kavoth {

namespace jobs {

// One job, shared by its worker and the UI thread's handles.
struct State {
    std::uint64_t id = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    // A report is on its way to the UI thread; the next one waits for it.
    std::atomic<bool> reportQueued{false};
    // When the worker last sent a report, in the steady clock's ticks.
    std::atomic<std::int64_t> reportedAt{std::numeric_limits<std::int64_t>::min() / 2};
    // Reported or cancelled, as the UI thread sees it. UI thread only.
    bool settled = false;
};

// What a runner's workers share with it: where to post what they bring, and
// how many of them are still running. The runner lets go of `runner` under
// the lock before it goes, so a worker never posts to a runner that is
// gone; what it posted before then dies with the runner's queued calls.
struct Link {
    std::mutex mutex;
    std::condition_variable returned;
    JobRunner* runner = nullptr;
    int busy = 0;
};

} // namespace jobs

using jobs::Link;
using jobs::State;

namespace {

double FractionOf(const State& state) {
    const std::int64_t total = state.total.load(std::memory_order_relaxed);
    const std::int64_t done = state.done.load(std::memory_order_relaxed);
    if (total <= 0) {
        return 0.0;
    }
    return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

} // namespace

// ---- JobControl -----------------------------------------------------------

bool JobControl::Cancelled() const {
    return FState->cancelled.load(std::memory_order_relaxed);
}

void JobControl::ThrowIfCancelled() const {
    if (Cancelled()) {
        throw JobCancelled();
    }
}

void JobControl::Progress(std::int64_t done, std::int64_t total) const {
    FState->total.store(total, std::memory_order_relaxed);
    FState->done.store(done, std::memory_order_relaxed);
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::milliseconds(JobRunner::ProgressIntervalMs))
                              .count();
    if (now - FState->reportedAt.load(std::memory_order_relaxed) < interval ||
        FState->reportQueued.exchange(true)) {
        return;
    }
    FState->reportedAt.store(now, std::memory_order_relaxed);
    const std::lock_guard lock(FLink->mutex);
    if (JobRunner* runner = FLink->runner) {
        const std::uint64_t id = FState->id;
        QMetaObject::invokeMethod(
            runner, [runner, id] { runner->Report(id); }, Qt::QueuedConnection);
    }
}

// ---- Job ------------------------------------------------------------------

Job::Job(JobRunner* runner, std::shared_ptr<State> state)
    : FRunner(runner), FState(std::move(state)) {}

bool Job::Running() const {
    KAVOTH_UI_THREAD();
    return FState && !FState->settled;
}

void Job::Cancel() {
    KAVOTH_UI_THREAD();
    if (!FState || FState->settled) {
        return;
    }
    FState->cancelled = true;
    FState->settled = true;
    if (FRunner) {
        FRunner->Forget(FState->id);
    }
}

double Job::Progress() const {
    return FState ? FractionOf(*FState) : 0.0;
}

// ---- JobRunner ------------------------------------------------------------

JobRunner::JobRunner(QObject* parent, std::chrono::milliseconds shutdownWait)
    : QObject(parent), FLink(std::make_shared<Link>()), FShutdownWait(shutdownWait) {
    FLink->runner = this;
}

JobRunner::~JobRunner() {
    KAVOTH_UI_THREAD();
    {
        const std::lock_guard lock(FLink->mutex);
        FLink->runner = nullptr;
    }
    for (auto& [id, pending] : FPending) {
        pending.state->cancelled = true;
        pending.state->settled = true;
    }
    FPending.clear();
    // The workers stop within a moment when their jobs look at the cancel;
    // one that does not is not waited for beyond the bound.
    std::unique_lock lock(FLink->mutex);
    FLink->returned.wait_for(lock, FShutdownWait, [this] { return FLink->busy == 0; });
}

int JobRunner::BusyWorkers() const {
    const std::lock_guard lock(FLink->mutex);
    return FLink->busy;
}

Job JobRunner::Start(Body body, Deliver deliver, Failed failed, Progressed progress) {
    KAVOTH_UI_THREAD();
    auto state = std::make_shared<State>();
    state->id = FNextId++;
    const std::uint64_t id = state->id;
    FPending.emplace(id,
                     Pending{state, std::move(deliver), std::move(failed), std::move(progress)});
    {
        const std::lock_guard lock(FLink->mutex);
        ++FLink->busy;
    }
    try {
        std::thread([link = FLink, state, body = std::move(body)]() mutable {
            RunOnWorker(link, state, std::move(body));
        }).detach();
    } catch (const std::system_error& error) {
        {
            const std::lock_guard lock(FLink->mutex);
            --FLink->busy;
        }
        const QString message =
            QString("The work could not be started: %1").arg(QString::fromStdString(error.what()));
        QMetaObject::invokeMethod(
            this, [this, id, message] { Complete(id, {}, message, true); }, Qt::QueuedConnection);
    }
    return Job(this, state);
}

void JobRunner::RunOnWorker(const std::shared_ptr<Link>& link, const std::shared_ptr<State>& state,
                            Body body) {
    Outcome outcome;
    QString error;
    bool failed = false;
    bool stopped = false;
    try {
        outcome = body(JobControl(state, link));
    } catch (const JobCancelled& e) {
        // Thrown without a cancel, it is a failure like any other.
        stopped = state->cancelled.load();
        failed = !stopped;
        error = QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
        failed = true;
    } catch (...) {
        error = QStringLiteral("The work stopped on an unexpected error.");
        failed = true;
    }
    // The job's own data goes on this thread, before it counts as returned.
    body = nullptr;
    const std::lock_guard lock(link->mutex);
    if (JobRunner* runner = link->runner; runner != nullptr && !stopped) {
        const std::uint64_t id = state->id;
        QMetaObject::invokeMethod(
            runner,
            [runner, id, outcome, error, failed] { runner->Complete(id, outcome, error, failed); },
            Qt::QueuedConnection);
    }
    outcome.reset();
    --link->busy;
    link->returned.notify_all();
}

void JobRunner::Complete(std::uint64_t id, Outcome outcome, const QString& error, bool failed) {
    const auto found = FPending.find(id);
    if (found == FPending.end()) {
        return; // cancelled meanwhile
    }
    Pending pending = std::move(found->second);
    FPending.erase(found);
    pending.state->settled = true;
    if (!failed) {
        pending.deliver(outcome);
    } else if (pending.failed) {
        pending.failed(error);
    }
}

void JobRunner::Report(std::uint64_t id) {
    const auto found = FPending.find(id);
    if (found == FPending.end()) {
        return;
    }
    found->second.state->reportQueued = false;
    if (found->second.progress) {
        // Copied first: the callback may cancel the job.
        const Progressed progress = found->second.progress;
        progress(FractionOf(*found->second.state));
    }
}

void JobRunner::Forget(std::uint64_t id) {
    FPending.erase(id);
}

} // namespace kavoth
