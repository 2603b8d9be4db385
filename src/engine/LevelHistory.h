#pragma once
// The time-gate ring: the levels of the last buffers, from which the split
// rules decide whether sound is present. Slots 1 ... 32767 start at 0 and
// are never cleared, only overwritten, so a ring that has just restarted
// still holds the levels of the previous track beyond its write position.
// It also counts the levels stored since the running track started: a
// pause may only be recognised once the whole time gate holds levels of
// that track, never from what an earlier track (or start-up) left behind.
// Owned and called by the thread that analyses the buffers.

#include "engine/LevelPair.h"

#include <cstdint>
#include <vector>

namespace kavoth::engine {

class LevelHistory {
public:
    static constexpr int kSlots = 32767;
    // The write position wraps to 1 on reaching this, whatever the time gate.
    static constexpr int kWrapLimit = 4168;

    LevelHistory();

    // Moves to the next slot (back to 1 past the time gate or at kWrapLimit)
    // and stores the buffer's levels there.
    void Step(double left, double right, int timeGatePosition);

    // Sound is present when the noise gate is at most the sum of the left
    // levels, or of the right levels, over slots 1 ... time gate. A sum, not
    // an average: silence means both sums lie below the gate.
    bool SoundPresent(int noiseGatePosition, int timeGatePosition) const;

    // A split restart writes from slot 1 again; the slots keep their levels.
    void ResetIndex() { index_ = 0; }

    // Every track start, whatever started it: the levels stored from now on
    // are the new track's.
    void StartTrack() { trackLevels_ = 0; }
    // The time gate's slots all hold levels measured in the running track,
    // so that SoundPresent speaks of this track alone.
    bool GateFilledByTrack(int timeGatePosition) const;

    std::int32_t HistoryIndex() const { return index_; }
    // Slot 1 ... kSlots; anything else reads as 0.
    LevelPair Slot(int slot) const;

private:
    std::vector<LevelPair> slots_; // [0] is unused, to keep the slot numbers
    std::int32_t index_ = 0;
    std::int32_t trackLevels_ = 0; // levels stored since the track started, capped
};

} // namespace kavoth::engine
