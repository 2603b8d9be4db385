#pragma once
// A track file's peak summary: computed by reading the whole file, and kept
// in a small cache file beside the track so that it is read only once.
//
// The cache of "Track001.wav" is ".Track001.wav.peaks" in the same folder:
// beside the track it goes wherever the folder goes and needs no other
// place to live; the leading dot hides it from file managers and folder
// listings; the full track name, extension included, keeps the caches of
// "Song.wav" and "Song.flac" apart. It records the track's size and
// modification time, and a cache that no longer matches its track is
// ignored (and replaced when the summary is computed again).
//
// The cache, all numbers little-endian:
//   "KVPK", version (u32, 1), channels (u32), frames per block (u32),
//   frames (i64), track size in bytes (u64), track modification time in
//   nanoseconds (i64), then per block and channel the lowest and the
//   highest sample (i16 each) on the 16-bit scale.
//
// Any file libsndfile reads will do. PCM WAV (RIFF, RF64, WAVE_EX, Wave64)
// is read as it is stored, in large blocks; a long one by the calling
// thread and a helper thread together, which on a machine with a core to
// spare takes no longer than reading the file. Other formats are decoded to
// 16 bits first.
//
// Threads: any thread; the calls share nothing. The helper a call starts
// has ended by the time the call returns.
// Plain C++ without Qt.

#include "engine/PeakSummary.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kavoth::audio {

class PeakFile {
public:
    // Told, after every block read, how many of the track's frames have been
    // read of how many; answering false stops the reading.
    using Progress = std::function<bool(std::int64_t framesDone, std::int64_t framesTotal)>;

    enum class Status { Ok, Cancelled, Failed };

    struct Result {
        Status status = Status::Failed;
        engine::PeakSummary summary;
        std::string error;      // why it failed
        bool fromCache = false; // the summary came from the cache
    };

    // The cache file's path for the track at `trackPath`.
    static std::string CachePath(const std::string& trackPath);

    // Reads the whole track and summarises it; no cache is read or written.
    static Result Compute(const std::string& trackPath, const Progress& progress = {});

    // The cached summary of the track, when there is one that still matches
    // the track's size and modification time.
    static std::optional<engine::PeakSummary> Load(const std::string& trackPath);

    // Writes the cache of the track at `trackPath`, stamped with the track's
    // size and modification time as they are now. The file appears whole or
    // not at all (written under a temporary name, then renamed). False when
    // it cannot be written, which leaves any older cache as it was.
    static bool Save(const std::string& trackPath, const engine::PeakSummary& summary);

    // The cached summary if it is still good, else Compute and Save. A cache
    // that cannot be written (a read-only folder) does not make this fail. A
    // track that changes while it is read (one still being recorded) is not
    // cached.
    static Result Obtain(const std::string& trackPath, const Progress& progress = {});
};

} // namespace kavoth::audio
