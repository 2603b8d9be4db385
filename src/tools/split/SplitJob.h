#pragma once
// One run of the file splitter: reads the input in large blocks, passes it
// buffer by buffer through the recording session exactly as a recording would
// (the recorded time being the position in the file), writes each track and
// the playlist, and leaves nothing behind when anything fails. Tracks and the
// playlist are written under temporary names and get their own names only
// once all of them are complete. Single-threaded.

#include "SplitConfig.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace kavoth::split {

struct TrackInfo {
    std::int32_t counter = 0;
    QString fileName;            // name only, as the track list shows it
    QString path;                // where the track was written; empty when none was
    std::int64_t startFrame = 0; // input position where the track starts
    std::int64_t spanFrames = 0; // input frames the track covers, dropped ones included
    std::int64_t framesWritten = 0;
};

struct SplitOutcome {
    QString input; // the file split: the one a cue sheet named, when it was cut by one
    std::vector<TrackInfo> tracks;
    bool sourceRanOut = false; // the last two tracks were of equal size: recording ended
    std::int64_t endFrame = 0; // input position where splitting stopped
    // The side's run-out: the quiet end after the last track, shorter than
    // the minimum length, that became no track (0: none).
    std::int64_t runOutFrames = 0;
    std::int64_t inputFrames = 0;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    QString playlistPath; // empty when no playlist was written
    QString sheetPath;    // the cue sheet written instead of the tracks, or empty
};

class SplitError : public std::runtime_error {
public:
    SplitError(ExitCode code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

class SplitJob {
public:
    // Called after every block read: input frames done and the input's total
    // (0 when the total is not known).
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    explicit SplitJob(SplitConfig config) : config_(std::move(config)) {}

    // Throws SplitError; on any failure nothing it wrote is left.
    SplitOutcome Run(const Progress& progress = {});

    // "Track" (or the given name) followed by the counter's "%.3d" text and,
    // unless it ends in it already, the extension of `format`.
    static QString TrackFileName(const QString& name, std::int32_t counter,
                                 audio::TrackFileType format = audio::TrackFileType::Wav);

private:
    SplitConfig config_;
};

} // namespace kavoth::split
