#pragma once
// Reads the split settings the recorder would apply at start-up from the
// user's settings store: the option ranges, the four slider positions (the
// selected preset's when it has stored ones), the four switches with the
// rules that keep Auto Start and Auto Track apart, the volume and the track
// counter. Reads only; nothing is written back. UI (main) thread only, like
// the settings store.

#include "SplitConfig.h"

namespace kavoth::split {

class StoredSplitSettings {
public:
    StoredSplitSettings() = delete;

    static StoredSettings Load();
};

} // namespace kavoth::split
