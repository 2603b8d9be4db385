/*
 * Checks that the main window's settings outlive the window, using the registry store as the link
 * between one window and the next. One group of tests changes the controls, takes a Snapshot,
 * calls Restart and compares it with a Snapshot of the new window. Another destroys the window,
 * writes values straight into the store and builds a new window, to test how stored values are
 * read. In that group the old window must go before the writes, so that it can't write over them.
 * Device ids and option ranges are read where they take effect, not only where they are entered.
 */
#include "MainWindowFixture.h"
#include "controls/TBitmapSlider.h"
#include "controls/TEditWord.h"
#include "dialogs/TFormRecorderOptions.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

using namespace kavoth::settings;

namespace {

// The tests read and write the store under the same key as the window, so a value written here
// reaches the next window, and the reverse.
const QString kKey = "Software\\Kavoth";

// Everything the main settings keep, as the window shows it.
struct Snapshot {
    // Positions of the sliders. ExpectSame leaves minSec out, because whether it returns depends
    // on a preset being selected.
    int noiseGate, whideGate, minSec, maxMin, volume;
    // The recorder and the player hold device ids of their own, so a restored setting has to reach
    // both places of each pair.
    int input, recorderInput, output, playerOutput;
    bool autoTrack, autoStart, allowMute, allowMaxRec, timeCountersOff;
    QColor text, background;
    QString family;
    QStringList presets;
    QString presetText, optionSets, playlist, outputFolder;
    int trackCounter;
    // Bounds read from the sliders, not from the options dialog, so they show that the options
    // were really applied to the window.
    int minSecLow, minSecHigh, maxMinLow, maxMinHigh, noiseLow, noiseHigh, whideLow, whideHigh;
    QString format;

