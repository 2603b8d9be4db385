#pragma once
// The per-buffer rules of recording: measure the buffer, feed the time-gate
// ring, then drop, mute or keep the buffer, split the recording into a new
// track, end it, and apply the volume gain. The analyser holds only the
// levels and the ring; the recording state it reads and changes (track
// counter, split mark, waiting for sound, restart on stop) belongs to the
// RecordingSession, which passes it in and applies the answer. Called on the
// thread that handles the recorder's buffers, one buffer at a time.
//
// Private to the engine: everything else records through the session.

#include "engine/BufferAction.h"
#include "engine/LevelHistory.h"
#include "engine/LevelPair.h"
#include "engine/SampleLayout.h"
#include "engine/SplitSettings.h"

#include <cstdint>
#include <optional>

namespace kavoth::engine {

// The recording state at the moment the buffer arrives.
struct SplitInputs {
    std::int64_t recordedMs = 0;   // the recorder's recorded time of the track
    bool recorderRecording = true; // buffers normally arrive while it records
    std::int32_t trackCounter = 0;
    std::int32_t splitMark = 0;
    bool waitingForSound = false;
    bool restartOnStop = false;
    // The sizes in kB, as the counters show them, of the running track at
    // this buffer (from its recorded time) and of the track before it in the
    // list when that one ended; nullopt when a size is not known, and the
    // latter for the first track of the list. The rule that finds the end of
    // the source compares them.
    std::optional<std::int64_t> trackSizeKb;
    std::optional<std::int64_t> previousTrackSizeKb;
};

// What the caller does with the buffer and its state after the rules ran.
struct BufferDecision {
    bool drop = false;          // write nothing of this buffer
    bool stop = false;          // stop the recorder; the stop completes after this buffer
    bool restartOnStop = false; // the value RestartOnStop has from now on
    bool showIdleLook = false;  // the recording looks idle and the track list is enabled again
    TimerAction timer = TimerAction::Unchanged; // the counter timer
    MuteLabel muteLabel = MuteLabel::Hide;
    std::int32_t splitMark = 0;   // the value SplitMark has from now on
    bool waitingForSound = false; // the value WaitingForSound has from now on
    bool muted = false;           // the buffer was turned into silence

    // Stopping with RestartOnStop set starts the next track; without it the
    // recording has ended.
    bool split() const { return stop && restartOnStop; }
};

class SplitAnalyser {
public:
    // Measures the buffer, steps the ring in the modes that use it, decides,
    // and mutes and scales the buffer in place. The gain applies to a dropped
    // buffer too; it is simply not written. Allocates nothing.
    BufferDecision ProcessBuffer(std::uint8_t* data, int bytes, const SampleLayout& layout,
                                 const SplitSettings& settings, const SplitInputs& inputs);

    double LevelLeft() const { return levels_.left; }
    double LevelRight() const { return levels_.right; }

    // Called at every track start, before its first buffer: a pause is
    // recognised only from levels measured in that track.
    void StartTrack() { history_.StartTrack(); }

    // The session calls history().ResetIndex() when a split restarts.
    LevelHistory& history() { return history_; }
    const LevelHistory& history() const { return history_; }

private:
    void AutoStart(const SplitSettings& settings, const SplitInputs& inputs,
                   BufferDecision& decision);
    void AutoTrackOrMute(std::uint8_t* data, int bytes, const SampleLayout& layout,
                         const SplitSettings& settings, const SplitInputs& inputs,
                         BufferDecision& decision);
    void QuietCut(bool ringStepped, const SplitSettings& settings, const SplitInputs& inputs,
                  BufferDecision& decision);

    LevelHistory history_;
    LevelPair levels_;
};

} // namespace kavoth::engine
