// The window and the file splitter split alike: for the same settings store,
// what the window hands the engine at each buffer after its start-up is what
// the splitter runs with, and the window's slider ranges are the ranges the
// splitter's options accept. Each row also pins the values both reach.

#include "settings/StoredSplitSettings.h"
#include "MainWindowFixture.h"
#include "SplitOptions.h"
#include "controls/TBitmapSlider.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"

#include <QString>

#include <ostream>
#include <string>
#include <vector>

using kavoth::engine::SplitSettings;
using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;
using kavoth::settings::SettingRange;
using kavoth::settings::SplitRanges;
using kavoth::settings::StoredSplitSettings;

namespace {

const QString kMain = "Software\\Kavoth";
const QString kOptions = "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Options";
const QString kPresetLP = "Software\\Kavoth\\AutoTrackName\\LP";

struct StoredValue {
    QString key;
    QString name;
    RegValue value;
};

struct Row {
    const char* name;
    std::vector<StoredValue> store;
    std::string settings; // as Describe writes them
    std::string ranges;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::string OnOff(bool on) {
    return on ? "on" : "off";
}

std::string Describe(const SplitSettings& s) {
    return "noise " + std::to_string(s.noiseGate) + ", time " + std::to_string(s.timeGate) +
           ", min " + std::to_string(s.minSec) + " s, max " + std::to_string(s.maxMin) +
           " min, volume " + std::to_string(s.volume) + " %; auto start " + OnOff(s.autoStart) +
           ", auto track " + OnOff(s.autoTrack) + ", allow mute " + OnOff(s.allowMute) +
           (s.allowMuteEnabled ? "" : " (disabled)") + ", allow max " + OnOff(s.allowMaxRec) +
           ", quiet cut " + OnOff(s.quietCut) + " (" + std::to_string(s.quietCutLeadSec) +
           " s), counters " + OnOff(!s.disableTimeCounters);
}

std::string Describe(SettingRange r) {
    return std::to_string(r.min) + "-" + std::to_string(r.max);
}

std::string Describe(const SplitRanges& r) {
    return "noise " + Describe(r.noiseGate) + ", time " + Describe(r.timeGate) + ", min " +
           Describe(r.minSec) + ", max " + Describe(r.maxMin) + ", volume " + Describe(r.volume);
}

SettingRange RangeOf(const TBitmapSlider* slider) {
    return {slider->MinValue(), slider->MaxValue()};
}

class StoredSplitSettingsTest : public MainWindowTest, public ::testing::WithParamInterface<Row> {
protected:
    // The window as it starts on the row's store.
    void StartOnTheStore() {
        window.reset();
        for (const StoredValue& v : GetParam().store) {
            RegWriteValue(HKEY_CURRENT_USER, v.key, v.name, v.value);
        }
        window = std::make_unique<TFormAudioRecorderMain>(*soundSystem, platform);
    }
    SplitRanges WindowRanges() const {
        SplitRanges r;
        r.noiseGate = RangeOf(Control<TBitmapSlider>(window, "NoiseGate"));
        r.timeGate = RangeOf(Control<TBitmapSlider>(window, "WhideGate"));
        r.minSec = RangeOf(Control<TBitmapSlider>(window, "MinSec"));
        r.maxMin = RangeOf(Control<TBitmapSlider>(window, "MaxMin"));
        r.volume = RangeOf(Control<TBitmapSlider>(window, "Volume"));
        return r;
    }
};

TEST_P(StoredSplitSettingsTest, TheWindowAndTheSplitterStartFromTheSameSettings) {
    StartOnTheStore();
    const StoredSplitSettings stored = StoredSplitSettings::Load();
    const kavoth::split::ParseResult parsed =
        kavoth::split::SplitOptions::Parse({"in.wav"}, stored);
    ASSERT_EQ(parsed.status, kavoth::split::ParseStatus::Run) << parsed.error.toStdString();

    const std::string window = Describe(this->window->CurrentSplitSettings());
    EXPECT_EQ(window, Describe(parsed.config.split));
    EXPECT_EQ(window, GetParam().settings);
    EXPECT_EQ(Describe(WindowRanges()), Describe(stored.ranges));
    EXPECT_EQ(Describe(stored.ranges), GetParam().ranges);
}

const std::string kDesignRanges = "noise 20-200, time 2-20, min 1-180, max 5-74, volume 25-400";

INSTANTIATE_TEST_SUITE_P(
    Stores, StoredSplitSettingsTest,
    ::testing::Values(
        Row{"NothingStored",
            {},
            "noise 132, time 8, min 132 s, max 74 min, volume 100 %; auto start off, auto track "
            "off, allow mute off, allow max off, quiet cut off (60 s), counters on",
            kDesignRanges},
        // The options' lower bound of 10 ms rounds to 0 steps: the slider can
        // then stand at 0, and a gate summed over no buffers hears no sound.
        Row{"ATimeGateOfNoStepsStaysNone",
            {{kMain, "MinTimeGate", 10}, {kMain, "WhideGate", 0}},
            "noise 132, time 0, min 132 s, max 74 min, volume 100 %; auto start off, auto track "
            "off, allow mute off, allow max off, quiet cut off (60 s), counters on",
            "noise 20-200, time 0-20, min 1-180, max 5-74, volume 25-400"},
        // A maximum of 3 minutes under a preset's minimum of 300 s is raised
        // past 5 minutes, and moving it at all lifts the lower bound to the
        // options' longest minimum (600 s) plus a minute; the options' lower
        // bound returns with the ranges applied last.
        Row{"APresetsMaximumIsRaisedAboveItsMinimum",
            {{kMain, "MinMin", 1},
             {kMain, "MaxSec", 600},
             {kMain, "AutoTrackNameText", "LP"},
             {kPresetLP, "MinSec", 300},
             {kPresetLP, "MaxMinPos", 3}},
            "noise 132, time 8, min 300 s, max 11 min, volume 100 %; auto start off, auto track "
            "off, allow mute off, allow max off, quiet cut off (60 s), counters on",
            "noise 20-200, time 2-20, min 1-600, max 1-74, volume 25-400"},
        // A preset's minimum of 100 minutes over a maximum of 50, at the
        // maximum's upper bound of 100: the rule lowers the bound to
        // 6000 div 61 = 98, and the move lifts the lower bound to
        // 6000 div 60 + 1 = 101 and, with no room left, the upper one ten
        // above it. The options' upper bound applied last pulls the maximum
        // down to 101, and the rule lifts it again.
        Row{"APresetsMaximumAtItsUpperBound",
            {{kMain, "MinMin", 1},
             {kMain, "MaxMin", 100},
             {kMain, "MaxSec", 6000},
             {kMain, "AutoTrackNameText", "LP"},
             {kPresetLP, "MinSec", 6000},
             {kPresetLP, "MaxMinPos", 50}},
            "noise 132, time 8, min 6000 s, max 111 min, volume 100 %; auto start off, auto "
            "track off, allow mute off, allow max off, quiet cut off (60 s), counters on",
            "noise 20-200, time 2-20, min 1-6000, max 1-111, volume 25-400"},
        // The logarithmic noise gate keeps one step above its lower bound,
        // and the time gate's upper bound is what the options' 16-bit field
        // holds (65535 ms), not what was stored.
        Row{"PositionsStayInsideTheSlidersRanges",
            {{kMain, "MinNoiseGate", 100},
             {kMain, "MaxNoiseGate", 100},
             {kMain, "NoiseGate", 180},
             {kMain, "MaxTimeGate", 100000},
             {kMain, "WhideGate", 5000},
             {kMain, "MaxSec", 60},
             {kMain, "Volume", 500}},
            "noise 101, time 1951, min 60 s, max 74 min, volume 400 %; auto start off, auto "
            "track off, allow mute off, allow max off, quiet cut off (60 s), counters on",
            "noise 100-101, time 2-1951, min 1-60, max 5-74, volume 25-400"},
        // The older Auto Split value switches Auto Track on, which disables
        // Allow Mute; the quiet cut's lead and the counter switch follow.
        Row{"SwitchesWithTheirRules",
            {{kMain, "AutoSplit", true},
             {kMain, "AllowMute", true},
             {kMain, "AllowMaxRec", true},
             {kMain, "QuietCut", true},
             {kOptions, "QuietCutSec", 45},
             {kMain, "DisableTimeCounters", true}},
            "noise 132, time 8, min 132 s, max 74 min, volume 100 %; auto start off, auto track "
            "on, allow mute off (disabled), allow max on, quiet cut on (45 s), counters off",
            kDesignRanges}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