    // Copies each value out of the window and changes nothing in it, so the snapshot stays valid
    // after Restart has replaced the window.
    static Snapshot Of(TFormAudioRecorderMain& w) {
        Snapshot s;
        s.noiseGate = Control<TBitmapSlider>(&w, "NoiseGate")->Position();
        s.whideGate = Control<TBitmapSlider>(&w, "WhideGate")->Position();
        s.minSec = Control<TBitmapSlider>(&w, "MinSec")->Position();
        s.maxMin = Control<TBitmapSlider>(&w, "MaxMin")->Position();
        s.volume = Control<TBitmapSlider>(&w, "Volume")->Position();
        s.input = w.Controller().Input().deviceId();
        s.recorderInput = w.Controller().Recorder().deviceId();
        s.output = w.OutputDeviceId();
        s.playerOutput = w.Controller().Player().deviceId();
        s.autoTrack = Control<QCheckBox>(&w, "cbAutoTrack")->isChecked();
        s.autoStart = Control<QCheckBox>(&w, "cbAutoStart")->isChecked();
        s.allowMute = Control<QCheckBox>(&w, "cbAllowMute")->isChecked();
        s.allowMaxRec = Control<QCheckBox>(&w, "cbAllowMaxRec")->isChecked();
        s.timeCountersOff = Control<QAction>(&w, "miDisableTimeCounters")->isChecked();
        s.text = w.DisplayTextColour();
        s.background = w.DisplayBackground();
        // Only the font's family is kept; a change in size or style would go unnoticed in a
        // comparison.
        s.family = w.DisplayFont().family();
        // The items are taken in the order of the box, so comparing two snapshots also compares
        // the order of the presets.
        for (int i = 0; i < Control<QComboBox>(&w, "cbAutoTrackName")->count(); ++i) {
            s.presets << Control<QComboBox>(&w, "cbAutoTrackName")->itemText(i);
        }
        s.presetText = Control<QComboBox>(&w, "cbAutoTrackName")->currentText();
        s.optionSets = Control<TFormRecorderOptions>(&w, "FormRecorderOptions")->MaxMinNames();
        s.playlist = w.SessionPlaylistPath();
        s.outputFolder = w.OutputFolder();
        s.trackCounter = w.Controller().TrackCounter();
        s.minSecLow = Control<TBitmapSlider>(&w, "MinSec")->MinValue();
        s.minSecHigh = Control<TBitmapSlider>(&w, "MinSec")->MaxValue();
        s.maxMinLow = Control<TBitmapSlider>(&w, "MaxMin")->MinValue();
        s.maxMinHigh = Control<TBitmapSlider>(&w, "MaxMin")->MaxValue();
        s.noiseLow = Control<TBitmapSlider>(&w, "NoiseGate")->MinValue();
        s.noiseHigh = Control<TBitmapSlider>(&w, "NoiseGate")->MaxValue();
        s.whideLow = Control<TBitmapSlider>(&w, "WhideGate")->MinValue();
        s.whideHigh = Control<TBitmapSlider>(&w, "WhideGate")->MaxValue();
        s.format = w.FormatText();
        return s;
    }
};

// EXPECT is used throughout, so one differing setting doesn't hide the others. The position of
// MinSec is not compared: without a preset it comes back at the lower bound, and the tests that
// care check it themselves.
void ExpectSame(const Snapshot& a, const Snapshot& b) {
    EXPECT_EQ(a.noiseGate, b.noiseGate);
    EXPECT_EQ(a.whideGate, b.whideGate);
    EXPECT_EQ(a.maxMin, b.maxMin);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.input, b.input);
    EXPECT_EQ(a.recorderInput, b.recorderInput);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.playerOutput, b.playerOutput);
    EXPECT_EQ(a.autoTrack, b.autoTrack);
    EXPECT_EQ(a.autoStart, b.autoStart);
    EXPECT_EQ(a.allowMute, b.allowMute);
    EXPECT_EQ(a.allowMaxRec, b.allowMaxRec);
    EXPECT_EQ(a.timeCountersOff, b.timeCountersOff);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.background, b.background);
    EXPECT_EQ(a.family, b.family);
    EXPECT_EQ(a.presets, b.presets);
    EXPECT_EQ(a.presetText, b.presetText);
    EXPECT_EQ(a.optionSets, b.optionSets);
    EXPECT_EQ(a.playlist, b.playlist);
    EXPECT_EQ(a.outputFolder, b.outputFolder);
    EXPECT_EQ(a.trackCounter, b.trackCounter);
    EXPECT_EQ(a.minSecLow, b.minSecLow);
    EXPECT_EQ(a.minSecHigh, b.minSecHigh);
    // The lower bound of MaxMin also follows the MinSec slider's handler, so
    // it is checked against the options where it matters.
    EXPECT_EQ(a.maxMinHigh, b.maxMinHigh);
    EXPECT_EQ(a.noiseLow, b.noiseLow);
    EXPECT_EQ(a.noiseHigh, b.noiseHigh);
    EXPECT_EQ(a.whideLow, b.whideLow);
    EXPECT_EQ(a.whideHigh, b.whideHigh);
    EXPECT_EQ(a.format, b.format);
}

class SettingsTest : public MainWindowTest {
protected:
    // New option ranges and format, applied as a confirmed dialog would.
    void SetOptions(const QString& folder) {
        TFormRecorderOptions& o = *Control<TFormRecorderOptions>(window, "FormRecorderOptions");
        o.SetMinNoiseGate(25);
        o.SetMaxNoiseGate(180);
        // The time gates are typed in milliseconds, while the WhideGate slider counts steps: 100
        // and 600 come out as bounds 3 and 18, which is about 33 ms a step.
        Control<TEditWord>(&o, "dfnMinTimeGate")->setText("100");
        Control<TEditWord>(&o, "dfnMaxTimeGate")->setText("600");
        o.SetMinSec(3);
        o.SetMaxSec(150);
        o.SetMinMin(4);
        o.SetMaxMin(60);
        Control<QComboBox>(&o, "cbMode")->setCurrentText("Mono");
        Control<QComboBox>(&o, "cbBits")->setCurrentText("8");
        // The rate is given as the box shows it, with a thousands comma; FormatText later reports
        // it as 22050 Hz.
        Control<QComboBox>(&o, "cbSampleRate")->setCurrentText("22,050");
        o.SetDirectory(folder);
        // Carries the values from the dialog to the window's sliders. Tests set slider positions
        // after this call, so that the positions belong to the new ranges.
        window->ApplyOptionRanges();
    }
};

