#include "settings/StoredSplitSettings.h"

namespace kavoth::settings {

namespace {

using Store = SplitSettingsStore;

// The engine starts from the panel's design values.
constexpr engine::SplitSettings kEngineDesign{};
static_assert(kEngineDesign.noiseGate == Store::kNoiseGate.position);
static_assert(kEngineDesign.timeGate == Store::kWhideGate.position);
static_assert(kEngineDesign.minSec == Store::kMinSec.position);
static_assert(kEngineDesign.maxMin == Store::kMaxMin.position);
static_assert(kEngineDesign.volume == Store::kVolume.position);

SliderState Slider(SettingRange range, int position, const SliderDesign& design) {
    return {range, position, design.logarithmic};
}

} // namespace

StoredSplitSettings StoredSplitSettings::Load() {
    StoredSplitSettings stored;

    // The options dialog loads its own key first; every value found under the
    // main key then replaces it.
    SplitOptionSet options = Store::StartingOptions();
    Store::ReadOptionSet(Store::kOptionsKey, options);
    Store::ReadOptionSet(Store::kMainKey, options);
    const SplitSliderBounds bounds = SplitSliderBounds::Of(options.bounds);

    // The window starts its sliders at their design values and runs the rule
    // of Max Track Length once; it then applies the options' ranges, the
    // positions under the main key and those of the selected preset, and the
    // ranges once more. The main key's "MinSec" is the options' lower bound
    // (the options are written after the slider), which is why a selected
    // preset matters.
    SplitSliders sliders;
    sliders.KeepMaxAboveMin();
    sliders.ApplyOptionRanges(bounds);
    sliders.SetPositions(Store::ReadPositions(Store::kMainKey, sliders.Positions()));
    const QString preset = Store::ReadPresetList({}).text;
    sliders.SetPositions(Store::ReadPositions(Store::PresetKey(preset), sliders.Positions()));
    sliders.ApplyOptionRanges(bounds);

    SplitPanel panel = Store::DesignPanel();
    panel.switches.SetAutoTrack(Store::ReadAutoSplit(panel.switches.autoTrack));
    panel = Store::ReadPanel(panel);
    stored.trackCount = Store::ReadTrackCount(stored.trackCount);

    SplitRanges& ranges = stored.ranges;
    ranges.noiseGate = sliders.NoiseGate().range;
    ranges.timeGate = sliders.WhideGate().range;
    ranges.minSec = sliders.MinSec().range;
    ranges.maxMin = sliders.MaxMin().range;

    engine::SplitSettings& split = stored.split;
    split.noiseGate = sliders.NoiseGate().position;
    split.timeGate = sliders.WhideGate().position;
    split.minSec = sliders.MinSec().position;
    split.maxMin = sliders.MaxMin().position;
    split.volume = ranges.volume.clamp(panel.volume);
    split.autoTrack = panel.switches.autoTrack;
    split.autoStart = panel.switches.autoStart;
    split.allowMute = panel.switches.allowMute;
    split.allowMuteEnabled = panel.switches.AllowMuteEnabled();
    split.allowMaxRec = panel.switches.allowMaxRec;
    split.disableTimeCounters = Store::ReadDisableTimeCounters(split.disableTimeCounters);

    // The edges of a track, as the options hold them (the main key last), and
    // the switch beside Allow Max.
    TrackEdgeOptions edges = Store::ReadTrackEdges(Store::kOptionsKey, Store::kTrackEdgeDesign);
    edges = Store::ReadTrackEdges(Store::kMainKey, edges);
    stored.preRollMs = edges.preRollMs;
    split.quietCutLeadSec = edges.quietCutLeadSec;
    split.quietCut = Store::ReadQuietCut(split.quietCut);
    return stored;
}

SplitSliders StoredSplitSettings::Sliders() const {
    return {Slider(ranges.noiseGate, split.noiseGate, Store::kNoiseGate),
            Slider(ranges.timeGate, split.timeGate, Store::kWhideGate),
            Slider(ranges.minSec, split.minSec, Store::kMinSec),
            Slider(ranges.maxMin, split.maxMin, Store::kMaxMin)};
}

} // namespace kavoth::settings
