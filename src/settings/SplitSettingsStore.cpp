/*
 * Loads and saves split settings as registry values: slider positions, preset names, panel
 * switches, volume, track count, option sets and the edges of a track. The read methods pass the
 * caller's current value to the RegRead functions as the fallback; writes go through WriteValue to
 * HKEY_CURRENT_USER. Panel switches are restored through the SplitSwitches setters, which turn one
 * auto mode off when the other goes on, so the order of those calls matters. Option sets move
 * through tables of value names against the OptionSetFields interface, and OptionSetValues puts a
 * plain SplitOptionSet behind it so that both forms share the same loops. Nothing is cached
 * between calls.
 */
#include "settings/SplitSettingsStore.h"

#include "settings/KVRegistry.h"

#include <QRegularExpression>

#include <cmath>

namespace kavoth::settings {

namespace {

const QString kPresetFolder = "\\AutoTrackName\\";

// Value names of the main key.
const QString kNoiseGateValue = "NoiseGate";
// The spelling is part of the stored format; changing the string would leave values already saved
// under it unread.
const QString kWhideGateValue = "WhideGate";
const QString kMinSecValue = "MinSec";
// Holds the slider position. The option sets have a bound stored as "MaxMin", so the two names
// must stay apart.
const QString kMaxMinPosValue = "MaxMinPos";
// Differs by one letter from the "AutoTrackNames" value of the option sets, and both can sit in
// the main key. The presets' folder key has this name too, which does not clash because keys and
// values are named separately.
const QString kPresetNamesValue = "AutoTrackName";
const QString kPresetTextValue = "AutoTrackNameText";
const QString kOptionSetNamesValue = "AutoTrackNames";
const QString kAutoSplitValue = "AutoSplit";
const QString kAutoTrackValue = "AutoTrack";
const QString kAutoStartValue = "AutoStart";
const QString kAllowMuteValue = "AllowMute";
const QString kAllowMaxRecValue = "AllowMaxRec";
const QString kVolumeValue = "Volume";
const QString kTrackCountValue = "TrackCount";

struct BoundName {
    OptionBound bound;
    const char* name;
};

// An option set is read in one order and written in another.
constexpr BoundName kBoundsReadOrder[] = {
    {OptionBound::MinNoiseGate, "MinNoiseGate"},
    {OptionBound::MinTimeGate, "MinTimeGate"},
    {OptionBound::MinSec, "MinSec"},
    {OptionBound::MaxSec, "MaxSec"},
    {OptionBound::MinMin, "MinMin"},
    {OptionBound::MaxMin, "MaxMin"},
    {OptionBound::MaxNoiseGate, "MaxNoiseGate"},
    {OptionBound::MaxTimeGate, "MaxTimeGate"},
};
// Must list the same bounds and names as the read table: a bound found only here would be saved
// but never loaded. This order puts the four minimums before the maximums.
constexpr BoundName kBoundsWriteOrder[] = {
    {OptionBound::MinNoiseGate, "MinNoiseGate"},
    {OptionBound::MinTimeGate, "MinTimeGate"},
    {OptionBound::MinSec, "MinSec"},
    {OptionBound::MinMin, "MinMin"},
    {OptionBound::MaxNoiseGate, "MaxNoiseGate"},
    {OptionBound::MaxTimeGate, "MaxTimeGate"},
    {OptionBound::MaxSec, "MaxSec"},
    {OptionBound::MaxMin, "MaxMin"},
};

struct TextName {
    OptionText text;
    const char* name;
};

// One table serves both directions, so a text added here is read and written alike.
constexpr TextName kTexts[] = {
    {OptionText::Mode, "Mode"},
    {OptionText::Bits, "Bits"},
    {OptionText::SampleRate, "SampleRate"},
    {OptionText::Directory, "Directory"},
    {OptionText::FileFormat, "FileFormat"},
};

// The implicit RegValue constructors let callers pass an int, a bool or a QString directly, and
// the argument's type picks the constructor. Passing a bool where an int was stored before would
// therefore change the kind of the value.
void WriteValue(const QString& key, const QString& name, const RegValue& value) {
    RegWriteValue(HKEY_CURRENT_USER, key, name, value);
}

// A plain option set seen as the dialog's fields.
class OptionSetValues final : public OptionSetFields {
public:
    // Keeps a reference, not a copy: setters change the caller's set at once, and that set must
    // outlive this object.
    explicit OptionSetValues(SplitOptionSet& options) : options_(options) {}

