/*
 * Turns each Load into a background job and its outcome into signals. Load cancels the previous
 * job, then gives the runner the work and the handlers for result, error and progress. Finish
 * sorts the result by status.
 */
#include "controls/PeakLoader.h"

#include <QFile>

#include <utility>

using kavoth::JobControl;
using kavoth::audio::PeakFile;
using kavoth::engine::PeakSummary;

PeakLoader::PeakLoader(QObject* parent, Compute compute)
    : QObject(parent), FCompute(compute ? std::move(compute) : Compute(&PeakFile::Obtain)) {}

void PeakLoader::Load(const QString& path) {
    Cancel();
    FProgress = 0;
    // The work captures copies of the function and the encoded path, so it touches no member of
    // the loader.
    FCurrent = FJobs.Run(
        [compute = FCompute,
         file = QFile::encodeName(path).toStdString()](const JobControl& control) {
            return compute(file, [&control](std::int64_t done, std::int64_t total) {
                control.Progress(done, total);
                // False asks the computation to stop.
                return !control.Cancelled();
            });
        },
        [this, path](PeakFile::Result result) { Finish(path, std::move(result)); },
        [this, path](const QString& error) { emit Failed(path, error); },
        [this](double fraction) {
            // Repeated fractions are dropped, and so is a first report of 0.
            if (fraction != FProgress) {
                FProgress = fraction;
                emit ProgressChanged(fraction);
            }
        });
}

void PeakLoader::Cancel() {
    FCurrent.Cancel();
}

void PeakLoader::Finish(const QString& path, PeakFile::Result result) {
    switch (result.status) {
    case PeakFile::Status::Ok:
        // Set without ProgressChanged; Loaded alone announces the end.
        FProgress = 1;
        emit Loaded(path, std::make_shared<const PeakSummary>(std::move(result.summary)));
        break;
    case PeakFile::Status::Failed:
        emit Failed(path, QString::fromStdString(result.error));
        break;
    case PeakFile::Status::Cancelled:
        break;
    }
}
