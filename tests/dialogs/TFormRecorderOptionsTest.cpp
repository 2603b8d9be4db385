/*
 * Works the recorder options dialog through its named controls and checks what comes out at its
 * getters, in the settings store and in the scripted platform's list of messages. The fixture
 * points the settings at a new temporary folder and changes the working directory before it builds
 * the dialog, because the dialog takes its start values from both. Tests of storing build a second
 * dialog or clear the fields in between, so that a value is seen to come from the store and not
 * from a control that still holds it. Modal runs queue the user's actions ahead of Execute, which
 * blocks.
 */
#include "dialogs/TFormRecorderOptions.h"
#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"
#include "support/ScriptedPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kavoth::audio::TrackFileType;
using namespace kavoth::settings;

namespace {

// The dialog's own key: OK writes the options here, "AutoTrackNames" under it lists the named
// option sets, and each set has a subkey of its name, such as Options\Radio.
const QString kOptionsKey = "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Options";

// Owns the dialog and what it depends on. Environment and working directory belong to the whole
// process, so tests built on this can't run side by side in one process.
class RecorderOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("config");
        QDir(root.path()).mkpath("out");
        qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
        // This folder is named but not created, so no machine-wide settings are found in it.
        qputenv("XDG_CONFIG_DIRS", (root.path() + "/machine").toUtf8());
        previousDir = QDir::currentPath();
        // Must come before the dialog is built: given no output folder, the dialog starts on the
        // current directory.
        QDir::setCurrent(Out());
        dialog = std::make_unique<TFormRecorderOptions>(nullptr, platform, QString(), kOptionsKey);
    }
    void TearDown() override {
        // The dialog goes first, while its folder and working directory still exist; the directory
        // is put back before `root` removes the folder.
        dialog.reset();
        QDir::setCurrent(previousDir);
    }
    QString Out() const { return root.path() + "/out"; }

    // Runs `action` once the dialog is shown modally by Execute.
    bool ExecuteWith(const std::function<void()>& action) {
        // The timer is set before Execute and fires inside its modal loop. Bound to the dialog, it
        // is dropped if the dialog is destroyed first; `action` is copied into the step.
        QTimer::singleShot(0, dialog.get(), [this, action] {
            EXPECT_EQ(QApplication::activeModalWidget(), dialog.get());
            action();
            // An action that leaves the dialog open would keep Execute from returning. So a test
            // that just looks at the open dialog needs no closing click.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        return dialog->Execute();
    }

    QTemporaryDir root;
    QString previousDir;
    ScriptedPlatform platform;
    // Declared last and so destroyed first: the dialog reports its messages to `platform`, which
    // has to outlive it.
    std::unique_ptr<TFormRecorderOptions> dialog;
};

TEST(RecorderOptionsFormat, TextsReadAsTheRecordingFormat) {
    ScriptedPlatform platform;
    TFormRecorderOptions dialog(nullptr, platform, QString(), "Software\\KavothTestUnused");
    const struct {
        const char* text;
        int rate;
    } rates[] = {{"11,025", 11025},   {"16,000", 16000},   {"22,050", 22050},  {"36,000", 36000},
                 {"44,100", 44100},   {"48,000", 48000},   {"88,200", 88200},  {"96,000", 96000},
                 {"176,400", 176400}, {"192,000", 192000}, {"44100", 44100},   {"96000", 96000},
                 {"192000", 192000},  {"32000", 44100},    {"384,000", 44100}, {"", 44100}};
    // A text that isn't known gives 44,100 and not the rate read before it: "32000" comes right
    // after "192000" and still reads as 44100. Some rates are also known without their comma.
    for (const auto& r : rates) {
        Control<QComboBox>(&dialog, "cbSampleRate")->setCurrentText(r.text);
        EXPECT_EQ(dialog.SampleRate(), r.rate) << r.text;
    }
    // The texts are compared exactly, case included: "Mono" alone gives mono, and anything else,
    // the empty text too, gives stereo.
    for (const char* mode : {"mono", "Stereo", "MONO", ""}) {
        Control<QComboBox>(&dialog, "cbMode")->setCurrentText(mode);
        EXPECT_EQ(dialog.Mode(), TRecMode::Stereo) << mode;
    }
    Control<QComboBox>(&dialog, "cbMode")->setCurrentText("Mono");
    EXPECT_EQ(dialog.Mode(), TRecMode::Mono);
    Control<QComboBox>(&dialog, "cbBits")->setCurrentText("8");
    EXPECT_EQ(dialog.Bits(), TRecBits::Bits8);
    Control<QComboBox>(&dialog, "cbBits")->setCurrentText("24");
    EXPECT_EQ(dialog.Bits(), TRecBits::Bits24);
    // Exact again: "08" and "24 " with its trailing space are not the known texts, so they read as
    // 16 bits.
    for (const char* bits : {"16", "08", "32", "24 "}) {
        Control<QComboBox>(&dialog, "cbBits")->setCurrentText(bits);
        EXPECT_EQ(dialog.Bits(), TRecBits::Bits16) << bits;
    }
}

// The time gates are held in steps of 33.59375 ms but shown in whole milliseconds: 2 steps are
// 67.1875, shown as 67, and 20 steps are 671.875, shown as 672.
TEST_F(RecorderOptionsTest, StartsFromTheSliderBoundsInCdQuality) {
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMinNoiseGate")->text(), "20");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMinTimeGate")->text(), "67");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMinSec")->text(), "1");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMaxNoiseGate")->text(), "200");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMaxTimeGate")->text(), "672");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMaxSec")->text(), "180");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMinMin")->text(), "5");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMaxMin")->text(), "74");
    EXPECT_EQ(Control<QComboBox>(dialog, "cbMode")->currentText(), "Stereo");
    EXPECT_EQ(Control<QComboBox>(dialog, "cbBits")->currentText(), "16");
    EXPECT_EQ(Control<QComboBox>(dialog, "cbSampleRate")->currentText(), "44,100");
    // Collects a list's lines in the order shown, since the comparisons below check the order as
    // well as the texts.
    const auto items = [this](const char* name) {
        QStringList texts;
        const auto* combo = Control<QComboBox>(dialog, name);
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
        }
        return texts;
    };
    EXPECT_EQ(items("cbBits"), QStringList({"16", "8", "24"}));
    EXPECT_EQ(items("cbSampleRate"),
              QStringList({"11,025", "16,000", "22,050", "36,000", "44,100", "48,000", "88,200",
                           "96,000", "176,400", "192,000"}));
    EXPECT_EQ(dialog->Directory(), Out());
    EXPECT_TRUE(platform.messages.isEmpty());
}