    int Bound(OptionBound which) const override { return Ref(which); }
    void SetBound(OptionBound which, int value) override { Ref(which) = value; }
    QString Text(OptionText which) const override { return Ref(which); }
    void SetText(OptionText which, const QString& text) override { Ref(which) = text; }

private:
    // Const yet returning a writable reference, which works because options_ is itself a
    // reference; Bound and SetBound can so share one mapping. MaxMin leaves the switch and is
    // returned after it, so every path returns something without a default label. A new bound
    // needs its own case, or it would land on maxMin.
    int& Ref(OptionBound which) const {
        SplitOptionBounds& b = options_.bounds;
        switch (which) {
        case OptionBound::MinNoiseGate:
            return b.minNoiseGate;
        case OptionBound::MinTimeGate:
            return b.minTimeGate;
        case OptionBound::MinSec:
            return b.minSec;
        case OptionBound::MinMin:
            return b.minMin;
        case OptionBound::MaxNoiseGate:
            return b.maxNoiseGate;
        case OptionBound::MaxTimeGate:
            return b.maxTimeGate;
        case OptionBound::MaxSec:
            return b.maxSec;
        case OptionBound::MaxMin:
            break;
        }
        return b.maxMin;
    }
    // Same pattern as for the bounds, with directory as the field returned after the switch.
    QString& Ref(OptionText which) const {
        switch (which) {
        case OptionText::Mode:
            return options_.mode;
        case OptionText::Bits:
            return options_.bits;
        case OptionText::SampleRate:
            return options_.sampleRate;
        case OptionText::FileFormat:
            return options_.fileFormat;
        case OptionText::Directory:
            break;
        }
        return options_.directory;
    }

    SplitOptionSet& options_;
};

} // namespace

// ---- Switch rules -----------------------------------------------------------

void SplitSwitches::SetAutoTrack(bool on) {
    if (on == autoTrack) {
        return;
    }
    autoTrack = on;
    if (autoStart) {
        autoStart = !autoTrack;
    }
    AllowMuteRule();
}

// Mirror image of SetAutoTrack: the mode switched on last wins.
void SplitSwitches::SetAutoStart(bool on) {
    if (on == autoStart) {
        return;
    }
    autoStart = on;
    if (autoTrack) {
        autoTrack = !autoStart;
    }
    AllowMuteRule();
}

void SplitSwitches::SetAllowMaxRec(bool on) {
    if (on == allowMaxRec) {
        return;
    }
    // The box shares Auto Start's click rule.
    allowMaxRec = on;
    // This changes autoTrack only if autoStart is on as well, a pair that the two auto setters do
    // not create from a state with at most one on.
    if (autoTrack) {
        autoTrack = !autoStart;
    }
    AllowMuteRule();
}

void SplitSwitches::SetAllowMute(bool on) {
    if (on == allowMute) {
        return;
    }
    allowMute = on;
    AllowMuteRule();
}

// Runs after each change of a switch because the change may disable the box. It can only clear
// allowMute, never set it, so a tick lost this way does not return when the box is enabled again.
void SplitSwitches::AllowMuteRule() {
    // A disabled box is unchecked.
    allowMute = allowMute && AllowMuteEnabled();
}

// ---- Keys and design values -------------------------------------------------

const QString SplitSettingsStore::kMainKey = "Software\\Kavoth";
// Lies below kMainKey although "SOFTWARE" is spelled differently there: RegStore folds the case of
// key names before it compares them.
const QString SplitSettingsStore::kOptionsKey = "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Options";
const QString SplitSettingsStore::kDesignMode = "Stereo";
const QString SplitSettingsStore::kDesignBits = "16";
// Kept as text, comma included; nothing here turns it into a number.
const QString SplitSettingsStore::kDesignSampleRate = "44,100";
const QString SplitSettingsStore::kDesignFileFormat = "WAV";
const QString SplitSettingsStore::kFlacFileFormat = "FLAC";

// The name is appended as it is, so it must not hold a backslash, which would start a further key
// level.
QString SplitSettingsStore::PresetKey(const QString& name) {
    return kMainKey + kPresetFolder + name;
}

QString SplitSettingsStore::OptionSetKey(const QString& optionsKey, const QString& name) {
    return optionsKey + "\\" + name;
}

SplitPositions SplitSettingsStore::DesignPositions() {
    // Filled by position, so the order here must follow the field order of SplitPositions.
    return {kNoiseGate.position, kWhideGate.position, kMinSec.position, kMaxMin.position};
}

SplitPanel SplitSettingsStore::DesignPanel() {
    return {SplitSwitches{}, kVolume.position};
}

// Rounds to the nearest millisecond, where a bare cast would cut the fraction off. In the default
// rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int SplitSettingsStore::TimeGateMs(int steps) {
    return static_cast<int>(std::nearbyint(steps * kTimeGateStepMs));
}

// Undoes TimeGateMs: with a step longer than 1 ms, the half millisecond lost at most in rounding
// is less than half a step, so the same step count comes back.
int SplitSettingsStore::TimeGateSteps(int ms) {
    return static_cast<int>(std::nearbyint(ms / kTimeGateStepMs));
}

