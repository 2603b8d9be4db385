#pragma once
// The split settings the recorder starts with, taken from the user's
// settings store the way the main window loads them: the general options
// (the main key over the options' own), the slider ranges they give, the
// four slider positions of the main key and then of the selected preset
// (with the rules of the sliders), the switches with the rules that keep
// Auto Start and Auto Track apart, the volume, the quiet cut, the counter
// switch, the edges of a track and the track counter. The main window shows
// these values and the file splitter runs with them, so both split alike
// for the same store. Reads only; nothing is written back. UI (main) thread
// only, like the settings store.

#include "engine/SplitSettings.h"
#include "settings/SplitSettingsStore.h"
#include "settings/SplitSliders.h"

#include <cstdint>

namespace kavoth::settings {

// The ranges of the auto-split sliders; until the store is read, those of a
// first start.
struct SplitRanges {
    using Store = SplitSettingsStore;
    SettingRange noiseGate = Store::kNoiseGate.range;
    SettingRange timeGate = Store::kWhideGate.range; // buffers
    SettingRange minSec = Store::kMinSec.range;
    SettingRange maxMin{Store::kOptionFieldDesign.minMin, Store::kOptionFieldDesign.maxMin};
    SettingRange volume = Store::kVolume.range;

    friend bool operator==(const SplitRanges&, const SplitRanges&) = default;
};

class StoredSplitSettings {
public:
    static StoredSplitSettings Load();

    // The four preset sliders with these ranges and positions.
    SplitSliders Sliders() const;

    engine::SplitSettings split;
    SplitRanges ranges;
    int preRollMs = 0;           // how long before the sound a track that waits for it begins
    std::int32_t trackCount = 0; // tracks started so far; the next one is trackCount + 1
};

} // namespace kavoth::settings
