// Work off the UI thread: its outcome comes back to the UI thread from the
// event loop, a cancelled job reports nothing, and neither a cancel nor the
// runner's end waits for a job that does not stop.

#include "base/JobRunner.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using kavoth::Job;
using kavoth::JobControl;
using kavoth::JobRunner;

namespace {

using Clock = std::chrono::steady_clock;

// Holds a job until the test opens it.
class Latch {
public:
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }
    // Waits until opened or the job is cancelled; true when opened.
    bool WaitUnlessCancelled(const JobControl& control) {
        std::unique_lock lock(mutex_);
        while (!open_) {
            if (control.Cancelled()) {
                return false;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Spins until `done` holds without running the event loop, for at most 10 s.
template <typename Condition> bool WaitWithoutEvents(Condition done) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(JobRunnerTest, TheResultComesToTheUiThreadFromTheEventLoop) {
    JobRunner runner;
    std::atomic<QThread*> workedOn{nullptr};
    std::optional<std::unique_ptr<std::string>> result;
    QThread* doneOn = nullptr;
    const Job job = runner.Run(
        [&workedOn](const JobControl&) {
            workedOn = QThread::currentThread();
            return std::make_unique<std::string>("summary");
        },
        [&](std::unique_ptr<std::string> value) {
            result = std::move(value);
            doneOn = QThread::currentThread();
        });
    EXPECT_TRUE(job.Running());

    // The worker has returned, but nothing is told before the event loop runs.
    ASSERT_TRUE(WaitWithoutEvents([&] { return runner.BusyWorkers() == 0; }));
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(job.Running());

    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(**result, "summary");
    EXPECT_EQ(doneOn, QCoreApplication::instance()->thread());
    EXPECT_NE(workedOn.load(), doneOn);
    EXPECT_FALSE(job.Running());

    // Work that returns nothing is told done all the same.
    bool voidDone = false;
    runner.Run([](const JobControl&) {}, [&] { voidDone = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return voidDone; }, 10000));
}

TEST(JobRunnerTest, WhatAJobThrowsGoesToItsFailureAndNothingElse) {
    JobRunner runner;
    const struct {
        const char* name;
        std::function<int(const JobControl&)> work;
        QString expected;
    } cases[] = {
        {"an exception", [](const JobControl&) -> int { throw std::runtime_error("disk gone"); },
         "disk gone"},
        {"something else", [](const JobControl&) -> int { throw 7; },
         "The work stopped on an unexpected error."},
        {"a stop nobody asked for", [](const JobControl&) -> int { throw kavoth::JobCancelled(); },
         "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        std::optional<QString> error;
        const Job job = runner.Run(
            c.work, [&](int) { done = true; }, [&](const QString& message) { error = message; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }, 10000));
        EXPECT_EQ(*error, c.expected);
        EXPECT_FALSE(done);
        EXPECT_FALSE(job.Running());
    }

    // With no failure callback the error is dropped.
    bool done = false;
    runner.Run([](const JobControl&) -> int { throw std::runtime_error("dropped"); },
               [&](int) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.BusyWorkers() == 0; }, 10000));
    QTest::qWait(20);
    EXPECT_FALSE(done);
}

TEST(JobRunnerTest, ProgressIsToldOnTheUiThreadWhileTheJobRuns) {
    JobRunner runner;
    auto latch = std::make_shared<Latch>();
    std::vector<double> told;
    bool done = false;
    const Job job = runner.Run(
        [latch](const JobControl& control) {
            control.Progress(3, 4);
            latch->Wait();
            return 1;
        },
        [&](int) { done = true; }, {},
        [&](double fraction) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            told.push_back(fraction);
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000));
    EXPECT_EQ(told.back(), 0.75);
    EXPECT_EQ(job.Progress(), 0.75);
    EXPECT_TRUE(job.Running());
    EXPECT_FALSE(done);

    latch->Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_FALSE(job.Running());
}

// Cancel returns at once even while the job is busy; whatever the job brings
// then, by returning or by throwing, is dropped.
TEST(JobRunnerTest, ACancelledJobReportsNothingAndTheCancelDoesNotWait) {
    JobRunner runner;
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws when it sees the cancel" : "returns later");
        auto latch = std::make_shared<Latch>();
        auto sawCancel = std::make_shared<std::atomic<bool>>(false);
        bool reported = false;
        Job job = runner.Run(
            [latch, sawCancel, throws](const JobControl& control) {
                control.Progress(1, 2);
                while (!control.Cancelled()) {
                    std::this_thread::yield();
                }
                *sawCancel = true;
                if (throws) {
                    control.ThrowIfCancelled();
                }
                latch->Wait();
                return 1;
            },
            [&](int) { reported = true; }, [&](const QString&) { reported = true; },
            [&](double) { reported = true; });
        ASSERT_TRUE(WaitWithoutEvents([&] { return job.Progress() == 0.5; }));

        const auto before = Clock::now();
        job.Cancel();
        EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(100));
        EXPECT_FALSE(job.Running());
        ASSERT_TRUE(WaitWithoutEvents([&] { return sawCancel->load(); }));
        latch->Open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return runner.BusyWorkers() == 0; }, 10000));
        QTest::qWait(50);
        EXPECT_FALSE(reported);
        job.Cancel(); // again: nothing to do
    }
}

// At its end the runner stops the jobs that look at the cancel and leaves
// one that does not after its bound; that one's late result is dropped.
TEST(JobRunnerTest, TheRunnersEndWaitsNoLongerThanItsBound) {
    auto latch = std::make_shared<Latch>();
    auto stuckReturned = std::make_shared<std::atomic<bool>>(false);
    auto politeStopped = std::make_shared<std::atomic<bool>>(false);
    bool reported = false;
    Job stuck;
    auto runner = std::make_unique<JobRunner>(nullptr, std::chrono::milliseconds(200));
    stuck = runner->Run(
        [latch, stuckReturned](const JobControl&) {
            latch->Wait(); // never looks at the cancel
            *stuckReturned = true;
            return std::string("late");
        },
        [&](const std::string&) { reported = true; });
    runner->Run(
        [latch, politeStopped](const JobControl& control) {
            if (!latch->WaitUnlessCancelled(control)) {
                *politeStopped = true;
            }
        },
        [&] { reported = true; });
    ASSERT_TRUE(WaitWithoutEvents([&] { return runner->BusyWorkers() == 2; }));

    const auto before = Clock::now();
    runner.reset();
    const auto ending = Clock::now() - before;
    EXPECT_TRUE(politeStopped->load()) << "stopped while the runner went";
    EXPECT_GE(ending, std::chrono::milliseconds(200));
    EXPECT_LT(ending, std::chrono::seconds(2));
    EXPECT_FALSE(stuck.Running());
    stuck.Cancel(); // the handle outlives its runner harmlessly

    latch->Open();
    ASSERT_TRUE(WaitWithoutEvents([&] { return stuckReturned->load(); }));
    QTest::qWait(50);
    EXPECT_FALSE(reported);
}