// MinTimeGateMS answers in steps, not milliseconds: the field's number divided by 33.59375 and
// rounded. 50 ms is 1.49 steps and gives 1, 51 ms is 1.52 and gives 2; 16 and 17 ms fall on either
// side of half a step.
TEST_F(RecorderOptionsTest, TimeGateStepsRoundHalfToEven) {
    const struct {
        int ms;
        int steps;
    } cases[] = {{65, 2}, {670, 20}, {0, 0}, {16, 0}, {17, 1}, {50, 1}, {51, 2}, {336, 10}};
    for (const auto& c : cases) {
        Control<TEditWord>(dialog, "dfnMinTimeGate")->SetValue(static_cast<std::uint16_t>(c.ms));
        EXPECT_EQ(dialog->MinTimeGateMS(), c.steps) << c.ms;
    }
    // The setter takes steps too and writes milliseconds into the field, so 20 shows as 672.
    dialog->SetMaxTimeGateMS(20);
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMaxTimeGate")->text(), "672");
    // 33.59375 x 2 = 67.1875 and x 10 = 335.9375.
    dialog->SetMaxTimeGateMS(10);
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMaxTimeGate")->text(), "336");
}

TEST_F(RecorderOptionsTest, OptionsRoundTripUnderAKeyInTheirStoredForm) {
    // The folder has to exist before it is set: SetDirectory throws for one that is missing.
    QDir(Out()).mkpath("tracks");
    Control<TEditWord>(dialog, "dfnMinNoiseGate")->setText("7");
    Control<TEditWord>(dialog, "dfnMinTimeGate")->setText("100");
    Control<TEditWord>(dialog, "dfnMinSec")->setText("3");
    Control<TEditWord>(dialog, "dfnMinMin")->setText("6");
    Control<TEditWord>(dialog, "dfnMaxNoiseGate")->setText("190");
    Control<TEditWord>(dialog, "dfnMaxTimeGate")->setText("600");
    Control<TEditWord>(dialog, "dfnMaxSec")->setText("120");
    Control<TEditWord>(dialog, "dfnMaxMin")->setText("60");
    Control<QComboBox>(dialog, "cbMode")->setCurrentText("Mono");
    Control<QComboBox>(dialog, "cbBits")->setCurrentText("8");
    Control<QComboBox>(dialog, "cbSampleRate")->setCurrentText("22,050");
    dialog->SetDirectory(Out() + "/tracks/");
    dialog->SaveOptions("Software\\KavothTest");

    // Stored as the 100 ms typed, not as steps. Kept as 3 steps it would come back as 100.78 and
    // show 101.
    EXPECT_EQ(RegReadInt("Software\\KavothTest", "MinTimeGate", 0), 100);
    EXPECT_EQ(RegReadString("Software\\KavothTest", "SampleRate", ""), "22,050");
    // The slash at the end of the folder is dropped before it is stored.
    EXPECT_EQ(RegReadString("Software\\KavothTest", "Directory", ""), Out() + "/tracks");

    ScriptedPlatform other;
    // Built on another key than the one saved to, so it starts from the defaults; what it shows
    // after LoadOptions was read from the store.
    TFormRecorderOptions fresh(nullptr, other, QString(), kOptionsKey);
    fresh.LoadOptions("Software\\KavothTest");
    EXPECT_EQ(fresh.MinNoiseGate(), 7);
    EXPECT_EQ(Control<TEditWord>(&fresh, "dfnMinTimeGate")->text(), "100");
    EXPECT_EQ(fresh.MinSec(), 3);
    EXPECT_EQ(fresh.MinMin(), 6);
    EXPECT_EQ(fresh.MaxNoiseGate(), 190);
    EXPECT_EQ(Control<TEditWord>(&fresh, "dfnMaxTimeGate")->text(), "600");
    EXPECT_EQ(fresh.MaxSec(), 120);
    EXPECT_EQ(fresh.MaxMin(), 60);
    EXPECT_EQ(fresh.Mode(), TRecMode::Mono);
    EXPECT_EQ(fresh.Bits(), TRecBits::Bits8);
    EXPECT_EQ(fresh.SampleRate(), 22050);
    EXPECT_EQ(fresh.Directory(), Out() + "/tracks");
    EXPECT_EQ(Control<QLineEdit>(&fresh, "dfsDirectory")->text(), Out() + "/tracks");
    EXPECT_TRUE(other.messages.isEmpty());
}

