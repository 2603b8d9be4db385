// The auto-split settings in their stored form: names, kinds, the order each
// group is written and read in, the rules between the switches, and the time
// gate's steps.

#include "settings/SplitSettingsStore.h"
#include "SettingsDirs.h"
#include "settings/KVRegistry.h"

#include <stdexcept>
#include <vector>

using namespace kavoth::settings;
using Store = SplitSettingsStore;

namespace {

// Checks the store both through its own read functions and through the text of the user file. The
// file view is needed because value order and stored form are part of what is tested, and a round
// trip through the store alone would not show either. The base class gives each test empty
// folders, so nothing carries over from one test to the next.
class SplitSettingsStoreTest : public SettingsDirs {
protected:
    // The names of the values under `section` in the order the file holds
    // them, with their stored form ("dword:...", "\"text\"").
    QStringList StoredLines(const QString& section) const {
        const QString text = QString::fromUtf8(readFile(userFile()));
        // The closing bracket and line end are part of the search text, so a key below the
        // section, such as Options\LP, is not taken for the section itself.
        const qsizetype start = text.indexOf("[HKEY_CURRENT_USER\\" + section + "]\n");
        EXPECT_GE(start, 0) << section.toStdString();
        QStringList lines;
        // The first line is the section's own header, so it is skipped.
        for (const QString& line : text.mid(start).split('\n').mid(1)) {
            // A section ends at a blank line or at the next header, whichever comes first.
            if (line.isEmpty() || line.startsWith('[')) {
                break;
            }
            lines << line;
        }
        return lines;
    }
    static QStringList Names(const QStringList& lines) {
        QStringList names;
        for (const QString& line : lines) {
            // Takes the text between the first two quotes: "Mode"="mode" gives Mode. This holds
            // for names without a quote in them, which is all these tests use.
            names << line.section('"', 1, 1);
        }
        return names;
    }
};

// Records what a read or write does to the fields, in order, and can fail at
// one of them as a dialog field that is not a number does.
class RecordingFields final : public OptionSetFields {
public:
    // Mutable because the getters are const but must be recorded too.
    mutable QStringList calls;
    QString failAt;

