#pragma once
// One recording as a series of tracks: the track counter, the state the
// per-buffer rules carry from one buffer to the next (the split mark,
// waiting for sound, a split asked for and not completed yet), the recorded
// time of the running track, the sizes that tell when the source has run
// out, and the level analysis. Whoever records drives it the same way,
// through a RecordingLoop: the main window with its recorder, the file
// splitter with its reader, the tests with generated buffers.
//
// One track, in the order of the calls:
//   Record()           the Record command, or the restart after a split: the
//                      counter moves on
//   TrackStarted()     the track's file is open and the track records; the
//                      answer is the id the session knows the track by
//   ProcessBuffer()    for every buffer, before it is written; the answer
//                      says what becomes of the buffer and of the track
//   RecorderStopped()  whenever the recorder has stopped, whatever stopped
//                      it; true when the next track must start now
// Stop() and TrackFailed() come when the user or the recorder says so.
//
// Plain C++; called by one thread at a time, the one that handles the
// recorder's buffers. ProcessBuffer allocates nothing.

#include "engine/BufferAction.h"
#include "engine/LevelHistory.h"
#include "engine/LevelPair.h"
#include "engine/PreRollRing.h"
#include "engine/SampleLayout.h"
#include "engine/SplitSettings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace kavoth::engine {

class SplitAnalyser;

// A track the session started, counted from 1 in the order they started;
// never given twice by one session.
using TrackId = std::int64_t;

// Whose failure the recorder reported.
enum class FailedTrack {
    Ended,   // a track that had ended already (its file lags behind a split)
    Running, // the running track: the recording has stopped with it
};

class RecordingSession {
public:
    RecordingSession();
    ~RecordingSession();
    RecordingSession(RecordingSession&&) noexcept;
    RecordingSession& operator=(RecordingSession&&) noexcept;

    // ---- The track counter ----
    // Counts started tracks across program runs; names new tracks.
    std::int32_t TrackCounter() const { return trackCounter_; }
    // As stored, or the first number of a run that names its tracks itself.
    void SetTrackCounter(std::int32_t counter) { trackCounter_ = counter; }

    // ---- Commands ----
    // Record, as the user gives it (a split while a track records) and as a
    // split restarts it. A split the rules asked for and that has not
    // completed is cancelled, for this Record is the split; otherwise that
    // split's stop would start a second track inside this one. Returns the
    // counter of the track to start.
    std::int32_t Record();
    // Stop means stop: a split that is still pending is cancelled.
    void Stop() { restartOnStop_ = false; }
    // The track the counter names now records, at `bytesPerSecond`, in the
    // track list right after `previous` (the track the session started in
    // the row above; nullopt when that row holds none, or for the first
    // row): the split mark is set to the counter, buffers are dropped in
    // Auto Start mode until sound comes, the levels stored from now on are
    // the track's own and its recorded time starts at 0. Returns the new
    // track's id, which its size is kept by once it has ended.
    TrackId TrackStarted(std::int32_t bytesPerSecond, std::optional<TrackId> previous);
    // Empties the track list: the counter starts again at 1, and no track's
    // size is known.
    void ClearTrackList();
    // Tracks of the list were joined or split: the sizes the tracks ended
    // with say nothing of the files the list holds now, and are forgotten.
    void TrackListEdited() { endSizeKb_.clear(); }

    // ---- Keeping the attack ----
    // A track that waits for sound (Auto Start) begins up to `ms` before the
    // buffer that ends the wait: the buffers dropped meanwhile are held, and
    // the newest `ms` of them (in whole frames of `layout` at `sampleRate`)
    // go ahead of that buffer. 0 turns it off. Allocates the room for the
    // held sound when it grows, so call it when the track starts or the
    // setting or the format changes, never per buffer. Buffers of another
    // layout than this one are not held.
    void SetPreRoll(int ms, const SampleLayout& layout, int sampleRate);
    int PreRollCapacityBytes() const { return preRoll_.CapacityBytes(); }

    // ---- Buffers ----
    // Measures the buffer, decides, and mutes and scales it in place. Every
    // buffer the running track captures comes here, the dropped ones too:
    // the track's recorded time counts them all, up to the end of this one.
    BufferAction ProcessBuffer(std::uint8_t* data, int bytes, const SampleLayout& layout,
                               const SplitSettings& settings);

    // ---- What the recorder reports ----
    // The recorder has stopped: a Stop, the end of the running track at a
    // manual split, a split or end the rules asked for, a failure. The
    // track's size is kept for the end-of-source rule. True when this stop
    // was a split the rules asked for: the caller runs Record and starts the
    // next track now.
    bool RecorderStopped();
    // A track's file failed. Reported while a track records, it was one that
    // had ended already, and the running track goes on. Otherwise the
    // recording has stopped with it, and no split is pending any more.
    FailedTrack TrackFailed();

    // ---- State ----
    bool TrackRunning() const { return running_; }
    // The rules asked for a split and the recorder has not stopped yet.
    bool SplitPending() const { return restartOnStop_; }
    std::int32_t SplitMark() const { return splitMark_; }
    bool WaitingForSound() const { return waitingForSound_; }
    // The running (or last) track's recorded time up to its last buffer.
    std::int64_t RecordedMs() const { return recordedMs_; }
    // The size in kB `track` had when it ended; nullopt for the running
    // track and for tracks whose sizes were forgotten since.
    std::optional<std::int64_t> EndSizeKb(TrackId track) const;
    // Levels of the last buffer.
    LevelPair Levels() const;
    const LevelHistory& History() const;

private:
    void HoldOrRelease(const std::uint8_t* data, int bytes, const SampleLayout& layout,
                       BufferAction& action);

    std::unique_ptr<SplitAnalyser> analyser_;
    PreRollRing preRoll_;
    SampleLayout preRollLayout_;
    bool trackWritten_ = false; // something of the running track was written
    // The sizes tracks had when they ended, by track.
    std::map<TrackId, std::int64_t> endSizeKb_;
    TrackId track_ = 0; // the running (or last) track; 0 before the first
    std::optional<TrackId> previous_;
    std::int64_t capturedBytes_ = 0; // of the running track, dropped buffers included
    std::int64_t recordedMs_ = 0;
    std::int32_t bytesPerSecond_ = 0;
    std::int32_t trackCounter_ = 0;
    std::int32_t splitMark_ = 0;
    bool waitingForSound_ = true;
    bool restartOnStop_ = false;
    bool running_ = false;
};

} // namespace kavoth::engine