TEST_F(SettingsTest, FirstStartKeepsTheDesignValues) {
    EXPECT_EQ(window->DisplayTextColour(), QColor(0, 255, 0));
    EXPECT_EQ(window->DisplayBackground(), QColor(Qt::black));
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAutoTrack")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAutoStart")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAllowMute")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAllowMaxRec")->isChecked());
    EXPECT_EQ(Control<TBitmapSlider>(window, "Volume")->Position(), 100);
    EXPECT_FALSE(Control<QAction>(window, "miDisableTimeCounters")->isChecked());
    EXPECT_EQ(window->SessionPlaylistPath(), OutDir() + "/kavothaudiorecorder.m3u");
    EXPECT_EQ(window->OutputFolder(), OutDir());
    EXPECT_EQ(window->FormatText(), "44100 Hz; 16 Bits; Stereo");
    EXPECT_EQ(Control<TBitmapSlider>(window, "WhideGate")->MinValue(), 2);
    EXPECT_EQ(Control<TBitmapSlider>(window, "WhideGate")->MaxValue(), 20);
    // The fallback is 0, so reading 180 proves that the value is already in the store after the
    // first start.
    EXPECT_EQ(RegReadInt(kKey, "MaxMinSec", 0), 180);
    // An empty store is a normal start and must not be reported as unreadable options.
    EXPECT_TRUE(platform.messages.isEmpty());
}

TEST_F(SettingsTest, EveryValueComesBackAfterARestart) {
    // The folder has to exist before the restart: a stored folder that is gone raises a message
    // and is not taken as the output folder.
    QDir(OutDir()).mkpath("tracks");
    SetOptions(OutDir() + "/tracks");
    // These positions lie within the ranges just set, for instance 60 in 25 to 180 and 7 in 3 to
    // 18, and they differ from the bounds, so a slider that fell back to an edge would be noticed.
    Control<TBitmapSlider>(window, "NoiseGate")->SetPosition(60);
    Control<TBitmapSlider>(window, "WhideGate")->SetPosition(7);
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(40);
    Control<TBitmapSlider>(window, "MaxMin")->SetPosition(30);
    // Each click stores the text as a preset. MinSec already stands at 40, and "LP side", stored
    // last, remains the selected text; that is what brings 40 back after the restart.
    Control<QComboBox>(window, "cbAutoTrackName")->setEditText("Radio");
    window->pbAutoRackNameClick();
    Control<QComboBox>(window, "cbAutoTrackName")->setEditText("LP side");
    window->pbAutoRackNameClick();
    // Inputs get 1 and outputs 2, so ids restored to the wrong side would not match.
    window->Controller().Input().setDeviceId(1);
    window->Controller().Recorder().setDeviceId(1);
    window->SetOutputDeviceId(2);
    window->Controller().Player().setDeviceId(2);
    Control<QCheckBox>(window, "cbAutoTrack")->setChecked(true);
    Control<QCheckBox>(window, "cbAllowMaxRec")->setChecked(true);
    Control<TBitmapSlider>(window, "Volume")->SetPosition(250);
    Control<QAction>(window, "miDisableTimeCounters")->setChecked(true);
    window->ApplyDisplayFont(QFont("Courier"), QColor(255, 255, 0), QColor(0, 0, 128));
    Control<TFormRecorderOptions>(window, "FormRecorderOptions")
        ->SetMaxMinNames("Tape\r\nVinyl\r\n");
    window->Controller().SetTrackCounter(42);
    window->SetSessionPlaylistPath(OutDir() + "/session.m3u");
    // Has to be taken before Restart, which replaces the window it reads from.
    const Snapshot before = Snapshot::Of(*window);

    Restart();
    const Snapshot after = Snapshot::Of(*window);
    ExpectSame(before, after);
    // The selected preset brings back the slider's own position.
    EXPECT_EQ(after.minSec, 40);
    // "Radio" was added first, yet "LP side" leads: the list is kept sorted, not in the order of
    // entry.
    EXPECT_EQ(after.presets, QStringList({"LP side", "Radio"}));
    EXPECT_EQ(after.format, "22050 Hz; 8 Bits; Mono");
    EXPECT_EQ(after.outputFolder, OutDir() + "/tracks");
    EXPECT_EQ(after.whideLow, 3);   // 100 ms
    EXPECT_EQ(after.whideHigh, 18); // 600 ms
    // Checked against the 4 given to SetMinMin, since ExpectSame doesn't compare this bound.
    EXPECT_EQ(after.maxMinLow, 4);
    EXPECT_TRUE(platform.messages.isEmpty());

    // The colours are stored as the platform's colour values.
    EXPECT_EQ(RegReadInt(kKey, "GridColor", -1), 0x00FFFF);
    EXPECT_EQ(RegReadInt(kKey, "GridBackGroundColor", -1), 0x800000);
    // One string holds the whole list, with CR LF after each name, the last one included.
    EXPECT_EQ(RegReadString(kKey, "AutoTrackName", ""), "LP side\r\nRadio\r\n");
}