    int Bound(OptionBound which) const override {
        Note("get", Name(which));
        // Each bound gets a different number, from 10 for MinNoiseGate to 17 for MaxMin, so a
        // value that lands under the wrong name shows.
        return 10 + static_cast<int>(which);
    }
    void SetBound(OptionBound which, int value) override {
        Note("set", Name(which));
        // Note has just added the entry this extends. If Note throws, the line is not reached and
        // no half entry is left.
        calls.last() += "=" + QString::number(value);
    }
    QString Text(OptionText which) const override {
        Note("get", Name(which));
        return Name(which).toLower();
    }
    void SetText(OptionText which, const QString& text) override {
        Note("set", Name(which));
        calls.last() += "=" + text;
    }

private:
    static QString Name(OptionBound which) {
        // Indexed by the enumerator's number, so the names must stay in the order of OptionBound.
        static const char* names[] = {"MinNoiseGate", "MinTimeGate", "MinSec", "MinMin",
                                      "MaxNoiseGate", "MaxTimeGate", "MaxSec", "MaxMin"};
        return names[static_cast<int>(which)];
    }
    static QString Name(OptionText which) {
        // The same holds here for the order of OptionText.
        static const char* names[] = {"Mode", "Bits", "SampleRate", "Directory", "FileFormat"};
        return names[static_cast<int>(which)];
    }
    void Note(const char* what, const QString& name) const {
        // The check comes before the recording, so calls holds only the accesses that succeeded.
        if (name == failAt) {
            throw std::runtime_error("not a number");
        }
        calls << QString(what) + " " + name;
    }
};

// Steps survive the trip to milliseconds and back, for example 20 to 672 to 20. Milliseconds need
// not: 65 becomes 2 steps, which read as 67.
TEST(SplitSettingsStoreSteps, TimeGateStepsAndMillisecondsRoundHalfToEven) {
    const struct {
        int steps, ms;
    } toMs[] = {{2, 67}, {8, 269}, {10, 336}, {20, 672}, {16, 538}, {48, 1612}, {0, 0}};
    // A step is a little shorter than 33.6 ms: 48 steps must give 1612, while 48 times 33.6 is
    // 1612.8 and would round to 1613.
    for (const auto& c : toMs) {
        EXPECT_EQ(Store::TimeGateMs(c.steps), c.ms) << c.steps;
    }
    const struct {
        int ms, steps;
    } toSteps[] = {{65, 2}, {670, 20}, {67, 2},   {672, 20}, {16, 0},      {17, 1},
                   {50, 1}, {51, 2},   {336, 10}, {0, 0},    {65535, 1951}};
    // The pairs 16 and 17, and 50 and 51, lie on either side of a half step, where the result
    // changes from 0 to 1 and from 1 to 2.
    for (const auto& c : toSteps) {
        EXPECT_EQ(Store::TimeGateSteps(c.ms), c.steps) << c.ms;
    }
    // The dialog's design range reads as the time gate slider's range.
    EXPECT_EQ(Store::TimeGateSteps(Store::kOptionFieldDesign.minTimeGate),
              Store::kWhideGate.range.min);
    EXPECT_EQ(Store::TimeGateSteps(Store::kOptionFieldDesign.maxTimeGate),
              Store::kWhideGate.range.max);
}

TEST(SplitSettingsStoreKeys, PresetsAndOptionSetsAreKeysBelowTheirParents) {
    EXPECT_EQ(Store::PresetKey("Radio"), "Software\\Kavoth\\AutoTrackName\\Radio");
    // A backslash in a preset name is not escaped, so this preset is stored as the key Side B
    // below the key Live.
    EXPECT_EQ(Store::PresetKey("Live\\Side B"), "Software\\Kavoth\\AutoTrackName\\Live\\Side B");
    EXPECT_EQ(Store::OptionSetKey(Store::kOptionsKey, "LP"),
              "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Options\\LP");
}

TEST(SplitSettingsSwitches, AutoStartAndAutoTrackExcludeEachOtherAndMuteNeedsBothOff) {
    using Set = void (SplitSwitches::*)(bool);
    // The four flags stand in the order Allow Mute, Auto Track, Auto Start, Allow Max. Each case
    // calls one setter through a member pointer and compares all four flags, so a side effect on
    // another switch shows as well.
    const struct {
        const char* what;
        SplitSwitches before;
        Set set;
        bool on;
        SplitSwitches after;
    } cases[] = {
        {"Auto Start over Auto Track",
         {false, true, false, false},
         &SplitSwitches::SetAutoStart,
         true,
         {false, false, true, false}},
        {"Auto Track over Auto Start",
         {false, false, true, false},
         &SplitSwitches::SetAutoTrack,
         true,
         {false, true, false, false}},
        {"Auto Track unchecks Allow Mute",
         {true, false, false, false},
         &SplitSwitches::SetAutoTrack,
         true,
         {false, true, false, false}},
        {"Auto Start unchecks Allow Mute",
         {true, false, false, true},
         &SplitSwitches::SetAutoStart,
         true,
         {false, false, true, true}},
        {"Allow Mute stays off while disabled",
         {false, false, true, false},
         &SplitSwitches::SetAllowMute,
         true,
         {false, false, true, false}},
        {"Allow Mute while both are off",
         {false, false, false, false},
         &SplitSwitches::SetAllowMute,
         true,
         {true, false, false, false}},
        {"Allow Max leaves Auto Track on",
         {false, true, false, false},
         &SplitSwitches::SetAllowMaxRec,
         true,
         {false, true, false, true}},
        {"Auto Track off leaves Allow Mute off",
         {false, true, false, false},
         &SplitSwitches::SetAutoTrack,
         false,
         {false, false, false, false}},
        {"Auto Start off keeps Auto Track off",
         {false, false, true, false},
         &SplitSwitches::SetAutoStart,
         false,
         {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SplitSwitches s = c.before;
        (s.*c.set)(c.on);
        EXPECT_EQ(s, c.after) << c.what;
        // These two rules must hold after every change, whatever the case expects: the auto modes
        // are never both on, and Allow Mute is enabled exactly when both are off.
        EXPECT_FALSE(s.autoStart && s.autoTrack) << c.what;
        EXPECT_EQ(s.AllowMuteEnabled(), !s.autoStart && !s.autoTrack) << c.what;
    }
}

// Each read takes the current value as its fallback and must hand it back when nothing is stored.
// The values differ from the design settings where they can, so a read that returned the design
// instead would fail.
TEST_F(SplitSettingsStoreTest, AnEmptyStoreLeavesEveryTargetAsItIs) {
    const SplitPositions positions{33, 4, 55, 66};
    EXPECT_EQ(Store::ReadPositions(Store::kMainKey, positions), positions);
    EXPECT_EQ(Store::ReadPositions(Store::PresetKey("never"), positions), positions);
    const SplitPanel panel{{false, true, false, true}, 250};
    EXPECT_EQ(Store::ReadPanel(panel), panel);
    const PresetList presets{{"A", "b"}, "b"};
    EXPECT_EQ(Store::ReadPresetList(presets), presets);
    EXPECT_TRUE(Store::ReadAutoSplit(true));
    EXPECT_EQ(Store::ReadTrackCount(17), 17);
    EXPECT_EQ(Store::ReadOptionSetNames(Store::kOptionsKey, "LP\r\n"), "LP\r\n");
    SplitOptionSet options = Store::StartingOptions("/music");
    // This read changes its argument in place instead of returning a result, so the check is that
    // nothing in it moved.
    Store::ReadOptionSet(Store::kOptionsKey, options);
    EXPECT_EQ(options, Store::StartingOptions("/music"));

    // What a first start holds: the sliders' design and CD quality.
    EXPECT_EQ(Store::DesignPositions(), (SplitPositions{132, 8, 132, 74}));
    // The design panel has all four switches off and the volume at 100.
    EXPECT_EQ(Store::DesignPanel(), (SplitPanel{{}, 100}));
    EXPECT_EQ(options.bounds, (SplitOptionBounds{20, 200, 67, 672, 1, 180, 5, 74}));
    EXPECT_EQ(options.mode, "Stereo");
    EXPECT_EQ(options.bits, "16");
    EXPECT_EQ(options.sampleRate, "44,100");
}

TEST_F(SplitSettingsStoreTest, MainKeyValuesRoundTripInTheirStoredNamesKindsAndOrder) {
    // The split values in the order the main settings write them.
    Store::WritePositions(Store::kMainKey, {60, 7, 40, 30});
    Store::WriteAutoSplit(true);
    // Presets go under AutoTrackName and the option set names below under AutoTrackNames. The two
    // value names differ by one letter and must not be mixed up.
    Store::WritePresetList({{"LP side", "Radio"}, "Radio"});
    Store::WriteOptionSetNames(Store::kMainKey, "Tape\r\nVinyl\r\n");
    Store::WriteTrackCount(42);
    Store::WritePanel({{false, true, false, true}, 250});

    // The numbers are hexadecimal: 3c is 60, 28 is 40, 1e is 30, 2a is 42 and fa is 250. Both
    // lists end every entry with a carriage return and line feed, the last one included. The
    // switches are stored in a different order from the fields of SplitSwitches, so initialiser
    // positions do not match file positions.
    EXPECT_EQ(StoredLines(Store::kMainKey),
              QStringList({"\"NoiseGate\"=dword:0000003c", "\"WhideGate\"=dword:00000007",
                           "\"MinSec\"=dword:00000028", "\"MaxMinPos\"=dword:0000001e",
                           "\"AutoSplit\"=dword:00000001",
                           "\"AutoTrackName\"=\"LP side\\r\\nRadio\\r\\n\"",
                           "\"AutoTrackNameText\"=\"Radio\"",
                           "\"AutoTrackNames\"=\"Tape\\r\\nVinyl\\r\\n\"",
                           "\"TrackCount\"=dword:0000002a", "\"AutoTrack\"=dword:00000001",
                           "\"AllowMute\"=dword:00000000", "\"AllowMaxRec\"=dword:00000001",
                           "\"AutoStart\"=dword:00000000", "\"Volume\"=dword:000000fa"}));

    // The fallbacks from here on differ from what was written, so a value that was not found
    // cannot pass as one that was read.
    EXPECT_EQ(Store::ReadPositions(Store::kMainKey, {}), (SplitPositions{60, 7, 40, 30}));
    EXPECT_TRUE(Store::ReadAutoSplit(false));
    EXPECT_EQ(Store::ReadPresetList({}), (PresetList{{"LP side", "Radio"}, "Radio"}));
    EXPECT_EQ(Store::ReadOptionSetNames(Store::kMainKey, ""), "Tape\r\nVinyl\r\n");
    EXPECT_EQ(Store::ReadTrackCount(0), 42);
    EXPECT_EQ(Store::ReadPanel(Store::DesignPanel()),
              (SplitPanel{{false, true, false, true}, 250}));
}

// Stored switches go through the same rules as clicks, one after the other, so the read order
// decides the outcome. Auto Track and Auto Start both stored as on leave only Auto Start. A stored
// Auto Track that is off must be applied before Allow Mute, or a current Auto Track would still
// block it.
TEST_F(SplitSettingsStoreTest, StoredSwitchesApplyInTheirReadOrderWithTheRules) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, bool>> stored;
        SplitSwitches current;
        // The combination expected after reading, in the same flag order as current. A shorter
        // initialiser leaves the remaining flags off, so {true} means Allow Mute alone.
        SplitSwitches read;
    } cases[] = {
        {"Auto Start, read after Auto Track, wins",
         {{"AutoTrack", true}, {"AutoStart", true}},
         {},
         {false, false, true, false}},
        {"a stored Auto Start switches the current Auto Track off",
         {{"AutoStart", true}},
         {false, true, false, false},
         {false, false, true, false}},
        {"Allow Mute is read after the auto modes disabled it",
         {{"AutoTrack", true}, {"AllowMute", true}},
         {},
         {false, true, false, false}},
        {"Allow Mute comes back with both modes off",
         {{"AutoTrack", false}, {"AllowMute", true}, {"AllowMaxRec", true}},
         {false, true, false, false},
         {true, false, false, true}},
        {"a current Allow Mute is kept when nothing says otherwise", {}, {true}, {true}},
    };
    for (const auto& c : cases) {
        // Without this, a switch stored by one case would still be there for the next: Auto Start
        // from the first case would upset the third, which does not store it.
        writeFile(userFile(), QByteArray()); // an empty store
        for (const auto& [name, on] : c.stored) {
            // Written straight to the registry, past the rules of SplitSwitches, so that
            // combinations the switches themselves refuse can be stored.
            RegWriteValue(HKEY_CURRENT_USER, Store::kMainKey, name, on);
        }
        EXPECT_EQ(Store::ReadPanel({c.current, 100}).switches, c.read) << c.what;
    }
}

// Writing puts all the minimum bounds before the maximum ones. Reading pairs the seconds and the
// minutes, and takes the two maximum gates after them. Fields that act on each change see the read
// order, so neither order may be replaced by the other.
TEST_F(SplitSettingsStoreTest, OptionSetsAreWrittenInOneOrderAndReadInAnother) {
    RecordingFields fields;
    Store::WriteOptionSet("Software\\KavothTest", fields);
    EXPECT_EQ(Names(StoredLines("Software\\KavothTest")),
              QStringList({"MinNoiseGate", "MinTimeGate", "MinSec", "MinMin", "MaxNoiseGate",
                           "MaxTimeGate", "MaxSec", "MaxMin", "Mode", "Bits", "SampleRate",
                           "Directory", "FileFormat"}));
    // MaxMin has index 7, so its field gives 10 + 7 = 17, which is 11 in hexadecimal. The text
    // after it is the lower-case name that Text returns.
    EXPECT_EQ(StoredLines("Software\\KavothTest").mid(7, 2),
              QStringList({"\"MaxMin\"=dword:00000011", "\"Mode\"=\"mode\""}));

    // The reading fields would supply 16 and "bits" themselves, the same as was written. Changing
    // two stored values proves that the read takes them from the store.
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothTest", "MaxSec", 120);
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothTest", "Bits", "8");
    RecordingFields read;
    Store::ReadOptionSet("Software\\KavothTest", read);
    // Only the setter calls are compared, so this test does not depend on whether or when the read
    // asks a field for its current value.
    QStringList sets = read.calls.filter("set ");
    EXPECT_EQ(sets, QStringList({"set MinNoiseGate=10", "set MinTimeGate=11", "set MinSec=12",
                                 "set MaxSec=120", "set MinMin=13", "set MaxMin=17",
                                 "set MaxNoiseGate=14", "set MaxTimeGate=15", "set Mode=mode",
                                 "set Bits=8", "set SampleRate=samplerate",
                                 "set Directory=directory", "set FileFormat=fileformat"}));
}

TEST_F(SplitSettingsStoreTest, AFieldThatFailsEndsTheReadOrWriteThereKeepingWhatCameBefore) {
    RecordingFields failing;
    // MinMin is the fourth field written. The three before it must already be in the file when the
    // exception leaves WriteOptionSet, so values are stored one by one and a failed write is not
    // rolled back.
    failing.failAt = "MinMin";
    EXPECT_THROW(Store::WriteOptionSet("Software\\KavothTest", failing), std::runtime_error);
    EXPECT_EQ(Names(StoredLines("Software\\KavothTest")),
              QStringList({"MinNoiseGate", "MinTimeGate", "MinSec"}));

    RecordingFields reading;
    reading.failAt = "Directory";
    EXPECT_THROW(Store::ReadOptionSet("Software\\KavothTest", reading), std::runtime_error);
    // Directory is the twelfth field read, so eleven setters have run. The store holds only the
    // three values from the failed write above, which means the fields with nothing stored are set
    // as well.
    EXPECT_EQ(reading.calls.filter("set ").size(), 11);
}

TEST_F(SplitSettingsStoreTest, PlainOptionSetsRoundTrip) {
    SplitOptionSet written{
        {7, 190, 100, 600, 3, 120, 6, 60}, "Mono", "8", "22,050", "/music", "FLAC"};
    Store::WriteOptionSet(Store::OptionSetKey(Store::kOptionsKey, "LP"), written);
    // The file text is checked too, since a round trip would also succeed if the format were
    // stored under another name.
    EXPECT_TRUE(StoredLines(Store::OptionSetKey(Store::kOptionsKey, "LP"))
                    .contains("\"FileFormat\"=\"FLAC\""));
    // The starting bounds, mode, bits, sample rate and format all differ from the written ones, so
    // a field the read skipped would break the comparison.
    SplitOptionSet read = Store::StartingOptions();
    Store::ReadOptionSet(Store::OptionSetKey(Store::kOptionsKey, "LP"), read);
    EXPECT_EQ(read, written);
}

// A set stored before the file format could be chosen has no "FileFormat":
// it loads everything it has and records WAV, as it always did.
TEST_F(SplitSettingsStoreTest, AnOptionSetWithoutAFileFormatReadsAsWav) {
    const QString key = Store::OptionSetKey(Store::kOptionsKey, "Old");
    RegWriteValue(HKEY_CURRENT_USER, key, "Mode", "Mono");
    RegWriteValue(HKEY_CURRENT_USER, key, "Directory", "/old");
    // The WAV default comes from these starting options, not from the read: ReadOptionSet leaves
    // the format alone when none is stored. A caller that passes in another set would keep that
    // set's format.
    SplitOptionSet read = Store::StartingOptions();
    EXPECT_EQ(read.fileFormat, "WAV");
    Store::ReadOptionSet(key, read);
    EXPECT_EQ(read.mode, "Mono");
    EXPECT_EQ(read.directory, "/old");
    EXPECT_EQ(read.fileFormat, Store::kDesignFileFormat);
}

TEST_F(SplitSettingsStoreTest, PresetNamesSplitAtEveryLineBreakAndDropEmptyLines) {
    // The text mixes a lone carriage return, a lone line feed and the pair, and ends in an empty
    // line. It gives three names in stored order, not sorted.
    RegWriteValue(HKEY_CURRENT_USER, Store::kMainKey, "AutoTrackName", "b\rA\nc\r\n\r\n");
    // The stored names replace the old list instead of joining it. No AutoTrackNameText is stored,
    // so the typed text stays, which shows that the two parts fall back separately.
    const PresetList read = Store::ReadPresetList({{"old"}, "typed"});
    EXPECT_EQ(read.names, QStringList({"b", "A", "c"}));
    EXPECT_EQ(read.text, "typed");
}

// The dialog stores its list of option sets under its own key; the main
// settings' copy under the main key is written only at close, so it can be
// older. The own key is read first, the main key where the own key has none.
TEST_F(SplitSettingsStoreTest, OptionSetNamesAreReadWhereTheDialogWroteThem) {
    const QString ownKey = Store::kOptionsKey;
    // Neither key has a list yet, so the caller's text comes back.
    EXPECT_EQ(Store::ReadOptionSetNames(ownKey, "current\r\n"), "current\r\n");
    Store::WriteOptionSetNames(Store::kMainKey, "Tape\r\n");
    // Only the main key has a list, and the read of the own key falls through to it.
    EXPECT_EQ(Store::ReadOptionSetNames(ownKey, "current\r\n"), "Tape\r\n");
    Store::WriteOptionSetNames(ownKey, "Tape\r\nVinyl\r\n");
    // Now both have one and the own key wins, although the main key still holds the shorter list.
    EXPECT_EQ(Store::ReadOptionSetNames(ownKey, "current\r\n"), "Tape\r\nVinyl\r\n");
    // The main settings keep reading their own copy.
    EXPECT_EQ(Store::ReadOptionSetNames(Store::kMainKey, "current\r\n"), "Tape\r\n");
}

} // namespace

