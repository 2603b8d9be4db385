#pragma once
// Runs work off the UI thread, the one way the program does: each job runs
// on a worker thread of its own, is handed a JobControl to look at (has it
// been cancelled?) and to tell how far it has got, and its result, or the
// error it threw, comes back to the UI thread as a queued call from the
// event loop.
//
// The UI thread never waits for a job while the runner lives. Cancel asks
// the job to stop and returns at once; from then on the job reports nothing,
// whenever its thread returns. The runner's destructor cancels every running
// job and gives the workers `shutdownWait` to return, no longer: a worker
// still busy then is left to finish on its own and whatever it brings is
// dropped. So a job must own everything it touches (copies, shared
// pointers), never the objects of whoever started it, and a job that matters
// to the files (a track edit) must leave them whole wherever it is stopped.
//
// Threads: create the runner, start and cancel jobs, and ask a Job on the
// UI thread (the thread the runner lives in); every callback runs there.
// JobControl is the job's own, used on its worker thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

namespace kavoth {

namespace jobs {
struct State;
struct Link;
} // namespace jobs

// Thrown by a job (from inside a library's callback, say) to stop at once
// after it was cancelled; the runner takes it as the job's end and reports
// nothing.
class JobCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// What a running job is given.
class JobControl {
public:
    // Cancel was asked for, or the runner is going.
    bool Cancelled() const;
    // Throws JobCancelled once cancelled.
    void ThrowIfCancelled() const;
    // How far the job has got: `done` of `total`. Reaches the job's progress
    // callback on the UI thread, at most every ProgressIntervalMs, the
    // latest report winning.
    void Progress(std::int64_t done, std::int64_t total) const;

private:
    friend class JobRunner;
    JobControl(std::shared_ptr<jobs::State> state, std::shared_ptr<jobs::Link> link)
        : FState(std::move(state)), FLink(std::move(link)) {}
    std::shared_ptr<jobs::State> FState;
    std::shared_ptr<jobs::Link> FLink;
};

class JobRunner;

// The UI thread's handle on a job it started; an empty one stands for no
// job.
class Job {
public:
    Job() = default;
    // Started, and neither reported nor cancelled yet.
    bool Running() const;
    // Asks the job to stop; it reports nothing more. Never waits.
    void Cancel();
    // The job's latest report, 0 to 1.
    double Progress() const;

private:
    friend class JobRunner;
    Job(JobRunner* runner, std::shared_ptr<jobs::State> state);
    QPointer<JobRunner> FRunner;
    std::shared_ptr<jobs::State> FState;
};

class JobRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int ProgressIntervalMs = 33;
    static constexpr std::chrono::milliseconds kDefaultShutdownWait{2000};

    explicit JobRunner(QObject* parent = nullptr,
                       std::chrono::milliseconds shutdownWait = kDefaultShutdownWait);
    ~JobRunner() override;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    using Failed = std::function<void(const QString& error)>;
    using Progressed = std::function<void(double fraction)>;

    // Starts `work(const JobControl&)` on a worker thread. What it returns
    // goes to `done` (called with no argument for work that returns
    // nothing); what it throws (std::exception's what()) to `failed`, or is
    // dropped when there is no `failed`; its reports go to `progress`.
    // A thread that cannot be started is reported to `failed` too, from the
    // event loop like any other outcome.
    template <typename Work, typename Done>
    Job Run(Work work, Done done, Failed failed = {}, Progressed progress = {});

    // Workers of this runner whose thread has not returned yet, cancelled
    // ones included.
    int BusyWorkers() const;

private:
    friend class Job;
    friend class JobControl;
    using Outcome = std::shared_ptr<void>;
    using Deliver = std::function<void(Outcome&)>;
    using Body = std::function<Outcome(const JobControl&)>;
    struct Pending {
        std::shared_ptr<jobs::State> state;
        Deliver deliver;
        Failed failed;
        Progressed progress;
    };

    Job Start(Body body, Deliver deliver, Failed failed, Progressed progress);
    // The worker thread's side of a job.
    static void RunOnWorker(const std::shared_ptr<jobs::Link>& link,
                            const std::shared_ptr<jobs::State>& state, Body body);
    // On the UI thread, from the queued calls the workers post.
    void Complete(std::uint64_t id, Outcome outcome, const QString& error, bool failed);
    void Report(std::uint64_t id);
    void Forget(std::uint64_t id);

    std::shared_ptr<jobs::Link> FLink;
    std::chrono::milliseconds FShutdownWait;
    std::uint64_t FNextId = 1;
    std::map<std::uint64_t, Pending> FPending;
};

template <typename Work, typename Done>
Job JobRunner::Run(Work work, Done done, Failed failed, Progressed progress) {
    using Result = std::invoke_result_t<Work&, const JobControl&>;
    Body body = [work = std::move(work)](const JobControl& control) mutable -> Outcome {
        if constexpr (std::is_void_v<Result>) {
            work(control);
            return {};
        } else {
            return std::make_shared<Result>(work(control));
        }
    };
    Deliver deliver = [done = std::move(done)](Outcome& outcome) mutable {
        if constexpr (std::is_void_v<Result>) {
            (void)outcome;
            done();
        } else {
            done(std::move(*std::static_pointer_cast<Result>(outcome)));
        }
    };
    return Start(std::move(body), std::move(deliver), std::move(failed), std::move(progress));
}

} // namespace kavoth