SplitOptionSet SplitSettingsStore::StartingOptions(const QString& directory) {
    SplitOptionSet options;
    // Also filled by position, in min and max pairs. The time gate range is in slider steps and is
    // converted, since the option set holds milliseconds; the minute bounds come from the field
    // design, not from a slider range.
    options.bounds = {kNoiseGate.range.min,
                      kNoiseGate.range.max,
                      TimeGateMs(kWhideGate.range.min),
                      TimeGateMs(kWhideGate.range.max),
                      kMinSec.range.min,
                      kMinSec.range.max,
                      kOptionFieldDesign.minMin,
                      kOptionFieldDesign.maxMin};
    options.mode = kDesignMode;
    options.bits = kDesignBits;
    options.sampleRate = kDesignSampleRate;
    options.directory = directory;
    options.fileFormat = kDesignFileFormat;
    return options;
}

// ---- Presets and positions ----------------------------------------------------

SplitPositions SplitSettingsStore::ReadPositions(const QString& key,
                                                 const SplitPositions& current) {
    SplitPositions read;
    read.noiseGate = RegReadInt(key, kNoiseGateValue, current.noiseGate);
    read.whideGate = RegReadInt(key, kWhideGateValue, current.whideGate);
    read.minSec = RegReadInt(key, kMinSecValue, current.minSec);
    read.maxMin = RegReadInt(key, kMaxMinPosValue, current.maxMin);
    return read;
}

void SplitSettingsStore::WritePositions(const QString& key, const SplitPositions& positions) {
    WriteValue(key, kNoiseGateValue, positions.noiseGate);
    WriteValue(key, kWhideGateValue, positions.whideGate);
    WriteValue(key, kMinSecValue, positions.minSec);
    WriteValue(key, kMaxMinPosValue, positions.maxMin);
}

PresetList SplitSettingsStore::ReadPresetList(const PresetList& current) {
    // The fallback is joined the way WritePresetList stores names, so stored and current lists go
    // through the same split below.
    QString joined;
    for (const QString& name : current.names) {
        joined += name + "\r\n";
    }
    PresetList read;
    read.names =
        RegReadString(kMainKey, kPresetNamesValue, joined).split(QRegularExpression("\r\n|\r|\n"));
    // The separator after the last name leaves an empty piece: "A\r\nB\r\n" splits into "A", "B"
    // and "", and the last is dropped here. An empty stored string likewise becomes an empty list.
    read.names.removeAll(QString());
    read.text = RegReadString(kMainKey, kPresetTextValue, current.text);
    return read;
}

// Each name ends in CR LF, the last one included. A name must not contain a line break, or it
// would read back as two names.
void SplitSettingsStore::WritePresetList(const PresetList& list) {
    QString joined;
    for (const QString& name : list.names) {
        joined += name + "\r\n";
    }
    WriteValue(kMainKey, kPresetNamesValue, joined);
    WriteValue(kMainKey, kPresetTextValue, list.text);
}

// ---- Switches and volume ------------------------------------------------------

bool SplitSettingsStore::ReadAutoSplit(bool current) {
    return RegReadBool(kMainKey, kAutoSplitValue, current);
}

// Stores "AutoSplit" despite the parameter's name; the panel's "AutoTrack" is a separate value
// written by WritePanel.
void SplitSettingsStore::WriteAutoSplit(bool autoTrack) {
    WriteValue(kMainKey, kAutoSplitValue, autoTrack);
}

SplitPanel SplitSettingsStore::ReadPanel(const SplitPanel& current) {
    SplitPanel read = current;
    SplitSwitches& s = read.switches;
    // Going through the setters applies the switch rules to stored values too. If both modes are
    // stored as on and current has at most one on, SetAutoStart runs last and autoStart wins. Its
    // fallback is s.autoStart as SetAutoTrack left it, not as current had it.
    s.SetAutoTrack(RegReadBool(kMainKey, kAutoTrackValue, s.autoTrack));
    s.SetAutoStart(RegReadBool(kMainKey, kAutoStartValue, s.autoStart));
    read.volume = RegReadInt(kMainKey, kVolumeValue, read.volume);
    // Read after the auto modes, so a box they disabled reads as unchecked.
    s.SetAllowMute(RegReadBool(kMainKey, kAllowMuteValue, s.allowMute));
    s.SetAllowMaxRec(RegReadBool(kMainKey, kAllowMaxRecValue, s.allowMaxRec));
    return read;
}

