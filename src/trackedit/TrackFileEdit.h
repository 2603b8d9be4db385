#pragma once
// Lossless editing of finished track files: joining a track to the one after
// it, splitting a track in two, and cutting a run of tracks anew, sample for
// sample. The results are written under hidden temporary names in the
// tracks' folder, synced after their last write, and only named in once all
// of them are complete, so that a failure part-way (a full disk, an
// unreadable file) leaves every track exactly as it was and no temporary
// file behind.
//
// With a journal folder set, each edit also writes down there what it is
// about to do and how far it has got, so that after a crash or a power cut
// RecoverInterruptedEdits finishes it (its new files were all written) or
// undoes it (they were not): every take is then whole under its visible
// name, as the tracks were or as the edit made them.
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

#include "engine/PauseFinder.h"
#include "engine/PeakSummary.h"
#include "engine/SplitSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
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

// Sets the folder where the edits keep their journals, for the whole
// process; it is made when it is not there. Empty (the default): the edits keep none, and a
// crash part-way can leave hidden files and takes under hidden names.
void SetJournalFolder(const QString& folder);

// What RecoverInterruptedEdits did, for the user.
struct Recovery {
    // A line for each interrupted edit that was finished or undone.
    QStringList done;
    // A line for each journal left in place, and why: its folder is not
    // there (a drive not mounted), it is not a journal this program wrote,
    // or its files could not be changed. It is tried again next time.
    QStringList problems;
};

// Finishes or undoes every edit whose journal is in `journalFolder`, then
// removes the journal: to be called at start-up, before any edit. An edit
// still at work in another instance of the program is left alone, and so is
// every file that no journal names. Running it again after a crash part-way
// ends as one run would have.
Recovery RecoverInterruptedEdits(const QString& journalFolder);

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

// Cuts the run of tracks `run`, joined end to end, before each of `frames`
// into frames.size() + 1 parts, sample for sample. The frames count from
// the first frame of run[0] across the whole run; they must rise and lie
// inside it. Part i replaces run[i] while there are tracks; the parts after
// them go to the new files `newPaths` (one for each such part), which must
// not exist; the run's tracks left over when there are fewer parts than
// tracks are removed. The tracks must agree in file and sample format, as
// for JoinTracks. All parts are written before any is named; on a failure
// every track is as it was and no new or temporary file is left.
EditResult SplitRunAt(const std::vector<QString>& run, const std::vector<std::int64_t>& frames,
                      const std::vector<QString>& newPaths, const Progress& progress = {});

// What the recording's level analysis finds in a run of tracks read one
// after the other as one stream: a pause that goes on from one track into
// the next is one pause. Frames count across the whole run.
struct PauseSearch {
    // Why the tracks could not be read (or the progress stopped the search
    // by throwing); empty when they were.
    QString error;
    // The pauses found, when the tracks were read.
    std::optional<engine::PauseFinder> finder;
    // The run's envelope, when it was asked for.
    engine::PeakSummary summary;

    explicit operator bool() const { return finder.has_value(); }
};

// Reads the tracks at `paths` in order, as 16-bit samples whatever they
// hold, through a PauseFinder with `settings`; with `summarise` it also
// sums up their envelope. The tracks must agree in file and sample format,
// as for JoinTracks.
PauseSearch FindPauses(const std::vector<QString>& paths, const engine::SplitSettings& settings,
                       const Progress& progress = {}, bool summarise = false);

} // namespace kavoth::trackedit
