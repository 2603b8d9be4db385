#pragma once
// Obtains a track's peak summary (from its cache, else by reading the whole
// track) on a worker thread, so that a long track never holds up the window.
// One load runs at a time as far as the caller can tell: starting another,
// or Cancel, tells the running one to stop and forgets it, without waiting
// for it. While a load runs, ProgressChanged reports how far it has read,
// about 30 times a second.
//
// Threads: create and call on the UI thread; the signals come on it too.
// The destructor stops every worker and waits for them (each stops within
// one read of the track).

#include "audio/PeakFile.h"
#include "engine/PeakSummary.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class PeakLoader : public QObject {
    Q_OBJECT

public:
    using Summary = std::shared_ptr<const kavoth::engine::PeakSummary>;
    // What a worker runs to obtain a summary: PeakFile::Obtain unless a test
    // puts something else in.
    using Compute = std::function<kavoth::audio::PeakFile::Result(
        const std::string& path, const kavoth::audio::PeakFile::Progress& progress)>;
    static constexpr int ProgressIntervalMs = 33;

    explicit PeakLoader(QObject* parent = nullptr, Compute compute = {});
    ~PeakLoader() override;

    // Starts obtaining the summary of the track at `path`, stopping the load
    // that was running.
    void Load(const QString& path);
    // Stops the running load; it reports nothing more.
    void Cancel();

    bool Busy() const { return FCurrent != nullptr; }
    // How much of the running load's track has been read, 0 to 1.
    double Progress() const { return FProgress; }

signals:
    void ProgressChanged(double fraction);
    void Loaded(const QString& path, PeakLoader::Summary summary);
    void Failed(const QString& path, const QString& error);

private:
    struct Job {
        QString path;
        std::atomic<bool> cancelled{false};
        std::atomic<std::int64_t> done{0};
        std::atomic<std::int64_t> total{0};
        std::atomic<bool> finished{false};
    };
    struct Worker {
        std::shared_ptr<Job> job;
        std::thread thread;
    };

    void Run(const std::shared_ptr<Job>& job);
    void Finish(const std::shared_ptr<Job>& job, kavoth::audio::PeakFile::Result result);
    void PollProgress();
    // Joins the workers that have returned.
    void ReapWorkers(bool all);

    Compute FCompute;
    std::shared_ptr<Job> FCurrent;
    std::vector<Worker> FWorkers;
    double FProgress = 0;
    QTimer FProgressTimer;
};

Q_DECLARE_METATYPE(PeakLoader::Summary)