// The archive choices are stored as their texts like the others, and CD
// Quality leaves them for 16 bits at 44,100 Hz.
TEST_F(RecorderOptionsTest, TheArchiveFormatIsStoredAsItsTextsAndCdQualityLeavesIt) {
    Control<QComboBox>(dialog, "cbBits")->setCurrentText("24");
    Control<QComboBox>(dialog, "cbSampleRate")->setCurrentText("192,000");
    dialog->SaveOptions("Software\\KavothTest");
    EXPECT_EQ(RegReadString("Software\\KavothTest", "Bits", ""), "24");
    EXPECT_EQ(RegReadString("Software\\KavothTest", "SampleRate", ""), "192,000");

    ScriptedPlatform other;
    TFormRecorderOptions fresh(nullptr, other, QString(), kOptionsKey);
    fresh.LoadOptions("Software\\KavothTest");
    EXPECT_EQ(fresh.Bits(), TRecBits::Bits24);
    EXPECT_EQ(fresh.SampleRate(), 192000);
    fresh.rsCDAudioClick();
    EXPECT_EQ(fresh.Bits(), TRecBits::Bits16);
    EXPECT_EQ(fresh.SampleRate(), 44100);
}

// The track files' format is a choice of two beside the recording format:
// WAV unless FLAC is chosen, stored as "FileFormat" with the other values.
// CD Quality leaves it alone; a stored text it does not know, or none (a
// store written before the choice existed), leaves the choice as it is.
TEST_F(RecorderOptionsTest, FileFormatIsWavUntilFlacIsChosenAndIsStoredWithTheOptions) {
    auto* box = Control<QComboBox>(dialog, "cbFileFormat");
    // Not editable, so setCurrentText can pick one of the two lines but can't put a text of its
    // own into the box.
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->currentText(), "WAV");
    EXPECT_EQ(dialog->FileFormat(), TrackFileType::Wav);
    box->setCurrentText("FLAC");
    dialog->rsCDAudioClick();
    EXPECT_EQ(dialog->FileFormat(), TrackFileType::Flac);
    dialog->SaveOptions("Software\\KavothTest");
    EXPECT_EQ(RegReadString("Software\\KavothTest", "FileFormat", ""), "FLAC");

    ScriptedPlatform other;
    TFormRecorderOptions fresh(nullptr, other, QString(), kOptionsKey);
    // The choice was saved under another key than this dialog's own, so it still starts with WAV.
    EXPECT_EQ(fresh.FileFormat(), TrackFileType::Wav);
    fresh.LoadOptions("Software\\KavothTest");
    EXPECT_EQ(fresh.FileFormat(), TrackFileType::Flac);

    // `fresh` holds FLAC by now, which tells keeping the choice apart from falling back to WAV.
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothOgg", "FileFormat", "Ogg");
    fresh.LoadOptions("Software\\KavothOgg");
    EXPECT_EQ(fresh.FileFormat(), TrackFileType::Flac);
    TFormRecorderOptions older(nullptr, other, QString(), kOptionsKey);
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothOld", "Mode", "Mono");
    older.LoadOptions("Software\\KavothOld");
    // The mode that did arrive shows that the key was read; the file format stays because nothing
    // is stored for it.
    EXPECT_EQ(older.Mode(), TRecMode::Mono);
    EXPECT_EQ(older.FileFormat(), TrackFileType::Wav);
    EXPECT_TRUE(other.messages.isEmpty());
}