void SplitSettingsStore::WritePanel(const SplitPanel& panel) {
    WriteValue(kMainKey, kAutoTrackValue, panel.switches.autoTrack);
    WriteValue(kMainKey, kAllowMuteValue, panel.switches.allowMute);
    WriteValue(kMainKey, kAllowMaxRecValue, panel.switches.allowMaxRec);
    WriteValue(kMainKey, kAutoStartValue, panel.switches.autoStart);
    WriteValue(kMainKey, kVolumeValue, panel.volume);
}

int SplitSettingsStore::ReadTrackCount(int current) {
    return RegReadInt(kMainKey, kTrackCountValue, current);
}

void SplitSettingsStore::WriteTrackCount(int count) {
    WriteValue(kMainKey, kTrackCountValue, count);
}

// ---- Option sets --------------------------------------------------------------

void SplitSettingsStore::ReadOptionSet(const QString& key, OptionSetFields& fields) {
    // The fields must hold usable values before the call, as each is the fallback for its own
    // stored value. SetBound is called even when the value does not change.
    for (const BoundName& b : kBoundsReadOrder) {
        fields.SetBound(b.bound, RegReadInt(key, b.name, fields.Bound(b.bound)));
    }
    for (const TextName& t : kTexts) {
        fields.SetText(t.text, RegReadString(key, t.name, fields.Text(t.text)));
    }
}

void SplitSettingsStore::WriteOptionSet(const QString& key, const OptionSetFields& fields) {
    for (const BoundName& b : kBoundsWriteOrder) {
        WriteValue(key, b.name, fields.Bound(b.bound));
    }
    for (const TextName& t : kTexts) {
        WriteValue(key, t.name, fields.Text(t.text));
    }
}

void SplitSettingsStore::ReadOptionSet(const QString& key, SplitOptionSet& options) {
    OptionSetValues fields(options);
    ReadOptionSet(key, fields);
}

void SplitSettingsStore::WriteOptionSet(const QString& key, const SplitOptionSet& options) {
    // Writing only reads the values.
    SplitOptionSet copy = options;
    // OptionSetValues needs a non-const set to refer to, hence the copy; the const object then
    // offers only the getters.
    const OptionSetValues fields(copy);
    WriteOptionSet(key, fields);
}

QString SplitSettingsStore::ReadOptionSetNames(const QString& key, const QString& current) {
    // A key without its own list falls back to the main key's, and then to current. For the main
    // key itself that extra read would only repeat the final one. The comparison ignores case, as
    // key lookup does.
    const QString fallback = key.compare(kMainKey, Qt::CaseInsensitive) == 0
                                 ? current
                                 : RegReadString(kMainKey, kOptionSetNamesValue, current);
    return RegReadString(key, kOptionSetNamesValue, fallback);
}

// Writes to the given key alone; from then on its own list takes the place of the main key's when
// read.
void SplitSettingsStore::WriteOptionSetNames(const QString& key, const QString& names) {
    WriteValue(key, kOptionSetNamesValue, names);
}

// ---- The edges of a track ----------------------------------------------------

namespace {
const QString kPreRollMsValue = "PreRollMs";
// The lead in seconds, stored under the caller's key, whereas "QuietCut" is the on/off flag in the
// main key.
const QString kQuietCutSecValue = "QuietCutSec";
const QString kQuietCutValue = "QuietCut";
const QString kDisableTimeCountersValue = "DisableTimeCounters";
} // namespace

TrackEdgeOptions SplitSettingsStore::ReadTrackEdges(const QString& key,
                                                    const TrackEdgeOptions& current) {
    TrackEdgeOptions read;
    // Clamping comes after the read, so the fallback from current is clamped as well as a stored
    // number.
    read.preRollMs = kPreRollMs.clamp(RegReadInt(key, kPreRollMsValue, current.preRollMs));
    read.quietCutLeadSec =
        kQuietCutLeadSec.clamp(RegReadInt(key, kQuietCutSecValue, current.quietCutLeadSec));
    return read;
}

// Stores the numbers as given; limits are applied by ReadTrackEdges.
void SplitSettingsStore::WriteTrackEdges(const QString& key, const TrackEdgeOptions& edges) {
    WriteValue(key, kPreRollMsValue, edges.preRollMs);
    WriteValue(key, kQuietCutSecValue, edges.quietCutLeadSec);
}

bool SplitSettingsStore::ReadQuietCut(bool current) {
    return RegReadBool(kMainKey, kQuietCutValue, current);
}

void SplitSettingsStore::WriteQuietCut(bool on) {
    WriteValue(kMainKey, kQuietCutValue, on);
}

bool SplitSettingsStore::ReadDisableTimeCounters(bool current) {
    return RegReadBool(kMainKey, kDisableTimeCountersValue, current);
}

// The flag is negative: true means the time counters are disabled.
void SplitSettingsStore::WriteDisableTimeCounters(bool off) {
    WriteValue(kMainKey, kDisableTimeCountersValue, off);
}

} // namespace kavoth::settings
