/*
 * Exercises named presets of the main window through its real controls: four slider positions are
 * saved under the name in a combo box and come back when that name is entered. The tests store
 * with the button, move the sliders elsewhere, enter a name and compare the positions, in places
 * also reading the stored values directly. Fixture helpers look the controls up in the inherited
 * window by object name, and some tests restart it to see what persists. The last test covers the
 * slider ranges that the options dialog imposes.
 */
#include "MainWindowFixture.h"
#include "controls/TBitmapSlider.h"
#include "controls/TEditWord.h"
#include "dialogs/TFormRecorderOptions.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"

#include <QComboBox>
#include <QPushButton>

using namespace kavoth::settings;

namespace {

// Ends in a separator so that a preset name can be appended directly to form its key.
const QString kPresets = "Software\\Kavoth\\AutoTrackName\\";

class PresetsTest : public MainWindowTest {
protected:
    void SetSliders(int noise, int whide, int minSec, int maxMin) {
        Control<TBitmapSlider>(window, "NoiseGate")->SetPosition(noise);
        Control<TBitmapSlider>(window, "WhideGate")->SetPosition(whide);
        Control<TBitmapSlider>(window, "MinSec")->SetPosition(minSec);
        Control<TBitmapSlider>(window, "MaxMin")->SetPosition(maxMin);
    }
    // Same order as the arguments of SetSliders, so a test can compare against the four numbers it
    // passed there.
    std::vector<int> Sliders() const {
        return {Control<TBitmapSlider>(window, "NoiseGate")->Position(),
                Control<TBitmapSlider>(window, "WhideGate")->Position(),
                Control<TBitmapSlider>(window, "MinSec")->Position(),
                Control<TBitmapSlider>(window, "MaxMin")->Position()};
    }
    // Keeps the order of the box, so comparing with a QStringList checks order and duplicates as
    // well as content.
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < Control<QComboBox>(window, "cbAutoTrackName")->count(); ++i) {
            names << Control<QComboBox>(window, "cbAutoTrackName")->itemText(i);
        }
        return names;
    }
    // Typing a name applies its preset, so the sliders are set after it.
    void Store(const QString& name, int noise, int whide, int minSec, int maxMin) {
        Control<QComboBox>(window, "cbAutoTrackName")->setEditText(name);
        SetSliders(noise, whide, minSec, maxMin);
        Control<QPushButton>(window, "pbAutoRackName")->click();
    }
    void Choose(const QString& name) {
        // Qt signals a text change only when the text differs. After Store the box already shows
        // the name, so without this clearing the preset would not be applied again.
        Control<QComboBox>(window, "cbAutoTrackName")->setEditText(QString());
        Control<QComboBox>(window, "cbAutoTrackName")->setEditText(name);
    }
};

TEST_F(PresetsTest, StoredPresetAppliesWhenItsNameIsChosen) {
    Store("Radio", 50, 6, 20, 30);
    EXPECT_EQ(RegReadInt(kPresets + "Radio", "NoiseGate", 0), 50);
    EXPECT_EQ(RegReadInt(kPresets + "Radio", "WhideGate", 0), 6);
    EXPECT_EQ(RegReadInt(kPresets + "Radio", "MinSec", 0), 20);
    // The MaxMin slider is stored under a value name that differs from its control name.
    EXPECT_EQ(RegReadInt(kPresets + "Radio", "MaxMinPos", 0), 30);

    // Positions unlike the preset's, so that a later match can only come from applying it.
    SetSliders(150, 15, 100, 60);
    // A mere prefix of a stored name must leave the sliders alone; the full name below applies the
    // preset.
    Control<QComboBox>(window, "cbAutoTrackName")->setEditText("Rad");
    EXPECT_EQ(Sliders(), (std::vector<int>{150, 15, 100, 60}));
    Control<QComboBox>(window, "cbAutoTrackName")->setEditText("Radio");
    EXPECT_EQ(Sliders(), (std::vector<int>{50, 6, 20, 30}));
}

