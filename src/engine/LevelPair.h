#pragma once
// The level of the left and the right channel of one buffer.

namespace kavoth::engine {

struct LevelPair {
    double left = 0.0;
    double right = 0.0;

    friend constexpr bool operator==(const LevelPair&, const LevelPair&) = default;
};

} // namespace kavoth::engine
