#pragma once
// The auto-split settings as the registry keeps them: the key paths, value
// names, design values and ranges of the main window's auto-split panel (the
// four sliders a preset keeps, the volume, the four switches, the named
// presets) and of the general options (the sliders' ranges, the recording
// format, the output folder and the named option sets), and how each group
// is read and written. Stored files rely on all of it: the value names (with
// their spellings: "WhideGate", "MaxMinPos"), their kinds, the order each
// group is written in, and the key paths with their mixed case.
//
// Every read takes the caller's current value as its default, so a missing
// or unreadable value changes nothing. UI thread only, like the registry.

#include <QString>
#include <QStringList>

namespace kavoth::settings {

// The bounds of a setting, both included.
struct SettingRange {
    int min = 0;
    int max = 0;

    constexpr bool contains(int value) const { return value >= min && value <= max; }
    constexpr int clamp(int value) const { return value < min ? min : (value > max ? max : value); }

    friend constexpr bool operator==(const SettingRange&, const SettingRange&) = default;
};

// A slider of the auto-split panel as the window is built: its range and
// its position before any settings are read.
struct SliderDesign {
    SettingRange range;
    int position = 0;
    bool logarithmic = false;
};

// The four slider positions a preset keeps.
struct SplitPositions {
    int noiseGate = 0;
    int whideGate = 0; // time-gate steps (buffers)
    int minSec = 0;    // seconds
    int maxMin = 0;    // minutes

    friend bool operator==(const SplitPositions&, const SplitPositions&) = default;
};

// The four switches of the auto-split panel. The setters follow the check
// boxes' rules, which run whenever a box's state changes, by a click or by
// code: Auto Track and Auto Start are never both on (the one set last wins),
// and Allow Mute is off while either is on.
struct SplitSwitches {
    bool allowMute = false;
    bool autoTrack = false;
    bool autoStart = false;
    bool allowMaxRec = false;

    void SetAutoTrack(bool on);
    void SetAutoStart(bool on);
    void SetAllowMaxRec(bool on);
    void SetAllowMute(bool on);
    // Allow Mute can be switched on only while neither auto mode is on.
    bool AllowMuteEnabled() const { return !autoStart && !autoTrack; }

    friend bool operator==(const SplitSwitches&, const SplitSwitches&) = default;

private:
    void AllowMuteRule();
};

// The switches and the volume, the values the main settings keep beside the
// positions.
struct SplitPanel {
    SplitSwitches switches;
    int volume = 0; // percent

    friend bool operator==(const SplitPanel&, const SplitPanel&) = default;
};

// The eight range bounds of one option set: 16-bit unsigned fields, the two
// time-gate bounds in milliseconds.
struct SplitOptionBounds {
    int minNoiseGate = 0;
    int maxNoiseGate = 0;
    int minTimeGate = 0; // ms
    int maxTimeGate = 0; // ms
    int minSec = 0;
    int maxSec = 0;
    int minMin = 0;
    int maxMin = 0;

    friend bool operator==(const SplitOptionBounds&, const SplitOptionBounds&) = default;
};

// One option set of the general options: the values stored together.
struct SplitOptionSet {
    SplitOptionBounds bounds;
    QString mode;       // "Mono" or "Stereo", as the dialog shows it
    QString bits;       // "16", "8" or "24"
    QString sampleRate; // "44,100" and the like
    QString directory;  // the output folder
    QString fileFormat; // "WAV" or "FLAC", the track files' format

    friend bool operator==(const SplitOptionSet&, const SplitOptionSet&) = default;
};

// The named values of an option set.
enum class OptionBound {
    MinNoiseGate,
    MinTimeGate,
    MinSec,
    MinMin,
    MaxNoiseGate,
    MaxTimeGate,
    MaxSec,
    MaxMin
};
enum class OptionText { Mode, Bits, SampleRate, Directory, FileFormat };

// Where an option set is read into and written from: the general options
// dialog's fields, or a plain SplitOptionSet. Any of these may throw; a read
// or write then ends at that value, keeping what it did before it.
class OptionSetFields {
public:
    virtual ~OptionSetFields() = default;
    virtual int Bound(OptionBound which) const = 0;
    virtual void SetBound(OptionBound which, int value) = 0;
    virtual QString Text(OptionText which) const = 0;
    virtual void SetText(OptionText which, const QString& text) = 0;
};

// The general options for the edges of a track: how long before the sound a
// waiting track begins, and how long before the maximum length the first
// pause cuts it.
struct TrackEdgeOptions {
    int preRollMs = 0;        // 0: the track begins with the sound
    int quietCutLeadSec = 60; // used while the quiet cut is switched on

    friend bool operator==(const TrackEdgeOptions&, const TrackEdgeOptions&) = default;
};

// The preset list of the main window: the names and the text of the box.
struct PresetList {
    QStringList names;
    QString text;

    friend bool operator==(const PresetList&, const PresetList&) = default;
};

class SplitSettingsStore {
public:
    SplitSettingsStore() = delete;

    // ---- Keys ----
    // The main window's settings, the current positions among them.
    static const QString kMainKey;
    // The general options' own key; each option set is a key below it.
    static const QString kOptionsKey;
    // The key of the preset `name` (a backslash in the name nests keys).
    static QString PresetKey(const QString& name);
    // The key of the option set `name` below an options key.
    static QString OptionSetKey(const QString& optionsKey, const QString& name);

