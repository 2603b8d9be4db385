#include "QuietTrackWatch.h"

#include "engine/LevelHistory.h"

#include <algorithm>

namespace kavoth::split {

void QuietTrackWatch::Start(const engine::SplitSettings& settings) {
    // The rules' ring never sums more slots than this, whatever the gate.
    const int window = std::clamp(settings.timeGate, 1, engine::LevelHistory::kWrapLimit - 1);
    recent_.assign(static_cast<std::size_t>(window), engine::LevelPair{});
    next_ = 0;
    sum_ = {};
    noiseGate_ = settings.noiseGate;
    quiet_ = true;
}

void QuietTrackWatch::Add(const engine::LevelPair& levels) {
    if (recent_.empty()) {
        return;
    }
    engine::LevelPair& slot = recent_[next_];
    sum_.left += levels.left - slot.left;
    sum_.right += levels.right - slot.right;
    slot = levels;
    if (++next_ == recent_.size()) {
        // Summed afresh once a round, so that rounding errors do not pile up.
        next_ = 0;
        sum_ = {};
        for (const engine::LevelPair& l : recent_) {
            sum_.left += l.left;
            sum_.right += l.right;
        }
    }
    // As the rules find sound: the gate reached by either channel's sum.
    if (noiseGate_ <= sum_.left || noiseGate_ <= sum_.right) {
        quiet_ = false;
    }
}

} // namespace kavoth::split
