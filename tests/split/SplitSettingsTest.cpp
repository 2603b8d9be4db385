// The settings a split starts from: what the recorder would apply at
// start-up from the user's store, and how the command line overrides them.

#include "SplitFixture.h"
#include "SplitOptions.h"
#include "settings/KVRegistry.h"
#include "settings/StoredSplitSettings.h"

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;
using kavoth::settings::StoredSplitSettings;
using kavoth::split::ParseResult;
using kavoth::split::ParseStatus;
using kavoth::split::SplitOptions;
using kavoth::split::StoredSettings;

namespace {

// Checks how the starting settings of a split are put together. A test writes values to the
// current user's store, loads them with StoredSplitSettings::Load, hands them with an argument
// list to SplitOptions::Parse and compares the resulting config or error text. The store is the
// state that carries over within a test, so values must be written before the load that should see
// them. Input names such as in.wav are plain arguments here; no test creates such a file.
const QString kKey = "Software\\Kavoth";

class SplitSettingsTest : public SplitFixture {
protected:
    static void Store(const QString& key, const QString& name, const RegValue& value) {
        RegWriteValue(HKEY_CURRENT_USER, key, name, value);
    }
    // Loads the store anew on each call, so a value stored between two calls counts for the second
    // one. The pre-roll test relies on this.
    static ParseResult Parse(const QStringList& args) {
        return SplitOptions::Parse(args, StoredSplitSettings::Load());
    }
};

TEST_F(SplitSettingsTest, EmptyStoreGivesTheRecordersDesignValues) {
    const ParseResult parsed = Parse({"in.wav"});
    ASSERT_EQ(parsed.status, ParseStatus::Run) << parsed.error.toStdString();
    const auto& s = parsed.config.split;
    EXPECT_EQ(s.noiseGate, 132);
    EXPECT_EQ(s.timeGate, 8);
    EXPECT_EQ(s.minSec, 132);
    EXPECT_EQ(s.maxMin, 74);
    EXPECT_EQ(s.volume, 100);
    // One check covers four switches; when it fails, read the config to see which one was on.
    EXPECT_FALSE(s.autoStart || s.autoTrack || s.allowMute || s.allowMaxRec);
    EXPECT_EQ(parsed.config.firstTrack, 1);
    EXPECT_EQ(parsed.config.bufferBytes, 8096);
    EXPECT_EQ(parsed.config.outputDir, ".");
}

TEST_F(SplitSettingsTest, StoredValuesApplyAsAtStartUp) {
    // The main key's "MinSec" is the options' lower bound; the selected
    // preset brings the slider's own position back.
    Store(kKey, "MinSec", 1);
    Store(kKey, "NoiseGate", 90);
    Store(kKey, "WhideGate", 12);
    Store(kKey, "MaxMinPos", 40);
    // Selects the preset by name; it must match the last part of the subkey written below, or the
    // values there would not be picked up.
    Store(kKey, "AutoTrackNameText", "LP");
    Store(kKey + "\\AutoTrackName\\LP", "MinSec", 20);
    // Differs from the 12 in the main key on purpose: a time gate of 6 shows that the preset won.
    Store(kKey + "\\AutoTrackName\\LP", "WhideGate", 6);
    Store(kKey, "TrackCount", 41);
    Store(kKey, "AutoTrack", true);
    Store(kKey, "AutoStart", true); // set after Auto Track, so it wins
    Store(kKey, "AllowMute", true); // disabled by the auto mode
    Store(kKey, "AllowMaxRec", true);
    Store(kKey, "Volume", 150);

    const StoredSettings stored = StoredSplitSettings::Load();
    EXPECT_EQ(stored.split.minSec, 20);
    EXPECT_EQ(stored.split.timeGate, 6);
    EXPECT_EQ(stored.split.noiseGate, 90);
    EXPECT_EQ(stored.split.maxMin, 40);
    EXPECT_TRUE(stored.split.autoStart);
    EXPECT_FALSE(stored.split.autoTrack);
    EXPECT_FALSE(stored.split.allowMute);
    // Unlike Allow Mute, Allow Max stays on together with Auto Start.
    EXPECT_TRUE(stored.split.allowMaxRec);
    EXPECT_EQ(stored.split.volume, 150);
    // The stored count is the last number used, so the next split begins one higher: 41 gives 42.
    EXPECT_EQ(SplitOptions::Parse({"in.wav"}, stored).config.firstTrack, 42);
    // At the top of the counter's range the splitter starts again at 1, as
    // the recorder does, instead of at a negative number.
    StoredSettings atTheTop = stored;
    // This is the largest 32-bit signed value; adding one to it as above would overflow.
    atTheTop.trackCount = 2147483647;
    EXPECT_EQ(SplitOptions::Parse({"in.wav"}, atTheTop).config.firstTrack, 1);
}

TEST_F(SplitSettingsTest, PositionsAreHeldInsideTheOptionRanges) {
    Store(kKey, "MaxNoiseGate", 100);
    Store(kKey, "NoiseGate", 180);
    Store(kKey, "MaxSec", 60);
    Store(kKey, "MinTimeGate", 200); // 6 steps of 33.59 ms
    Store(kKey, "WhideGate", 2);

    const StoredSettings stored = StoredSplitSettings::Load();
    // The stored 180 lies above the stored maximum of 100 and is pulled down to it.
    EXPECT_EQ(stored.split.noiseGate, 100);
    // No position is stored for the minimum length, so its default of 132 is what gets held to the
    // new maximum of 60.
    EXPECT_EQ(stored.split.minSec, 60);
    // 200 / 33.59 is about 5.95, which becomes 6 whole steps; the stored position 2 is below that
    // and is raised to 6.
    EXPECT_EQ(stored.split.timeGate, 6);
    EXPECT_EQ(stored.ranges.timeGate.min, 6);
}

TEST_F(SplitSettingsTest, CommandLineOverridesEachSetting) {
    Store(kKey, "AutoStart", true);
    // Lowers the bottom of the range so that --max-min 1 below is accepted; with an empty store
    // the range starts at 5 and the same argument is an error.
    Store(kKey, "MinMin", 1);
    const ParseResult parsed =
        Parse({"--auto-track", "--noise-gate", "50", "--time-gate=3", "--min-sec", "10",
               "--max-min", "1", "--volume", "25", "--allow-max", "--first", "7", "--name",
               "Side A-", "-o", "out", "--overwrite", "in.flac"});
    ASSERT_EQ(parsed.status, ParseStatus::Run) << parsed.error.toStdString();
    const auto& c = parsed.config;
    EXPECT_TRUE(c.split.autoTrack);
    // Auto Start is on in the store, yet --auto-track switches it off. Only giving both on the
    // command line is an error.
    EXPECT_FALSE(c.split.autoStart);
    EXPECT_EQ(c.split.noiseGate, 50);
    EXPECT_EQ(c.split.timeGate, 3);
    EXPECT_EQ(c.split.minSec, 10);
    EXPECT_EQ(c.split.maxMin, 1);
    EXPECT_EQ(c.split.volume, 25);
    EXPECT_TRUE(c.split.allowMaxRec);
    EXPECT_EQ(c.firstTrack, 7);
    EXPECT_EQ(c.name, "Side A-");
    EXPECT_EQ(c.outputDir, "out");
    EXPECT_TRUE(c.overwrite);
    EXPECT_EQ(c.input, "in.flac");
}

// A given number of tracks keeps the stored gates and minimum length, and
// leaves out whatever stored switch would change or drop samples.
TEST_F(SplitSettingsTest, ACountOfTracksTakesTheGatesOnly) {
    Store(kKey, "AutoStart", true);
    Store(kKey, "AllowMaxRec", true);
    Store(kKey, "Volume", 150);
    const ParseResult parsed = Parse({"--tracks", "12", "--min-sec", "20", "in.wav"});
    ASSERT_EQ(parsed.status, ParseStatus::Run) << parsed.error.toStdString();
    const auto& c = parsed.config;
    EXPECT_EQ(c.tracks, 12);
    EXPECT_EQ(c.split.minSec, 20);
    EXPECT_EQ(c.split.noiseGate, 132);
    EXPECT_FALSE(c.split.autoStart);
    EXPECT_FALSE(c.split.allowMaxRec);
    EXPECT_FALSE(c.split.allowMute);
    // The stored 150 is dropped without an error and the level stays at 100 percent.
    EXPECT_EQ(c.split.volume, 100);
    // Zero stands for no count given; the same store is then used with its switches in force.
    EXPECT_EQ(Parse({"in.wav"}).config.tracks, 0);
}

// The edges of a track start from the options (the main key over the
// dialog's own) and the switch beside Allow Max; the command line overrides
// them, a lead time switching the quiet cut on.
TEST_F(SplitSettingsTest, PreRollAndQuietCutComeFromTheStoreAndTheCommandLine) {
    EXPECT_EQ(Parse({"in.wav"}).config.preRollMs, 0);
    EXPECT_FALSE(Parse({"in.wav"}).config.split.quietCut);

    const QString optionsKey = "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Options";
    // Loses to the 250 in the main key, while the lead time of 30 below has no rival there and
    // stays in force.
    Store(optionsKey, "PreRollMs", 100);
    Store(optionsKey, "QuietCutSec", 30);
    Store(kKey, "PreRollMs", 250);
    // The quiet cut works only with Allow Max; without this switch, giving --quiet-cut below would
    // be rejected.
    Store(kKey, "AllowMaxRec", true);
    Store(kKey, "QuietCut", true);
    ParseResult parsed = Parse({"in.wav"});
    ASSERT_EQ(parsed.status, ParseStatus::Run) << parsed.error.toStdString();
    EXPECT_EQ(parsed.config.preRollMs, 250);
    EXPECT_TRUE(parsed.config.split.quietCut);
    EXPECT_EQ(parsed.config.split.quietCutLeadSec, 30);

    // A given 0 has to replace the stored 250 and must not be taken for a missing value.
    parsed = Parse({"--pre-roll=0", "--quiet-cut", "90", "in.wav"});
    EXPECT_EQ(parsed.config.preRollMs, 0);
    EXPECT_EQ(parsed.config.split.quietCutLeadSec, 90);
    parsed = Parse({"--no-quiet-cut", "in.wav"});
    EXPECT_FALSE(parsed.config.split.quietCut);

    // With the stored switch off, only the lead time on the command line can turn the quiet cut on
    // in the next parse.
    Store(kKey, "QuietCut", false);
    parsed = Parse({"--quiet-cut", "15", "in.wav"});
    ASSERT_EQ(parsed.status, ParseStatus::Run) << parsed.error.toStdString();
    EXPECT_TRUE(parsed.config.split.quietCut);
    EXPECT_EQ(parsed.config.split.quietCutLeadSec, 15);
}

TEST_F(SplitSettingsTest, RejectsBadCommandLines) {
    // Each row pairs arguments with a piece of the expected message, so the rest of the wording
    // may change freely. The rows run on an empty store and thus meet the default ranges. Where
    // two rules could apply, a row satisfies the other one: --quiet-cut 4 comes with --allow-max,
    // so only its range can be at fault.
    const struct {
        QStringList args;
        const char* fragment;
    } cases[] = {
        {{}, "no input"},
        {{"a.wav", "b.wav"}, "one too many"},
        {{"--noise-gate", "5000", "a.wav"}, "--noise-gate must be a whole number from 20 to 200"},
        {{"--noise-gate", "loud", "a.wav"}, "--noise-gate"},
        {{"--max-min", "1", "a.wav"}, "from 5 to 74"},
        {{"--volume", "401", "a.wav"}, "--volume"},
        {{"--year", "65536", "a.wav"}, "--year"},
        {{"--time-gate", "a.wav"}, "--time-gate"},
        {{"--min-sec"}, "needs a value"},
        {{"--frobnicate", "a.wav"}, "unknown option"},
        {{"--auto-start", "--auto-track", "a.wav"}, "exclude each other"},
        {{"--auto-track", "--allow-mute", "a.wav"}, "--allow-mute"},
        {{"--name", "a/b", "a.wav"}, "--name"},
        {{"--overwrite=yes", "a.wav"}, "unknown option"},
        {{"--pre-roll", "1001", "a.wav"}, "--pre-roll must be a whole number from 0 to 1000"},
        {{"--quiet-cut", "4", "--allow-max", "a.wav"}, "from 5 to 600"},
        {{"--quiet-cut", "30", "a.wav"}, "--quiet-cut works only with Allow Max"},
        {{"--tracks", "3", "--pre-roll", "100", "a.wav"}, "cannot be combined with --pre-roll"},
        {{"--tracks", "3", "--quiet-cut", "30", "a.wav"}, "cannot be combined with --quiet-cut"},
        {{"--format", "mp3", "a.wav"}, "--format must be wav or flac, not 'mp3'"},
        {{"--format", "FLAC", "a.wav"}, "--format must be wav or flac"},
        {{"a.wav", "--format"}, "--format needs a value"},
    };
    for (const auto& c : cases) {
        const ParseResult parsed = Parse(c.args);
        // The checks do not stop the loop, so one run reports every failing row, named by its
        // arguments.
        EXPECT_EQ(parsed.status, ParseStatus::Error) << c.args.join(' ').toStdString();
        EXPECT_TRUE(parsed.error.contains(c.fragment))
            << c.args.join(' ').toStdString() << ": " << parsed.error.toStdString();
    }
}

} // namespace