TEST_F(RecorderOptionsTest, StoredFolderThatIsGoneShowsTheReadMessage) {
    // The folder is read after these two values, so they are already in their fields when it
    // fails. Loading is not undone on an error.
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothTest", "MinSec", 9);
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothTest", "Mode", "Mono");
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothTest", "Directory", Out() + "/gone");
    dialog->LoadOptions("Software\\KavothTest");
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages[0], "Can't read Recorder Options for Kavoth Audio Recorder!");
    // The values before the folder were taken; the folder stays.
    EXPECT_EQ(dialog->MinSec(), 9);
    EXPECT_EQ(dialog->Mode(), TRecMode::Mono);
    EXPECT_EQ(dialog->Directory(), Out());
}

// "MinSec" is stored as a text where a number is expected, "Bits" as a number where a text is
// expected. Both count as missing: the field keeps its value, and no message is shown.
TEST_F(RecorderOptionsTest, WrongKindsAndMissingValuesKeepTheFields) {
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothTest", "MinSec", "twelve");
    RegWriteValue(HKEY_CURRENT_USER, "Software\\KavothTest", "Bits", 8);
    dialog->LoadOptions("Software\\KavothTest");
    EXPECT_EQ(dialog->MinSec(), 1);
    EXPECT_EQ(Control<QComboBox>(dialog, "cbBits")->currentText(), "16");
    EXPECT_TRUE(platform.messages.isEmpty());
}

TEST_F(RecorderOptionsTest, FieldThatIsNotANumberStopsTheSaveWithItsMessage) {
    // With its signals blocked, the field takes the "x" without the dialog reacting to the change,
    // so the one message counted below comes from the save.
    Control<TEditWord>(dialog, "dfnMinMin")->blockSignals(true);
    Control<TEditWord>(dialog, "dfnMinMin")->setText("x");
    dialog->SaveOptions("Software\\KavothTest");
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages[0], "Can't write Recorder Options for Kavoth Audio Recorder!");
    // The save stops at the bad field and keeps what it wrote before it: the seconds are in the
    // store, while the folder, which comes later, is not.
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, "Software\\KavothTest", "MinSec"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, "Software\\KavothTest", "Directory"));
}