// The edges of a track: stored as integers beside an option set, clamped
// into their ranges when read, off and 60 s in a store that predates them;
// the quiet-cut switch as a boolean under the main key.
TEST_F(SplitSettingsStoreTest, TrackEdgesRoundTripClampAndDefaultInOlderStores) {
    // The first number is the pre-roll in milliseconds and the second the quiet cut in seconds.
    EXPECT_EQ(Store::ReadTrackEdges(Store::kOptionsKey, Store::kTrackEdgeDesign),
              (TrackEdgeOptions{0, 60}));
    EXPECT_FALSE(Store::ReadQuietCut(false));

    Store::WriteTrackEdges(Store::kOptionsKey, {250, 90});
    Store::WriteQuietCut(true);
    // The whole section is compared, so this also shows that the quiet-cut switch was not written
    // beside the option set. The numbers are 250 and 90 in hexadecimal.
    EXPECT_EQ(StoredLines(Store::kOptionsKey),
              QStringList({"\"PreRollMs\"=dword:000000fa", "\"QuietCutSec\"=dword:0000005a"}));
    EXPECT_TRUE(RegReadBool(Store::kMainKey, "QuietCut", false));
    EXPECT_EQ(Store::ReadTrackEdges(Store::kOptionsKey, {}), (TrackEdgeOptions{250, 90}));
    EXPECT_TRUE(Store::ReadQuietCut(false));

    const struct {
        int preRoll, lead;
        TrackEdgeOptions read;
    } cases[] = {{5000, 1, {1000, 5}}, {-3, 100000, {0, 600}}, {1000, 5, {1000, 5}}};
    // The ranges are 0 to 1000 for the pre-roll and 5 to 600 for the quiet cut, and the last case
    // sits on two limits that must pass unchanged. The stored -3 has to come back as a negative
    // number: read as unsigned it would be huge and clamp to 1000 instead of 0.
    for (const auto& c : cases) {
        // Written straight to the registry, so the clamping seen here is that of the read alone.
        RegWriteValue(HKEY_CURRENT_USER, Store::kOptionsKey, "PreRollMs", c.preRoll);
        RegWriteValue(HKEY_CURRENT_USER, Store::kOptionsKey, "QuietCutSec", c.lead);
        EXPECT_EQ(Store::ReadTrackEdges(Store::kOptionsKey, {}), c.read) << c.preRoll;
    }
}
