#pragma once
// Obtains a track's peak summary (from its cache, else by reading the whole
// track) as a job off the UI thread, so that a long track never holds up the
// window. One load runs at a time as far as the caller can tell: starting
// another, or Cancel, tells the running one to stop and forgets it, without
// waiting for it. While a load runs, ProgressChanged reports how far it has
// read, about 30 times a second.
//
// Threads: create and call on the UI thread; the signals come on it too.
// The loader's end stops the running read (within one read of the track)
// and waits for it no longer than its job runner's bound.

#include "audio/PeakFile.h"
#include "base/JobRunner.h"
#include "engine/PeakSummary.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class PeakLoader : public QObject {
    Q_OBJECT

public:
    using Summary = std::shared_ptr<const kavoth::engine::PeakSummary>;
    // What a job runs to obtain a summary: PeakFile::Obtain unless a test
    // puts something else in. The job holds a copy of it, which may outlive
    // the loader.
    using Compute = std::function<kavoth::audio::PeakFile::Result(
        const std::string& path, const kavoth::audio::PeakFile::Progress& progress)>;

    explicit PeakLoader(QObject* parent = nullptr, Compute compute = {});

    // Starts obtaining the summary of the track at `path`, stopping the load
    // that was running.
    void Load(const QString& path);
    // Stops the running load; it reports nothing more.
    void Cancel();

    bool Busy() const { return FCurrent.Running(); }
    // How much of the running load's track has been read, 0 to 1.
    double Progress() const { return FProgress; }

signals:
    void ProgressChanged(double fraction);
    void Loaded(const QString& path, PeakLoader::Summary summary);
    void Failed(const QString& path, const QString& error);

private:
    void Finish(const QString& path, kavoth::audio::PeakFile::Result result);

    Compute FCompute;
    kavoth::JobRunner FJobs;
    kavoth::Job FCurrent;
    double FProgress = 0;
};

Q_DECLARE_METATYPE(PeakLoader::Summary)