TEST_F(RecorderOptionsTest, OptionSetStoredAndChosenRestoresAllTwelveValues) {
    QDir(Out()).mkpath("lp");
    Control<TEditWord>(dialog, "dfnMinNoiseGate")->setText("11");
    Control<TEditWord>(dialog, "dfnMaxTimeGate")->setText("500");
    Control<TEditWord>(dialog, "dfnMinSec")->setText("4");
    Control<TEditWord>(dialog, "dfnMaxMin")->setText("40");
    Control<QComboBox>(dialog, "cbMode")->setCurrentText("Mono");
    Control<QComboBox>(dialog, "cbSampleRate")->setCurrentText("48,000");
    Control<QComboBox>(dialog, "cbFileFormat")->setCurrentText("FLAC");
    dialog->SetDirectory(Out() + "/lp");
    Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText("Vinyl");
    Control<TKVButton>(dialog, "pbSaveAs")->Click();
    EXPECT_EQ(Control<QComboBox>(dialog, "cbMaxMinNames")->count(), 1);
    // The list is written to the store as soon as a set is saved, without OK; each name in it ends
    // with a carriage return and line feed.
    EXPECT_EQ(RegReadString(kOptionsKey, "AutoTrackNames", ""), "Vinyl\r\n");

    // Storing the same name again adds no second item; another name sorts in.
    Control<TKVButton>(dialog, "pbSaveAs")->Click();
    Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText("tape");
    Control<TKVButton>(dialog, "pbSaveAs")->Click();
    // The order ignores case: by character codes "Vinyl" (V is 86) would come before "tape" (t is
    // 116).
    EXPECT_EQ(dialog->MaxMinNames(), "tape\r\nVinyl\r\n");

    // From here on the stored values are replaced by others, so that a value found later must come
    // from the set. The file format is changed by hand because CD Quality leaves it alone.
    dialog->rsCDAudioClick();
    Control<QComboBox>(dialog, "cbFileFormat")->setCurrentText("WAV");
    Control<TEditWord>(dialog, "dfnMinNoiseGate")->setText("30");
    Control<TEditWord>(dialog, "dfnMaxTimeGate")->setText("650");
    Control<TEditWord>(dialog, "dfnMinSec")->setText("2");
    Control<TEditWord>(dialog, "dfnMaxMin")->setText("70");
    dialog->SetDirectory(Out());

    // Entering the name of a stored set is enough to load it; no button is pressed.
    Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText("Vinyl");
    EXPECT_EQ(dialog->MinNoiseGate(), 11);
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMaxTimeGate")->text(), "500");
    EXPECT_EQ(dialog->MinSec(), 4);
    EXPECT_EQ(dialog->MaxMin(), 40);
    EXPECT_EQ(dialog->Mode(), TRecMode::Mono);
    EXPECT_EQ(dialog->SampleRate(), 48000);
    EXPECT_EQ(dialog->FileFormat(), TrackFileType::Flac);
    EXPECT_EQ(dialog->Directory(), Out() + "/lp");

    // A name without a stored set changes nothing.
    Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText("nothing stored");
    EXPECT_EQ(dialog->MinNoiseGate(), 11);
    EXPECT_TRUE(platform.messages.isEmpty());
}

// Set i is given 11 + i and 40 + i, that is 11 and 40, 12 and 41, 13 and 42, so that a set found
// under another's name would show.
TEST_F(RecorderOptionsTest, OptionSetsNamedWithLineBreaksAndBracketsComeBackInTheNextDialog) {
    const QString names[] = {"LP\r\n", "[Tape] ]", "Vinyl"};
    for (int i = 0; i < int(std::size(names)); ++i) {
        // The name goes in before the numbers, because entering the name of a stored set would
        // load that set over them.
        Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText(names[i]);
        Control<TEditWord>(dialog, "dfnMinNoiseGate")->setText(QString::number(11 + i));
        Control<TEditWord>(dialog, "dfnMaxMin")->setText(QString::number(40 + i));
        Control<TKVButton>(dialog, "pbSaveAs")->Click();
    }
    dialog->SaveAllOptions();

    dialog = std::make_unique<TFormRecorderOptions>(nullptr, platform, QString(), kOptionsKey);
    // The fields as the third set left them, 40 + 2: SaveAllOptions stored them under the dialog's
    // own key, and the new dialog reads that key when it is built.
    EXPECT_EQ(dialog->MaxMin(), 42);
    // A name is one line of the list: "LP" with its line break is "LP".
    EXPECT_EQ(RegReadString(kOptionsKey, "AutoTrackNames", ""), "[Tape] ]\r\nLP\r\nVinyl\r\n");
    // In the order the sets were saved, not the sorted order of the list, so that i still leads to
    // each set's numbers.
    const QString stored[] = {"LP", "[Tape] ]", "Vinyl"};
    for (int i = 0; i < int(std::size(stored)); ++i) {
        Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText(stored[i]);
        EXPECT_EQ(dialog->MinNoiseGate(), 11 + i) << names[i].toStdString();
        EXPECT_EQ(dialog->MaxMin(), 40 + i) << names[i].toStdString();
    }
    EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('|').toStdString();
}

