#pragma once
// The four sliders of the auto-split panel that a preset keeps (Noise Gate,
// Time Gate, Min Track Length, Max Track Length) as values: each one's range
// and position, with the rules the panel applies to them. A bound change
// keeps the upper bound at least the lower one (one more on the logarithmic
// Noise Gate) and pulls the position into the range; and whenever the
// maximum track length moves, its rule keeps it above the minimum track
// length. The main window shows these values in its sliders, and the split
// settings taken from the store are worked out with the same rules, so both
// reach the same positions. Plain values: usable from any thread.

#include "settings/SplitSettingsStore.h"

namespace kavoth::settings {

// A slider's range and position. The setters work as the bitmap slider's
// do and say whether the position moved.
struct SliderState {
    SettingRange range;
    int position = 0;
    bool logarithmic = false;

    bool SetMinValue(int value);
    bool SetMaxValue(int value);
    bool SetPosition(int value);

    friend bool operator==(const SliderState&, const SliderState&) = default;

private:
    int MinGap() const { return logarithmic ? 1 : 0; }
    bool KeepRange();
};

// The bounds the general options give the four sliders: the options'
// fields, the time gate in steps.
struct SplitSliderBounds {
    SettingRange noiseGate;
    SettingRange whideGate;
    SettingRange minSec;
    SettingRange maxMin;

    // The bounds of an option set as read from the store, each held in the
    // 16-bit range of its field as the dialog's fields hold it.
    static SplitSliderBounds Of(const SplitOptionBounds& options);

    friend bool operator==(const SplitSliderBounds&, const SplitSliderBounds&) = default;
};

class SplitSliders {
public:
    // The sliders as the window is built, before any rule has run.
    SplitSliders();
    SplitSliders(const SliderState& noiseGate, const SliderState& whideGate,
                 const SliderState& minSec, const SliderState& maxMin);

    const SliderState& NoiseGate() const { return noiseGate_; }
    const SliderState& WhideGate() const { return whideGate_; }
    const SliderState& MinSec() const { return minSec_; }
    const SliderState& MaxMin() const { return maxMin_; }
    SplitPositions Positions() const;

    // The options' bounds, one at a time in this order: Noise Gate's lower,
    // Time Gate's lower, Min Track Length's lower then upper, Max Track
    // Length's upper then lower, Noise Gate's upper, Time Gate's upper. Each
    // step pulls a position into the range that holds after it, so an
    // intermediate range can move it too.
    void ApplyOptionRanges(const SplitSliderBounds& bounds);
    // The positions of a preset, in the order Noise Gate, Time Gate, Min
    // Track Length, Max Track Length, each held in its range.
    void SetPositions(const SplitPositions& positions);

    // The rule of Max Track Length, run whenever its position moves (and
    // once as the window starts). With S the minimum track length's position
    // and S_max its upper bound: a maximum at or below S div 60 minutes is
    // raised to S div 60 + 1 (its upper bound first lowered to S div 61 when
    // S div 60 reaches it); then, while the maximum is at most S_max × 60,
    // its lower bound becomes S_max div 60 + 1, or its upper bound + 10 when
    // that leaves no room. Every move the rule makes runs it again.
    void KeepMaxAboveMin();

    friend bool operator==(const SplitSliders&, const SplitSliders&) = default;

private:
    // Runs the rule again after a step of it moved the maximum.
    void MaxMinMoved(bool moved);

    SliderState noiseGate_;
    SliderState whideGate_;
    SliderState minSec_;
    SliderState maxMin_;
};

} // namespace kavoth::settings
