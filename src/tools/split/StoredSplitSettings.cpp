#include "StoredSplitSettings.h"

#include "settings/SplitSettingsStore.h"

namespace kavoth::split {

using settings::SplitSettingsStore;

namespace {

// The engine starts from the panel's design values.
constexpr engine::SplitSettings kEngineDesign{};
static_assert(kEngineDesign.noiseGate == SplitSettingsStore::kNoiseGate.position);
static_assert(kEngineDesign.timeGate == SplitSettingsStore::kWhideGate.position);
static_assert(kEngineDesign.minSec == SplitSettingsStore::kMinSec.position);
static_assert(kEngineDesign.maxMin == SplitSettingsStore::kMaxMin.position);
static_assert(kEngineDesign.volume == SplitSettingsStore::kVolume.position);

// A slider's upper bound never lies below its lower one, and both stay
// inside what the slider can hold.
Range MakeRange(int low, int high, Range limits) {
    Range range{limits.clamp(low), high > limits.max ? limits.max : high};
    if (range.max < range.min) {
        range.max = range.min;
    }
    return range;
}

} // namespace

StoredSettings StoredSplitSettings::Load() {
    using Store = SplitSettingsStore;
    StoredSettings stored;

    // The options dialog loads its own key first; every value found under the
    // main key then replaces it.
    settings::SplitOptionSet options = Store::StartingOptions();
    Store::ReadOptionSet(Store::kOptionsKey, options);
    Store::ReadOptionSet(Store::kMainKey, options);

    // The main key's "MinSec" is the options' lower bound (the options are
    // written after the slider), which is why a selected preset matters.
    settings::SplitPositions positions =
        Store::ReadPositions(Store::kMainKey, Store::DesignPositions());
    settings::SplitPanel panel = Store::DesignPanel();
    panel.switches.SetAutoTrack(Store::ReadAutoSplit(panel.switches.autoTrack));
    const QString preset = Store::ReadPresetList({}).text;
    stored.trackCount = Store::ReadTrackCount(stored.trackCount);
    panel = Store::ReadPanel(panel);
    if (!preset.isEmpty()) {
        positions = Store::ReadPositions(Store::PresetKey(preset), positions);
    }

    const settings::SplitOptionBounds& b = options.bounds;
    const Range optionField = Store::kOptionField;
    SplitRanges& ranges = stored.ranges;
    ranges.noiseGate = MakeRange(b.minNoiseGate, b.maxNoiseGate, optionField);
    ranges.timeGate =
        MakeRange(Store::TimeGateSteps(b.minTimeGate), Store::TimeGateSteps(b.maxTimeGate),
                  Range{1, Store::kMaxTimeGateSteps});
    ranges.minSec = MakeRange(b.minSec, b.maxSec, optionField);
    ranges.maxMin = MakeRange(b.minMin, b.maxMin, optionField);

    // The sliders hold their positions inside their ranges.
    engine::SplitSettings& split = stored.split;
    split.noiseGate = ranges.noiseGate.clamp(positions.noiseGate);
    split.timeGate = ranges.timeGate.clamp(positions.whideGate);
    split.minSec = ranges.minSec.clamp(positions.minSec);
    split.maxMin = ranges.maxMin.clamp(positions.maxMin);
    split.volume = ranges.volume.clamp(panel.volume);
    split.autoTrack = panel.switches.autoTrack;
    split.autoStart = panel.switches.autoStart;
    split.allowMute = panel.switches.allowMute;
    split.allowMuteEnabled = panel.switches.AllowMuteEnabled();
    split.allowMaxRec = panel.switches.allowMaxRec;

    // The edges of a track, as the options hold them (the main key last), and
    // the switch beside Allow Max.
    settings::TrackEdgeOptions edges =
        Store::ReadTrackEdges(Store::kOptionsKey, Store::kTrackEdgeDesign);
    edges = Store::ReadTrackEdges(Store::kMainKey, edges);
    stored.preRollMs = edges.preRollMs;
    split.quietCutLeadSec = edges.quietCutLeadSec;
    split.quietCut = Store::ReadQuietCut(split.quietCut);
    return stored;
}

} // namespace kavoth::split