// The main settings' copy of the list is written only when the window closes
// or takes the options: a set stored before Cancel is still listed when the
// dialog opens again.
TEST_F(RecorderOptionsTest, AnOptionSetStoredBeforeCancelIsListedWhenTheDialogOpensAgain) {
    // The dialog from SetUp was built before this value existed; it is replaced below, since the
    // list is taken over when a dialog is built.
    RegWriteValue(HKEY_CURRENT_USER, "Software\\Kavoth", "AutoTrackNames", "Tape\r\n");
    dialog = std::make_unique<TFormRecorderOptions>(nullptr, platform, QString(), kOptionsKey);
    ASSERT_EQ(dialog->MaxMinNames(), "Tape\r\n");
    const bool confirmed = ExecuteWith([this] {
        Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText("Vinyl");
        Control<TKVButton>(dialog, "pbSaveAs")->Click();
        Control<TKVButton>(dialog, "pbCancel")->Click();
    });
    EXPECT_FALSE(confirmed);
    // The second run of the same dialog. Taking the list afresh from the main settings' copy would
    // leave just "Tape" here.
    ExecuteWith([this] { EXPECT_EQ(dialog->MaxMinNames(), "Tape\r\nVinyl\r\n"); });
    EXPECT_EQ(RegReadString(kOptionsKey, "AutoTrackNames", ""), "Tape\r\nVinyl\r\n");
    EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('|').toStdString();
}

// The name box of a new dialog is empty. The error ends the saving before anything is written, so
// not even an empty list appears in the store.
TEST_F(RecorderOptionsTest, StoringAnOptionSetWithoutANameAsksForOne) {
    Control<TKVButton>(dialog, "pbSaveAs")->Click();
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages[0], "Please enter Name!");
    EXPECT_EQ(platform.kinds[0], kavoth::MsgKind::Error);
    EXPECT_EQ(Control<QComboBox>(dialog, "cbMaxMinNames")->count(), 0);
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kOptionsKey, "AutoTrackNames"));
}

TEST_F(RecorderOptionsTest, LengthRangesThatOverlapWarnWithoutChangingAnything) {
    // Both texts are compared to the letter, the order of their line break characters included, so
    // a change to the dialog's wording has to be made here too.
    const QString fromMaxSec = "Maximal value of \"Minimal Track Length\" should be less that\n\r"
                               "the minimal value of \"Maximal Track Length\"!";
    const QString fromMinMin =
        "Minimal value of \"Maxiaml Track Length\" should be greater that\n\r"
        "the maximal value of \"Minimum Track Length\"!";
    Control<TEditWord>(dialog, "dfnMinMin")->setText("5");
    // Seconds are compared with minutes: 5 minutes are 300 seconds, so 300 still passes and 301
    // warns.
    Control<TEditWord>(dialog, "dfnMaxSec")->setText("300");
    EXPECT_TRUE(platform.messages.isEmpty());
    Control<TEditWord>(dialog, "dfnMaxSec")->setText("301");
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages[0], fromMaxSec);
    EXPECT_EQ(platform.kinds[0], kavoth::MsgKind::Warning);
    // 4 minutes are 240 seconds, below the 301 set before. The message depends on the field that
    // was edited, and the value typed stays in either case.
    Control<TEditWord>(dialog, "dfnMinMin")->setText("4");
    ASSERT_EQ(platform.messages.size(), 2);
    EXPECT_EQ(platform.messages[1], fromMinMin);
    EXPECT_EQ(dialog->MaxSec(), 301);
    EXPECT_EQ(dialog->MinMin(), 4);
}

