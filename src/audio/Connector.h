#pragma once
// Chooses which sound the level meters show: they read whatever LevelTap is
// the connector's input at the moment, and show nothing while it has none.
//
// Threads: UI thread only. The connector does not own its input; whoever
// switches inputs keeps the current one alive (or sets another) for as long
// as the connector may be read.

#include "audio/LevelTap.h"
#include "base/UiThread.h"

namespace kavoth::audio {

class Connector {
public:
    void setInput(LevelTap* tap) {
        KAVOTH_UI_THREAD();
        input_ = tap;
    }
    LevelTap* input() const {
        KAVOTH_UI_THREAD();
        return input_;
    }

private:
    LevelTap* input_ = nullptr;
};

} // namespace kavoth::audio
