#include "StoredSplitSettings.h"

#include "settings/KVRegistry.h"

#include <cmath>

namespace kavoth::split {

using settings::RegReadBool;
using settings::RegReadInt;
using settings::RegReadString;

namespace {

const QString kSettingsKey = "Software\\Kavoth";
const QString kOptionsKey = "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Options";
const QString kPresetKey = "Software\\Kavoth\\AutoTrackName\\";

// The engine's ring holds at most this many buffers of the time gate.
constexpr int kMaxTimeGate = 4167;

// The options keep the time gate in milliseconds; the sliders in steps of
// 68800/2048 ms, rounded half to even.
int TimeGateSteps(int ms) {
    return static_cast<int>(std::nearbyint(static_cast<double>(ms) * 2048.0 / 68800.0));
}

struct OptionValues {
    int minNoiseGate = 20;
    int maxNoiseGate = 200;
    int minTimeGateMs = 67;
    int maxTimeGateMs = 672;
    int minSec = 1;
    int maxSec = 180;
    int minMin = 5;
    int maxMin = 74;

    void Load(const QString& key) {
        minNoiseGate = RegReadInt(key, "MinNoiseGate", minNoiseGate);
        minTimeGateMs = RegReadInt(key, "MinTimeGate", minTimeGateMs);
        minSec = RegReadInt(key, "MinSec", minSec);
        maxSec = RegReadInt(key, "MaxSec", maxSec);
        minMin = RegReadInt(key, "MinMin", minMin);
        maxMin = RegReadInt(key, "MaxMin", maxMin);
        maxNoiseGate = RegReadInt(key, "MaxNoiseGate", maxNoiseGate);
        maxTimeGateMs = RegReadInt(key, "MaxTimeGate", maxTimeGateMs);
    }
};

// A slider's upper bound never lies below its lower one; the options' fields
// are 16-bit unsigned, so nothing below 0 is kept either.
Range MakeRange(int low, int high, int floor, int ceiling) {
    Range range{low < floor ? floor : low, high > ceiling ? ceiling : high};
    if (range.min > ceiling) {
        range.min = ceiling;
    }
    if (range.max < range.min) {
        range.max = range.min;
    }
    return range;
}

void LoadPreset(const QString& key, engine::SplitSettings& split) {
    split.noiseGate = RegReadInt(key, "NoiseGate", split.noiseGate);
    split.timeGate = RegReadInt(key, "WhideGate", split.timeGate);
    split.minSec = RegReadInt(key, "MinSec", split.minSec);
    split.maxMin = RegReadInt(key, "MaxMinPos", split.maxMin);
}

} // namespace

StoredSettings StoredSplitSettings::Load() {
    StoredSettings stored;
    engine::SplitSettings& split = stored.split;

    // The options dialog loads its own key first; every value found under the
    // main key then replaces it.
    OptionValues options;
    options.Load(kOptionsKey);
    options.Load(kSettingsKey);

    // The main key's "MinSec" is the options' lower bound (the options are
    // written after the slider), which is why a selected preset matters.
    LoadPreset(kSettingsKey, split);

    split.autoTrack = RegReadBool(kSettingsKey, "AutoSplit", split.autoTrack);
    const QString preset = RegReadString(kSettingsKey, "AutoTrackNameText", QString());
    stored.trackCount = RegReadInt(kSettingsKey, "TrackCount", stored.trackCount);

    // Setting a check box runs its click rule: Auto Start and Auto Track are
    // never both on, and the one set last wins.
    const bool autoTrack = RegReadBool(kSettingsKey, "AutoTrack", split.autoTrack);
    if (autoTrack != split.autoTrack) {
        split.autoTrack = autoTrack;
        if (split.autoStart) {
            split.autoStart = !split.autoTrack;
        }
    }
    const bool autoStart = RegReadBool(kSettingsKey, "AutoStart", split.autoStart);
    if (autoStart != split.autoStart) {
        split.autoStart = autoStart;
        if (split.autoTrack) {
            split.autoTrack = !split.autoStart;
        }
    }
    split.volume = RegReadInt(kSettingsKey, "Volume", split.volume);
    split.allowMuteEnabled = !split.autoStart && !split.autoTrack;
    split.allowMute =
        RegReadBool(kSettingsKey, "AllowMute", split.allowMute) && split.allowMuteEnabled;
    split.allowMaxRec = RegReadBool(kSettingsKey, "AllowMaxRec", split.allowMaxRec);

    if (!preset.isEmpty()) {
        LoadPreset(kPresetKey + preset, split);
    }

    SplitRanges& ranges = stored.ranges;
    ranges.noiseGate = MakeRange(options.minNoiseGate, options.maxNoiseGate, 0, 65535);
    ranges.timeGate = MakeRange(TimeGateSteps(options.minTimeGateMs),
                                TimeGateSteps(options.maxTimeGateMs), 1, kMaxTimeGate);
    ranges.minSec = MakeRange(options.minSec, options.maxSec, 0, 65535);
    ranges.maxMin = MakeRange(options.minMin, options.maxMin, 0, 65535);

    // The sliders hold their positions inside their ranges.
    split.noiseGate = ranges.noiseGate.clamp(split.noiseGate);
    split.timeGate = ranges.timeGate.clamp(split.timeGate);
    split.minSec = ranges.minSec.clamp(split.minSec);
    split.maxMin = ranges.maxMin.clamp(split.maxMin);
    split.volume = ranges.volume.clamp(split.volume);
    return stored;
}

} // namespace kavoth::split