TEST_F(RecorderOptionsTest, OkWithAnEmptyFolderShowsThePathMessageTwiceAndConfirms) {
    const bool confirmed = ExecuteWith([this] {
        Control<QLineEdit>(dialog, "dfsDirectory")->clear();
        Control<TKVButton>(dialog, "pbOK")->Click();
    });
    EXPECT_TRUE(confirmed);
    // A single OK reports the empty path twice. The whole list is compared, so one message more or
    // fewer fails the test.
    EXPECT_EQ(platform.messages,
              QStringList({"Unable to create the path \"\".", "Unable to create the path \"\"."}));
    // The options went to the dialog's own key.
    EXPECT_EQ(RegReadInt(kOptionsKey, "MaxSec", 0), 180);
}

TEST_F(RecorderOptionsTest, OkCreatesTheTypedFolderAndNormalisesTheFields) {
    // Neither "new" nor "side a" exists yet, so OK has to create both; the slashes at the end must
    // not reach the stored path.
    const QString typed = Out() + "/new/side a//";
    const bool confirmed = ExecuteWith([&] {
        Control<QLineEdit>(dialog, "dfsDirectory")->setText(typed);
        Control<TEditWord>(dialog, "dfnMinNoiseGate")->setText("");
        // 70000 is above 65535, the largest value of the field's 16 bits. It becomes 0 with a
        // message, neither cut to the limit nor wrapped to 4464; the empty field becomes 0 without
        // one.
        Control<TEditWord>(dialog, "dfnMaxNoiseGate")->setText("70000");
        Control<TKVButton>(dialog, "pbOK")->Click();
    });
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(QFileInfo(Out() + "/new/side a").isDir());
    EXPECT_EQ(dialog->Directory(), Out() + "/new/side a");
    // OK also makes the folder the working directory of the process; TearDown puts the earlier one
    // back.
    EXPECT_EQ(QDir::currentPath(), Out() + "/new/side a");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMinNoiseGate")->text(), "0");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnMaxNoiseGate")->text(), "0");
    EXPECT_EQ(platform.messages, QStringList({"Value out of range"}));
    EXPECT_EQ(RegReadString(kOptionsKey, "Directory", ""), Out() + "/new/side a");
}

TEST_F(RecorderOptionsTest, OkWithAFieldThatIsNotANumberKeepsTheDialogOpen) {
    bool stayedOpen = false;
    ExecuteWith([&] {
        Control<TEditWord>(dialog, "dfnMaxMin")->setText("7o");
        Control<TKVButton>(dialog, "pbOK")->Click();
        // Noted inside the run, because the helper closes a dialog that is still open and it is
        // hidden once Execute returns.
        stayedOpen = dialog->isVisible();
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(platform.messages.isEmpty());
    // Just the last message is checked, so others may come before it. The letter o in "7o" is what
    // makes the text no number.
    EXPECT_EQ(platform.messages.last(), "'7o' is not a valid integer value");
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kOptionsKey, "MaxMin"));
}

TEST_F(RecorderOptionsTest, CancelAnswersFalseButTheFieldsKeepTheirTextsUntilTheNextExecute) {
    // Stores the 16 bits first, so that the next Execute has something to bring back.
    dialog->SaveAllOptions();
    const bool confirmed = ExecuteWith([this] {
        Control<QComboBox>(dialog, "cbBits")->setCurrentText("8");
        Control<TKVButton>(dialog, "pbCancel")->Click();
    });
    EXPECT_FALSE(confirmed);
    // After Cancel the getters still read the fields, so a caller has to go by the answer of
    // Execute. The next Execute loads the stored options before the dialog shows.
    EXPECT_EQ(dialog->Bits(), TRecBits::Bits8);
    ExecuteWith([this] { EXPECT_EQ(dialog->Bits(), TRecBits::Bits16); });
}

