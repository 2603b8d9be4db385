/*
 * Holds the four sliders' ranges and positions as plain values and applies option bounds and
 * positions to them. Option bounds are first narrowed to field range and time-gate steps, then fed
 * one at a time through the slider setters, which repair the range and pull the position in. Each
 * setter reports whether the position moved, and for the maximum track length that answer decides
 * whether its rule runs again.
 */
#include "settings/SplitSliders.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kavoth::settings {

namespace {

using Store = SplitSettingsStore;

SliderState Built(const SliderDesign& design) {
    return {design.range, design.position, design.logarithmic};
}

// Each end is clamped alone, so a reversed pair stays reversed here; the setters sort it out as
// the bounds are applied.
SettingRange Field(int low, int high) {
    return {Store::kOptionField.clamp(low), Store::kOptionField.clamp(high)};
}

// The dialog speaks steps of its millisecond fields, each held in a field.
int TimeGateField(int ms) {
    // For example, 65 ms is 1.93 steps and gives 2, and 670 ms is 19.94 and gives 20.
    return Store::kOptionField.clamp(Store::TimeGateSteps(Store::kOptionField.clamp(ms)));
}

} // namespace

// ---- One slider ---------------------------------------------------------------

bool SliderState::SetMinValue(int value) {
    // Capped so that adding the gap below cannot overflow.
    range.min = std::min(value, INT_MAX - MinGap());
    range.max = std::max(range.max, range.min + MinGap());
    return KeepRange();
}

bool SliderState::SetMaxValue(int value) {
    // The lower bound wins: with a logarithmic slider at 20, asking for 10 gives 21.
    range.max = std::max(value, range.min + MinGap());
    return KeepRange();
}

bool SliderState::SetPosition(int value) {
    const int clamped = range.clamp(value);
    const bool moved = clamped != position;
    position = clamped;
    return moved;
}

bool SliderState::KeepRange() {
    return SetPosition(position);
}

// ---- The options' bounds --------------------------------------------------------

SplitSliderBounds SplitSliderBounds::Of(const SplitOptionBounds& options) {
    return {Field(options.minNoiseGate, options.maxNoiseGate),
            {TimeGateField(options.minTimeGate), TimeGateField(options.maxTimeGate)},
            Field(options.minSec, options.maxSec),
            Field(options.minMin, options.maxMin)};
}

// ---- The four sliders -----------------------------------------------------------

SplitSliders::SplitSliders()
    : noiseGate_(Built(Store::kNoiseGate)), whideGate_(Built(Store::kWhideGate)),
      minSec_(Built(Store::kMinSec)), maxMin_(Built(Store::kMaxMin)) {}

SplitSliders::SplitSliders(const SliderState& noiseGate, const SliderState& whideGate,
                           const SliderState& minSec, const SliderState& maxMin)
    : noiseGate_(noiseGate), whideGate_(whideGate), minSec_(minSec), maxMin_(maxMin) {}

SplitPositions SplitSliders::Positions() const {
    return {noiseGate_.position, whideGate_.position, minSec_.position, maxMin_.position};
}

// Min Track Length gets both bounds before Max Track Length is touched, because the rule reads its
// position and upper bound.
void SplitSliders::ApplyOptionRanges(const SplitSliderBounds& bounds) {
    noiseGate_.SetMinValue(bounds.noiseGate.min);
    whideGate_.SetMinValue(bounds.whideGate.min);
    minSec_.SetMinValue(bounds.minSec.min);
    minSec_.SetMaxValue(bounds.minSec.max);
    MaxMinMoved(maxMin_.SetMaxValue(bounds.maxMin.max));
    MaxMinMoved(maxMin_.SetMinValue(bounds.maxMin.min));
    noiseGate_.SetMaxValue(bounds.noiseGate.max);
    whideGate_.SetMaxValue(bounds.whideGate.max);
}

void SplitSliders::SetPositions(const SplitPositions& positions) {
    noiseGate_.SetPosition(positions.noiseGate);
    whideGate_.SetPosition(positions.whideGate);
    minSec_.SetPosition(positions.minSec);
    MaxMinMoved(maxMin_.SetPosition(positions.maxMin));
}

void SplitSliders::KeepMaxAboveMin() {
    // Taken once: the rule moves only the maximum.
    const int s = minSec_.position;
    const int sMax = minSec_.range.max;
    if (maxMin_.position <= s / 60) {
        if (s / 60 >= maxMin_.range.max) {
            // 61, not 60: the bound ends up below the position set next.
            MaxMinMoved(maxMin_.SetMaxValue(s / 61));
        }
        MaxMinMoved(maxMin_.SetPosition(s / 60 + 1));
    }
    if (maxMin_.position <= std::int64_t{sMax} * 60) {
        MaxMinMoved(maxMin_.SetMinValue(sMax / 60 + 1));
        // Raising the lower bound past the upper one lifts both, and the position with them, so
        // the rule runs again and lowers the lower bound. With sMax 180, a range of 4 to 4 becomes
        // 14 to 14, then 4 to 14.
        if (maxMin_.range.max <= maxMin_.range.min) {
            MaxMinMoved(maxMin_.SetMinValue(maxMin_.range.max + 10));
        }
    }
}

void SplitSliders::MaxMinMoved(bool moved) {
    if (moved) {
        KeepMaxAboveMin();
    }
}

} // namespace kavoth::settings
