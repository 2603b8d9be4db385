#pragma once
// Lossless editing of finished track files: joining a track to the one after
// it and splitting a track in two, sample for sample. The results are
// written under temporary names in the tracks' folder and only renamed in
// once complete, so that a failure part-way (a full disk, an unreadable
// file) leaves every track exactly as it was and no temporary file behind.
//
// The samples are streamed in blocks; a track of hours takes no more memory
// than a short one. A WAV, RF64 or FLAC track of 8 or 16-bit PCM, mono or
// stereo, is written as the recorder writes its tracks (WAV, turning into
// RF64 past 4 GiB; FLAC with an empty tag block and room for tags); any
// other file keeps its libsndfile format.
//
// Qt Core and libsndfile only; needs no sound device. Blocks while it copies:
// call it off the window's thread for long tracks. Reentrant on distinct
// files.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kavoth::trackedit {

struct EditResult {
    bool ok = false;
    // Why the edit was not made, for the user; empty when it was.
    QString error;
    // The edit was made, but something after it went wrong (the joined
    // track's file could not be removed); empty otherwise.
    QString warning;

    explicit operator bool() const { return ok; }
};

// Told after each block copied: frames done of the frames to copy in all.
// Called on the thread that edits.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// Appends the samples of `second` to the track `first`, which keeps its name
// and format; `second` is removed once the joined track has replaced
// `first`. Both must have the same file format (a WAV track is not joined
// to a FLAC one), sample rate, channel count and sample format.
EditResult JoinTracks(const QString& first, const QString& second, const Progress& progress = {});

// Cuts the track at `path` before frame `frame`: the frames before it stay
// in `path`, the rest go to the new file `secondPath`, which must not exist
// and is written in the track's format. `frame` must lie inside the track,
// neither at its start nor at its end.
EditResult SplitTrack(const QString& path, std::int64_t frame, const QString& secondPath,
                      const Progress& progress = {});

// Cuts the track at `path` before each of `frames` (rising, each inside the
// track): the frames before the first cut stay in `path`, the part that
// starts at frames[i] goes to the new file newPaths[i]. All parts are written
// before any is named; on a failure none of the new files is left and
// `path` is as it was.
EditResult SplitTrackAt(const QString& path, const std::vector<std::int64_t>& frames,
                        const std::vector<QString>& newPaths, const Progress& progress = {});

} // namespace kavoth::trackedit