TEST_F(PresetsTest, StoringAnExistingNameOverwritesWithoutASecondItem) {
    Store("Tape", 50, 6, 20, 30);
    Store("Tape", 60, 7, 21, 31);
    EXPECT_EQ(Names(), QStringList({"Tape"}));
    // The second store wins: 60 has replaced 50.
    EXPECT_EQ(RegReadInt(kPresets + "Tape", "NoiseGate", 0), 60);
}

TEST_F(PresetsTest, NamesDifferingInCaseAreTwoItemsSharingOneKey) {
    Store("vinyl", 50, 6, 20, 30);
    Store("Vinyl", 90, 9, 45, 50);
    EXPECT_EQ(Names().size(), 2);
    EXPECT_TRUE(Names().contains("vinyl"));
    EXPECT_TRUE(Names().contains("Vinyl"));
    SetSliders(20, 2, 1, 5);
    // Stored first with 50, 6, 20, 30, but the key ignores case, so the later store under the
    // other spelling replaced those values.
    Choose("vinyl");
    EXPECT_EQ(Sliders(), (std::vector<int>{90, 9, 45, 50}));
}

TEST_F(PresetsTest, NameWithABackslashLivesInANestedKeyAndApplies) {
    Store("Live\\Side B", 70, 4, 33, 44);
    // The backslash in the name acts as a key separator, which puts the values in "Side B" below
    // "Live".
    EXPECT_EQ(RegReadInt("Software\\Kavoth\\AutoTrackName\\Live\\Side B", "MinSec", 0), 33);
    SetSliders(20, 2, 1, 5);
    Choose("Live\\Side B");
    EXPECT_EQ(Sliders(), (std::vector<int>{70, 4, 33, 44}));
    // The list survives the restart with the name as typed.
    Restart();
    EXPECT_EQ(Names(), QStringList({"Live\\Side B"}));
    // Nothing is chosen after the restart, so the positions must have been restored by the start
    // itself.
    EXPECT_EQ(Sliders(), (std::vector<int>{70, 4, 33, 44}));
}

// A name pasted with its line break, or holding brackets or other control
// characters, must not cost the settings file.
TEST_F(PresetsTest, NamesWithLineBreaksAndBracketsKeepEverySettingOverARestart) {
    const QString names[] = {"Radio\n", "Side ]A[\r\nB", "Tab\tand \"quote\"", "Tape"};
    // Values shifted by the index tell the presets apart: "Tape", at index 3, gets 33, 6, 13, 23.
    for (int i = 0; i < int(std::size(names)); ++i) {
        Store(names[i], 30 + i, 3 + i, 10 + i, 20 + i);
    }
    // A setting outside the presets, to show that the rest of the file is still read after the
    // restart.
    Control<TBitmapSlider>(window, "Volume")->SetPosition(42);
    // Were the file lost, the first-run box would come back; declining it
    // keeps the options dialog from opening.
    platform.answers.push_back(kavoth::mbNo);
    Restart();
    EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('|').toStdString();
    EXPECT_EQ(Control<TBitmapSlider>(window, "Volume")->Position(), 42);
    EXPECT_EQ(Control<QComboBox>(window, "cbAutoTrackName")->currentText(), "Tape");
    EXPECT_EQ(Sliders(), (std::vector<int>{33, 6, 13, 23}));
    // Each name is one item of the list, its line breaks made spaces.
    const QString stored[] = {"Radio", "Side ]A[ B", "Tab\tand \"quote\"", "Tape"};
    // "\r\n" becomes a single space and the trailing break of "Radio\n" leaves none, while the tab
    // and quotes stay.
    EXPECT_EQ(Names(), QStringList({stored[0], stored[1], stored[2], stored[3]}));
    for (int i = 0; i < int(std::size(stored)); ++i) {
        Choose(stored[i]);
        EXPECT_EQ(Sliders(), (std::vector<int>{30 + i, 3 + i, 10 + i, 20 + i}))
            << stored[i].toStdString();
    }
}

