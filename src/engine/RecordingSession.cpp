#include "engine/RecordingSession.h"

#include "engine/RecordingCounters.h"
#include "engine/SplitAnalyser.h"

namespace kavoth::engine {

RecordingSession::RecordingSession() : analyser_(std::make_unique<SplitAnalyser>()) {}
RecordingSession::~RecordingSession() = default;
RecordingSession::RecordingSession(RecordingSession&&) noexcept = default;
RecordingSession& RecordingSession::operator=(RecordingSession&&) noexcept = default;

std::int32_t RecordingSession::Record() {
    restartOnStop_ = false;
    trackCounter_ = NextTrackCounter(trackCounter_);
    return trackCounter_;
}

TrackId RecordingSession::TrackStarted(std::int32_t bytesPerSecond,
                                       std::optional<TrackId> previous) {
    previous_ = previous;
    bytesPerSecond_ = bytesPerSecond;
    capturedBytes_ = 0;
    recordedMs_ = 0;
    splitMark_ = trackCounter_;
    waitingForSound_ = true;
    analyser_->StartTrack();
    preRoll_.Clear();
    trackWritten_ = false;
    running_ = true;
    return ++track_;
}

void RecordingSession::ClearTrackList() {
    trackCounter_ = 1;
    endSizeKb_.clear();
}

BufferAction RecordingSession::ProcessBuffer(std::uint8_t* data, int bytes,
                                             const SampleLayout& layout,
                                             const SplitSettings& settings) {
    // As the recorder counts it: every captured frame of the track.
    capturedBytes_ += bytes > 0 ? bytes : 0;
    recordedMs_ = bytesPerSecond_ > 0 ? capturedBytes_ * 1000 / bytesPerSecond_ : 0;

    SplitInputs inputs;
    inputs.recordedMs = recordedMs_;
    inputs.recorderRecording = running_;
    inputs.trackCounter = trackCounter_;
    inputs.splitMark = splitMark_;
    inputs.waitingForSound = waitingForSound_;
    inputs.restartOnStop = restartOnStop_;
    if (previous_) {
        // The size the running track has now, and the one the track before
        // it ended with: not the counters' texts, which lag behind the
        // buffers (or stay empty with the counters off).
        inputs.trackSizeKb = RecordingSizeKb(recordedMs_, bytesPerSecond_);
        inputs.previousTrackSizeKb = EndSizeKb(*previous_);
    }

    const BufferDecision decision = analyser_->ProcessBuffer(data, bytes, layout, settings, inputs);
    splitMark_ = decision.splitMark;
    waitingForSound_ = decision.waitingForSound;
    restartOnStop_ = decision.restartOnStop;

    BufferAction action;
    action.write = !decision.drop;
    action.timer = decision.timer;
    action.muteLabel = decision.muteLabel;
    if (decision.stop) {
        action.track = decision.restartOnStop ? TrackStep::Split : TrackStep::End;
        action.timer = TimerAction::Disable;
        action.showIdleLook = decision.showIdleLook;
    }
    HoldOrRelease(data, bytes, layout, action);
    return action;
}

void RecordingSession::SetPreRoll(int ms, const SampleLayout& layout, int sampleRate) {
    const std::int64_t frames =
        ms > 0 && sampleRate > 0 ? static_cast<std::int64_t>(ms) * sampleRate / 1000 : 0;
    preRoll_.Resize(frames, layout.bytesPerFrame());
    preRollLayout_ = layout;
}

// Until the track writes its first buffer, what it drops is held; that first
// buffer then takes the held sound ahead of it. A track whose first buffer is
// written at once (no wait) starts as it always did.
void RecordingSession::HoldOrRelease(const std::uint8_t* data, int bytes,
                                     const SampleLayout& layout, BufferAction& action) {
    if (trackWritten_ || preRoll_.CapacityBytes() == 0) {
        trackWritten_ = trackWritten_ || action.write;
        return;
    }
    if (!action.write) {
        if (layout == preRollLayout_) {
            preRoll_.Push(data, bytes);
        }
        return;
    }
    trackWritten_ = true;
    action.preRoll = preRoll_.Held();
    // The runs stay valid: nothing is pushed again before the next track
    // starts, which clears the ring.
}

bool RecordingSession::RecorderStopped() {
    if (running_) {
        running_ = false;
        endSizeKb_[track_] = RecordingSizeKb(recordedMs_, bytesPerSecond_);
    }
    if (!restartOnStop_) {
        return false;
    }
    restartOnStop_ = false;
    // The next track writes the ring from slot 1 again; the slots keep the
    // levels of the pause that ended this one.
    analyser_->history().ResetIndex();
    return true;
}

FailedTrack RecordingSession::TrackFailed() {
    if (running_) {
        return FailedTrack::Ended;
    }
    restartOnStop_ = false;
    return FailedTrack::Running;
}

std::optional<std::int64_t> RecordingSession::EndSizeKb(TrackId track) const {
    const auto found = endSizeKb_.find(track);
    if (found == endSizeKb_.end()) {
        return std::nullopt;
    }
    return found->second;
}

LevelPair RecordingSession::Levels() const {
    return {analyser_->LevelLeft(), analyser_->LevelRight()};
}

const LevelHistory& RecordingSession::History() const {
    return analyser_->history();
}

} // namespace kavoth::engine