TEST_F(SettingsTest, TheCheckBoxesWithMuteComeBackToo) {
    // Mute and Auto Start can't be on together, so they need two rounds: first mute alone, then
    // Auto Start alone.
    Control<QCheckBox>(window, "cbAllowMute")->setChecked(true);
    Control<QCheckBox>(window, "cbAutoStart")->setChecked(false);
    const Snapshot before = Snapshot::Of(*window);
    ASSERT_TRUE(before.allowMute);
    Restart();
    ExpectSame(before, Snapshot::Of(*window));

    Control<QCheckBox>(window, "cbAutoStart")->setChecked(true);
    const Snapshot started = Snapshot::Of(*window);
    ASSERT_TRUE(started.autoStart);
    // Nothing here unchecks mute, which the restart had brought back as checked; switching Auto
    // Start on has cleared it.
    ASSERT_FALSE(started.allowMute);
    Restart();
    ExpectSame(started, Snapshot::Of(*window));
}

TEST_F(SettingsTest, AutoTrackDecidesOverAutoSplit) {
    // The two stored values disagree in both cases, and the box must follow AutoTrack. Reading
    // AutoSplit alone would fail both cases, accepting either value would fail the second, and
    // requiring both would fail the first.
    const struct {
        bool autoSplit, autoTrack, checked;
    } cases[] = {{false, true, true}, {true, false, false}};
    for (const auto& c : cases) {
        // The old window goes first, so that it can't replace the values written next.
        window.reset();
        RegWriteValue(HKEY_CURRENT_USER, kKey, "AutoSplit", c.autoSplit);
        RegWriteValue(HKEY_CURRENT_USER, kKey, "AutoTrack", c.autoTrack);
        window = std::make_unique<TFormAudioRecorderMain>(sound, platform);
        EXPECT_EQ(Control<QCheckBox>(window, "cbAutoTrack")->isChecked(), c.checked) << c.autoSplit;
    }
}

TEST_F(SettingsTest, WithoutAPresetTheMinSecSliderComesBackAtTheOptionsLowerBound) {
    // No preset is stored in this test, so nothing remembers the 90 set below; the slider returns
    // to 10, the lower bound given here. NoiseGate has no such dependence and keeps its 77.
    Control<TFormRecorderOptions>(window, "FormRecorderOptions")->SetMinSec(10);
    window->ApplyOptionRanges();
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(90);
    Control<TBitmapSlider>(window, "NoiseGate")->SetPosition(77);
    Restart();
    EXPECT_EQ(Control<TBitmapSlider>(window, "MinSec")->Position(), 10);
    EXPECT_EQ(Control<TBitmapSlider>(window, "NoiseGate")->Position(), 77);
    // The store holds the lower bound as well after the restart, not the earlier 90.
    EXPECT_EQ(RegReadInt(kKey, "MinSec", -1), 10);
}

TEST_F(SettingsTest, OnlyThePresetListStoredLeavesTheTextAsItWas) {
    window.reset();
    // A lone CR, a lone LF and a CR LF each end a name, so this gives b, A and c, which the box
    // then shows sorted. The final CR LF adds no empty item.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "AutoTrackName", "b\rA\nc\r\n");
    window = std::make_unique<TFormAudioRecorderMain>(sound, platform);
    QStringList items;
    for (int i = 0; i < Control<QComboBox>(window, "cbAutoTrackName")->count(); ++i) {
        items << Control<QComboBox>(window, "cbAutoTrackName")->itemText(i);
    }
    EXPECT_EQ(items, QStringList({"A", "b", "c"}));
    // A stored list alone selects nothing; the first preset must not slip into the edit field.
    EXPECT_EQ(Control<QComboBox>(window, "cbAutoTrackName")->currentText(), "");
}