TEST_F(PresetsTest, EmptyNameIsRefusedAndUnknownNameChangesNothing) {
    Control<QComboBox>(window, "cbAutoTrackName")->setEditText("");
    Control<QPushButton>(window, "pbAutoRackName")->click();
    // Comparing the whole list also proves that the message appears just once.
    EXPECT_EQ(platform.messages, QStringList({"Please enter Name!"}));
    EXPECT_EQ(platform.kinds.front(), kavoth::MsgKind::Error);
    EXPECT_TRUE(Names().isEmpty());

    SetSliders(80, 8, 25, 35);
    Control<QComboBox>(window, "cbAutoTrackName")->setEditText("never stored");
    EXPECT_EQ(Sliders(), (std::vector<int>{80, 8, 25, 35}));
}

TEST_F(PresetsTest, OptionRangesClampTheSlidersStepByStep) {
    TFormRecorderOptions& o = *Control<TFormRecorderOptions>(window, "FormRecorderOptions");
    // Lies above the coming maximum of 60, so applying the range has to pull it down to 60.
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(132);
    o.SetMinSec(10);
    o.SetMaxSec(60);
    window->ApplyOptionRanges();
    EXPECT_EQ(Control<TBitmapSlider>(window, "MinSec")->MinValue(), 10);
    EXPECT_EQ(Control<TBitmapSlider>(window, "MinSec")->MaxValue(), 60);
    EXPECT_EQ(Control<TBitmapSlider>(window, "MinSec")->Position(), 60);

    // A minimum above the maximum of 60 lifts the upper bound too: the range shrinks to 200..200
    // and the position follows.
    o.SetMinSec(200);
    window->ApplyOptionRanges();
    EXPECT_EQ(Control<TBitmapSlider>(window, "MinSec")->MinValue(), 200);
    EXPECT_EQ(Control<TBitmapSlider>(window, "MinSec")->MaxValue(), 200);
    EXPECT_EQ(Control<TBitmapSlider>(window, "MinSec")->Position(), 200);

    // These fields use a finer scale than the WhideGate slider: 65 and 670 become the bounds 2 and
    // 20.
    Control<TEditWord>(&o, "dfnMinTimeGate")->setText("65");
    Control<TEditWord>(&o, "dfnMaxTimeGate")->setText("670");
    o.SetMinNoiseGate(30);
    o.SetMaxNoiseGate(150);
    o.SetMinMin(10);
    o.SetMaxMin(50);
    Control<QComboBox>(&o, "cbMode")->setCurrentText("Mono");
    QDir(OutDir()).mkpath("elsewhere");
    o.SetDirectory(OutDir() + "/elsewhere");
    window->ApplyOptionRanges();
    EXPECT_EQ(Control<TBitmapSlider>(window, "WhideGate")->MinValue(), 2);
    EXPECT_EQ(Control<TBitmapSlider>(window, "WhideGate")->MaxValue(), 20);
    EXPECT_EQ(Control<TBitmapSlider>(window, "NoiseGate")->MinValue(), 30);
    EXPECT_EQ(Control<TBitmapSlider>(window, "NoiseGate")->MaxValue(), 150);
    EXPECT_EQ(Control<TBitmapSlider>(window, "MaxMin")->MinValue(), 10);
    EXPECT_EQ(Control<TBitmapSlider>(window, "MaxMin")->MaxValue(), 50);
    EXPECT_EQ(Control<TBitmapSlider>(window, "MaxMin")->Position(), 50);
    EXPECT_EQ(window->OutputFolder(), OutDir() + "/elsewhere");
    // Only the mode was changed here; the rate and bit depth are the ones the window started with.
    EXPECT_EQ(window->FormatText(), "44100 Hz; 16 Bits; Mono");
}

} // namespace