    // ---- Design values and ranges ----
    static constexpr SliderDesign kNoiseGate{{20, 200}, 132, true};
    static constexpr SliderDesign kWhideGate{{2, 20}, 8};
    static constexpr SliderDesign kMinSec{{1, 180}, 132};
    static constexpr SliderDesign kMaxMin{{1, 74}, 74};
    static constexpr SliderDesign kVolume{{25, 400}, 100};
    // The volume that leaves the samples as recorded.
    static constexpr int kUnityVolume = 100;
    static SplitPositions DesignPositions();
    static SplitPanel DesignPanel();

    // A time-gate step is one buffer of the design format, 68800/2048 ms.
    static constexpr double kTimeGateStepMs = 68800.0 / 2048.0;
    // Conversions between steps and milliseconds, rounded half to even.
    static int TimeGateMs(int steps);
    static int TimeGateSteps(int ms);

    // The option fields are 16-bit unsigned.
    static constexpr SettingRange kOptionField{0, 65535};
    // The option fields as the dialog is designed, before the window hands
    // it the ranges of its sliders.
    static constexpr SplitOptionBounds kOptionFieldDesign{5, 200, 65, 670, 1, 180, 5, 74};
    // The recording format the dialog starts in (CD quality).
    static const QString kDesignMode;
    static const QString kDesignBits;
    static const QString kDesignSampleRate;
    // The track files' format: "WAV" (the default, and what a store written
    // before the choice existed reads as) or "FLAC".
    static const QString kDesignFileFormat;
    static const QString kFlacFileFormat;
    // The general options as the window creates them: the ranges of its
    // sliders (the time gate in milliseconds), the design range of the
    // maximum track length, CD quality, and `directory`.
    static SplitOptionSet StartingOptions(const QString& directory = QString());

    // ---- Presets and the current positions ----
    // "NoiseGate", "WhideGate", "MinSec", "MaxMinPos" as integers, in this
    // order, under `key` (the main key or a preset's key). Under the main key
    // "MinSec" has a second writer, the option set the main settings write
    // after the positions; so the stored value is the options' lower bound,
    // and only a selected preset brings the slider's own position back.
    static SplitPositions ReadPositions(const QString& key, const SplitPositions& current);
    static void WritePositions(const QString& key, const SplitPositions& positions);

    // "AutoTrackName" (the names, each line ended by CR LF; read back split
    // at CR, LF or CR LF, empty lines dropped) and "AutoTrackNameText".
    static PresetList ReadPresetList(const PresetList& current);
    static void WritePresetList(const PresetList& list);

    // ---- The switches and the volume ----
    // "AutoSplit" is an older name of Auto Track. It is written early and
    // read early; "AutoTrack", written and read later, decides.
    static bool ReadAutoSplit(bool current);
    static void WriteAutoSplit(bool autoTrack);
    // Read in the order "AutoTrack", "AutoStart", "Volume", "AllowMute",
    // "AllowMaxRec", each applied with the switch rules as the check boxes
    // apply it; written in the order "AutoTrack", "AllowMute",
    // "AllowMaxRec", "AutoStart", "Volume".
    static SplitPanel ReadPanel(const SplitPanel& current);
    static void WritePanel(const SplitPanel& panel);

    // "TrackCount": the tracks started so far.
    static int ReadTrackCount(int current);
    static void WriteTrackCount(int count);

    // ---- Option sets ----
    // The values under `key`. Read in the order "MinNoiseGate",
    // "MinTimeGate", "MinSec", "MaxSec", "MinMin", "MaxMin", "MaxNoiseGate",
    // "MaxTimeGate", "Mode", "Bits", "SampleRate", "Directory", "FileFormat";
    // written in the order "MinNoiseGate", "MinTimeGate", "MinSec", "MinMin",
    // "MaxNoiseGate", "MaxTimeGate", "MaxSec", "MaxMin" and the five texts.
    // The bounds are integers, the rest strings; the time gate is stored in
    // milliseconds, as the dialog shows it.
    static void ReadOptionSet(const QString& key, OptionSetFields& fields);
    static void WriteOptionSet(const QString& key, const OptionSetFields& fields);
    static void ReadOptionSet(const QString& key, SplitOptionSet& options);
    static void WriteOptionSet(const QString& key, const SplitOptionSet& options);

    // "AutoTrackNames": the option set names, each line ended by CR LF.
    // The dialog writes the list under its options key whenever it stores a
    // set, and the main settings keep a copy under the main key, written at
    // close. The copy can be older than the dialog's list (a set stored and
    // the dialog cancelled), so the list is read from `key` first and from
    // the main key only where `key` holds none (stores written before the
    // dialog read its own list).
    static QString ReadOptionSetNames(const QString& key, const QString& current);
    static void WriteOptionSetNames(const QString& key, const QString& names);

    // ---- The edges of a track ----
    // "PreRollMs" and "QuietCutSec", integers stored beside an option set
    // (under the same keys), read after it; a value out of range reads as
    // the nearest bound. Stores without them keep the defaults.
    static constexpr SettingRange kPreRollMs{0, 1000};
    static constexpr SettingRange kQuietCutLeadSec{5, 600};
    static constexpr TrackEdgeOptions kTrackEdgeDesign{};
    static TrackEdgeOptions ReadTrackEdges(const QString& key, const TrackEdgeOptions& current);
    static void WriteTrackEdges(const QString& key, const TrackEdgeOptions& edges);
    // "QuietCut" under the main key: the switch beside Allow Max, written
    // after the panel's switches and read after them.
    static bool ReadQuietCut(bool current);
    static void WriteQuietCut(bool on);

    // "DisableTimeCounters" under the main key: the menu's switch that keeps
    // the time and size counters still while a track records.
    static bool ReadDisableTimeCounters(bool current);
    static void WriteDisableTimeCounters(bool off);
};

} // namespace kavoth::settings
