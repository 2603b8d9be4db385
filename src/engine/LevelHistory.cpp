#include "engine/LevelHistory.h"

#include <algorithm>

namespace kavoth::engine {

LevelHistory::LevelHistory() : slots_(kSlots + 1) {}

void LevelHistory::Step(double left, double right, int timeGatePosition) {
    ++index_;
    if (index_ > timeGatePosition || index_ >= kWrapLimit) {
        index_ = 1;
    }
    slots_[static_cast<std::size_t>(index_)] = {left, right};
    if (trackLevels_ < kWrapLimit) {
        ++trackLevels_;
    }
}

bool LevelHistory::GateFilledByTrack(int timeGatePosition) const {
    // The ring never uses more than kWrapLimit - 1 slots, whatever the gate.
    const int needed = std::clamp(timeGatePosition, 1, kWrapLimit - 1);
    return trackLevels_ >= needed;
}

bool LevelHistory::SoundPresent(int noiseGatePosition, int timeGatePosition) const {
    // A time gate beyond the slots sums all of them rather than reading past.
    const int last = std::clamp(timeGatePosition, 0, kSlots);
    double left = 0.0;
    double right = 0.0;
    for (int i = 1; i <= last; ++i) {
        left += slots_[static_cast<std::size_t>(i)].left;
        right += slots_[static_cast<std::size_t>(i)].right;
    }
    return noiseGatePosition <= left || noiseGatePosition <= right;
}

LevelPair LevelHistory::Slot(int slot) const {
    if (slot < 1 || slot > kSlots) {
        return {};
    }
    return slots_[static_cast<std::size_t>(slot)];
}

} // namespace kavoth::engine
