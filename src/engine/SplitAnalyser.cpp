#include "engine/SplitAnalyser.h"

#include "engine/BufferOps.h"

#include <algorithm>

namespace kavoth::engine {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;

void RequestSplit(BufferDecision& decision) {
    decision.restartOnStop = true;
    decision.stop = true;
}

// The next track number without overflowing at the top of the range.
std::int32_t NextTrack(std::int32_t counter) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1U);
}

// Two consecutive tracks whose sizes fall into the same ten kB mean that the
// source has run out. A size that is not known never matches.
bool SourceRanOut(const SplitInputs& inputs) {
    return inputs.trackSizeKb && inputs.previousTrackSizeKb &&
           *inputs.trackSizeKb / 10 == *inputs.previousTrackSizeKb / 10;
}

} // namespace

BufferDecision SplitAnalyser::ProcessBuffer(std::uint8_t* data, int bytes,
                                            const SampleLayout& layout,
                                            const SplitSettings& settings,
                                            const SplitInputs& inputs) {
    BufferDecision decision;
    decision.restartOnStop = inputs.restartOnStop;
    decision.splitMark = inputs.splitMark;
    decision.waitingForSound = inputs.waitingForSound;
    decision.muteLabel = MuteLabel::Hide;

    // Measured before the gain, and scaled in the same pass; muting below
    // comes after the gain, which leaves silence silent.
    levels_ = MeasureAndApplyGain(data, bytes, settings.volume, layout);

    if (settings.autoStart) {
        AutoStart(settings, inputs, decision);
    } else {
        AutoTrackOrMute(data, bytes, layout, settings, inputs, decision);
    }

    if (settings.allowMaxRec && settings.quietCut) {
        const bool ringStepped =
            settings.autoStart ||
            (settings.autoTrack && inputs.recordedMs > settings.minSec * kMsPerSecond);
        QuietCut(ringStepped, settings, inputs, decision);
    }

    // The maximum length cuts in every mode, and again on every buffer that
    // arrives before the requested stop has completed.
    if (settings.allowMaxRec && inputs.recordedMs > settings.maxMin * kMsPerMinute) {
        RequestSplit(decision);
    }

    return decision;
}

// Near the maximum length a track is cut at the first pause rather than at
// the limit: from the lead time before the limit on (from the start when the
// lead is as long as the limit), a pause the time gate recognises splits,
// whatever the minimum length. The ring is fed there in the modes that do not
// feed it themselves. A track that Auto Start still holds back for sound, or
// that the rules already stop at this buffer, is left to them.
void SplitAnalyser::QuietCut(bool ringStepped, const SplitSettings& settings,
                             const SplitInputs& inputs, BufferDecision& decision) {
    const std::int64_t windowStartMs = std::max<std::int64_t>(
        0, settings.maxMin * kMsPerMinute - std::int64_t{settings.quietCutLeadSec} * kMsPerSecond);
    if (inputs.recordedMs <= windowStartMs) {
        return;
    }
    if (!ringStepped) {
        history_.Step(levels_.left, levels_.right, settings.timeGate);
    }
    if (decision.stop || (settings.autoStart && decision.waitingForSound)) {
        return;
    }
    if (history_.GateFilledByTrack(settings.timeGate) &&
        !history_.SoundPresent(settings.noiseGate, settings.timeGate)) {
        RequestSplit(decision);
    }
}

// Pause-and-resume recording: leading silence is dropped until sound comes,
// a pause after the minimum length is dropped with the counters frozen, and
// the track is cut when sound returns after such a pause.
void SplitAnalyser::AutoStart(const SplitSettings& settings, const SplitInputs& inputs,
                              BufferDecision& decision) {
    history_.Step(levels_.left, levels_.right, settings.timeGate);
    const bool sound = history_.SoundPresent(settings.noiseGate, settings.timeGate);
    const bool pause = !sound && history_.GateFilledByTrack(settings.timeGate);

    if (inputs.recordedMs > settings.minSec * kMsPerSecond && pause) {
        if (inputs.recorderRecording) {
            decision.drop = true;
            decision.timer = TimerAction::Disable;
            if (inputs.trackCounter == decision.splitMark) {
                decision.splitMark = NextTrack(inputs.trackCounter);
            }
        }
        return;
    }

    if (decision.waitingForSound) {
        if (sound) {
            decision.waitingForSound = false;
        } else {
            decision.drop = true;
            decision.timer = TimerAction::Disable;
        }
    }
    if (inputs.recorderRecording) {
        if (!settings.disableTimeCounters) {
            decision.timer = TimerAction::Enable;
        }
        // The buffer that brought the sound back still ends the old track.
        if (inputs.trackCounter < decision.splitMark) {
            RequestSplit(decision);
        }
    }
}

// Auto Track cuts at the first pause after the minimum length, or ends the
// recording when the source has run out; otherwise quiet buffers may be
// muted once the track is older than the minimum length taken as minutes.
void SplitAnalyser::AutoTrackOrMute(std::uint8_t* data, int bytes, const SampleLayout& layout,
                                    const SplitSettings& settings, const SplitInputs& inputs,
                                    BufferDecision& decision) {
    if (inputs.recordedMs > settings.minSec * kMsPerSecond && settings.autoTrack) {
        history_.Step(levels_.left, levels_.right, settings.timeGate);
        // Until the time gate holds only this track's levels, the slots of
        // the pause that ended the previous track would make quiet music
        // look like another pause (and two such cuts like the source's end).
        if (history_.GateFilledByTrack(settings.timeGate) &&
            !history_.SoundPresent(settings.noiseGate, settings.timeGate)) {
            decision.restartOnStop = !SourceRanOut(inputs);
            decision.timer = TimerAction::Disable;
            decision.stop = true;
            decision.showIdleLook = true;
        }
        return;
    }

    if (inputs.recordedMs > settings.minSec * kMsPerMinute && settings.allowMute) {
        if (settings.noiseGate > levels_.left || settings.noiseGate > levels_.right) {
            MuteChannel(data, Channel::Left, bytes, layout);
            MuteChannel(data, Channel::Right, bytes, layout);
            decision.muted = true;
            if (settings.allowMuteEnabled) {
                decision.muteLabel = MuteLabel::Show;
            }
        } else {
            decision.muteLabel = MuteLabel::Hide;
        }
    }
}

} // namespace kavoth::engine
