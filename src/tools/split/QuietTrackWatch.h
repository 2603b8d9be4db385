#pragma once
// Whether the running track has been quiet throughout by the rules' own
// measure: after every one of its buffers, the sums of the track's left and
// of its right levels over the time gate both lie below the noise gate. Only
// the track's own buffers count, so a track shorter than the time gate is
// judged by the buffers it has. The splitter knows a side's run-out by it:
// the quiet stretch after the last song, which is no track.
//
// Plain C++; one thread. Add allocates nothing; Start allocates when the
// time gate has grown.

#include "engine/LevelPair.h"
#include "engine/SplitSettings.h"

#include <cstddef>
#include <vector>

namespace kavoth::split {

class QuietTrackWatch {
public:
    // A new track starts, judged by the noise gate and time gate of `settings`.
    void Start(const engine::SplitSettings& settings);
    // The levels of the track's next buffer, as the rules measured them.
    void Add(const engine::LevelPair& levels);
    // No buffer since Start brought the sums to the noise gate.
    bool Quiet() const { return quiet_; }

private:
    std::vector<engine::LevelPair> recent_; // the last buffers' levels, a ring
    std::size_t next_ = 0;
    engine::LevelPair sum_;
    int noiseGate_ = 0;
    bool quiet_ = true;
};

} // namespace kavoth::split