TEST_F(SettingsTest, BadStoredValuesGiveTheirDefaultsAndSpoilNothingElse) {
    window.reset();
    // Each of these has the wrong kind of value for its setting: words where numbers or a yes/no
    // value belong, and a fraction for a whole count. The valid values written after them show
    // whether reading goes on.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", "loud");
    RegWriteValue(HKEY_CURRENT_USER, kKey, "GridColor", "red");
    RegWriteValue(HKEY_CURRENT_USER, kKey, "TrackCount", 2.5);
    RegWriteValue(HKEY_CURRENT_USER, kKey, "AutoTrack", "yes");
    RegWriteValue(HKEY_CURRENT_USER, kKey, "MinSec", "x");
    const unsigned char oldFont[4] = {1, 2, 3, 4};
    RegWriteBinary(HKEY_CURRENT_USER, kKey, "GridFont", 4, oldFont);
    RegWriteValue(HKEY_CURRENT_USER, kKey, "AllowMaxRec", true);
    RegWriteValue(HKEY_CURRENT_USER, kKey, "m3uFile", "/music/list.m3u");
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Directory", OutDir() + "/no such folder");
    window = std::make_unique<TFormAudioRecorderMain>(sound, platform);

    EXPECT_EQ(Control<TBitmapSlider>(window, "Volume")->Position(), 100);
    EXPECT_EQ(window->DisplayTextColour(), QColor(0, 255, 0));
    // The stored 2.5 is rejected as a whole, not cut down to 2.
    EXPECT_EQ(window->Controller().TrackCounter(), 0);
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAutoTrack")->isChecked());
    // Values after the bad ones are still read.
    EXPECT_TRUE(Control<QCheckBox>(window, "cbAllowMaxRec")->isChecked());
    EXPECT_EQ(window->SessionPlaylistPath(), "/music/list.m3u");
    // A folder that is gone: the options say so (twice: both loads) and the
    // output folder stays.
    EXPECT_EQ(platform.messages,
              QStringList({"Can't read Recorder Options for Kavoth Audio Recorder!",
                           "Can't read Recorder Options for Kavoth Audio Recorder!"}));
    EXPECT_EQ(window->OutputFolder(), OutDir());
}

} // namespace

// The quiet-cut box beside Allow Max and the options' edges of a track come
// back after a restart; a store without them starts with both off.
TEST_F(SettingsTest, TheQuietCutAndTheTrackEdgesComeBack) {
    EXPECT_FALSE(Control<QCheckBox>(window, "cbQuietCut")->isChecked());
    // The box can be used only while Allow Max is on, which is why that one is checked first
    // below. After the restart both its check mark and its enabled state must be back.
    EXPECT_FALSE(Control<QCheckBox>(window, "cbQuietCut")->isEnabled());
    Control<QCheckBox>(window, "cbAllowMaxRec")->setChecked(true);
    Control<QCheckBox>(window, "cbQuietCut")->setChecked(true);
    // Snapshot covers neither the track edges nor the quiet cut, so this test compares them
    // directly.
    Control<TFormRecorderOptions>(window, "FormRecorderOptions")->SetTrackEdges({400, 120});
    Restart();
    EXPECT_TRUE(Control<QCheckBox>(window, "cbQuietCut")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(window, "cbQuietCut")->isEnabled());
    EXPECT_EQ(Control<TFormRecorderOptions>(window, "FormRecorderOptions")->TrackEdges(),
              (kavoth::settings::TrackEdgeOptions{400, 120}));
    // The first of the two edges, 400, is stored under PreRollMs; the fallback of -1 would show
    // that it was never written.
    EXPECT_EQ(RegReadInt(kKey, "PreRollMs", -1), 400);
    EXPECT_TRUE(platform.messages.isEmpty());
}