// Directory answers with the tree's folder and not the typed text: with the field cleared it still
// gives the folder created before.
TEST_F(RecorderOptionsTest, CreateFolderMovesTheTreeAndAnEmptyTextIsReported) {
    Control<QLineEdit>(dialog, "dfsDirectory")->setText(Out() + "/a/b/c");
    dialog->pbCreateFolderClick();
    EXPECT_EQ(dialog->Directory(), Out() + "/a/b/c");
    EXPECT_TRUE(platform.messages.isEmpty());
    Control<QLineEdit>(dialog, "dfsDirectory")->clear();
    dialog->pbCreateFolderClick();
    EXPECT_EQ(platform.messages, QStringList({"Unable to create the path \"\"."}));
    EXPECT_EQ(dialog->Directory(), Out() + "/a/b/c");
    // A missing folder is handled in two ways: the button creates it, while SetDirectory throws
    // and leaves it to the caller.
    EXPECT_THROW(dialog->SetDirectory(Out() + "/missing"), std::runtime_error);
}

} // namespace

// Built on the start folder as its output folder, the tree stands on it.
TEST_F(RecorderOptionsTest, TheTreeStandsOnTheOutputFolderAlsoWhenItIsTheStartFolder) {
    // The folder passed in is also the working directory that SetUp chose, so moving the tree
    // there is no change from where it starts.
    TFormRecorderOptions onStart(nullptr, platform, Out(), kOptionsKey);
    const auto* model = qobject_cast<const QFileSystemModel*>(
        Control<QTreeView>(&onStart, "lbSelectPath")->model());
    ASSERT_NE(model, nullptr);
    // Read from the tree's current row: with no row current the path would be empty, even if
    // Directory gave the right folder.
    EXPECT_EQ(model->filePath(Control<QTreeView>(&onStart, "lbSelectPath")->currentIndex()), Out());
    EXPECT_EQ(onStart.Directory(), Out());
}

// The edges of a track go wherever an option set goes (the dialog's key, a
// named set), and OK brings typed values into their ranges.
TEST_F(RecorderOptionsTest, TrackEdgesTravelWithTheOptionsAndOkClampsThem) {
    // The first number is the pre-roll in milliseconds, the second the quiet cut in seconds.
    EXPECT_EQ(dialog->TrackEdges(), (kavoth::settings::TrackEdgeOptions{0, 60}));
    Control<TEditWord>(dialog, "dfnPreRollMs")->setText("300");
    Control<TEditWord>(dialog, "dfnQuietCutSec")->setText("45");
    Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText("Radio");
    Control<TKVButton>(dialog, "pbSaveAs")->Click();
    EXPECT_EQ(RegReadInt(kOptionsKey + "\\Radio", "PreRollMs", -1), 300);
    EXPECT_EQ(RegReadInt(kOptionsKey + "\\Radio", "QuietCutSec", -1), 45);

    // Entering "Radio" while the box already holds it would be no change of text. The name is
    // cleared and the edges are set back to 0 and 60, so that the 300 and 45 below have to come
    // from the set.
    Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText("");
    dialog->SetTrackEdges({0, 60});
    Control<QComboBox>(dialog, "cbMaxMinNames")->setEditText("Radio");
    EXPECT_EQ(dialog->TrackEdges(), (kavoth::settings::TrackEdgeOptions{300, 45}));

    // One value above its range and one below: 4000 is brought down to 1000 and 2 up to 5. No
    // message is shown, unlike for a number too large for the field.
    Control<TEditWord>(dialog, "dfnPreRollMs")->setText("4000");
    Control<TEditWord>(dialog, "dfnQuietCutSec")->setText("2");
    // Called without a modal run, so Confirmed is what tells that OK went through.
    dialog->pbOKClick();
    EXPECT_TRUE(dialog->Confirmed());
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnPreRollMs")->text(), "1000");
    EXPECT_EQ(Control<TEditWord>(dialog, "dfnQuietCutSec")->text(), "5");
    EXPECT_EQ(RegReadInt(kOptionsKey, "PreRollMs", -1), 1000);

    ScriptedPlatform other;
    TFormRecorderOptions fresh(nullptr, other, QString(), kOptionsKey);
    // Nothing is loaded by hand: building the dialog reads its own key, where OK stored the values
    // already brought into range.
    EXPECT_EQ(fresh.TrackEdges(), (kavoth::settings::TrackEdgeOptions{1000, 5}));
    EXPECT_TRUE(platform.messages.isEmpty());
}
