// The "&Devices" command: the sound system's devices offered, the choice
// passed to the recorder, player and monitoring input, and a busy device.

#include "DevicesDialog.h"
#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "controls/TKVButton.h"
#include "dialogs/TFormAboutKavoth.h"
#include "dialogs/TFormDevices.h"
#include "support/Control.h"

#include <QComboBox>
#include <QLabel>

namespace {

using kavoth::audio::DeviceInfo;

// Drives the window's device command against a scripted sound system with two inputs and one
// output. Most tests go through UseDevicesDialog, which opens the dialog, records what it showed,
// makes a choice and closes it. They then read the device numbers back from the monitoring input,
// the recorder, the player and the window, which have to agree after the dialog closes. The last
// test uses the same modal polling for the About box.
class DevicesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Set after the base SetUp, when the window already exists, so the dialog has to read the
        // lists when it is opened.
        sound.setInputDevices({DeviceInfo{0, "Line In", 2}, DeviceInfo{1, "USB Turntable", 2}});
        sound.setOutputDevices({DeviceInfo{0, "Speakers", 2}});
    }
};

// Line p stands for device p - 1 of the sound system's list, for every line.
TEST_F(DevicesTest, EachLineChoosesTheDeviceItNamesAndIsHighlightedAfterwards) {
    const QStringList inputs = {"Default device", "Line In", "USB Turntable"};
    const QStringList outputs = {"Default device", "Speakers"};
    for (int line = 0; line < int(inputs.size()); ++line) {
        SCOPED_TRACE(inputs[line].toStdString());
        const int outLine = line % int(outputs.size());
        DevicesDialogLines seen;
        ASSERT_TRUE(UseDevicesDialog(*window, seen, [&](const DevicesDialogLines&) {
            return DevicesChoice{line, outLine};
        }));
        EXPECT_EQ(seen.recLines, inputs);
        EXPECT_EQ(seen.outLines, outputs);
        EXPECT_EQ(window->WaveIn->deviceId(), line - 1);
        EXPECT_EQ(window->WaveRecorder->deviceId(), line - 1);
        EXPECT_TRUE(window->WaveIn->isOpen());
        // Asks the sound system itself, so a number that was stored without reopening the input
        // would show up here.
        EXPECT_EQ(sound.lastCaptureDevice(), line - 1);
        EXPECT_EQ(window->WaveOutDeviceId, outLine - 1);
        EXPECT_EQ(window->WavePlayer->deviceId(), outLine - 1);
        EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('|').toStdString();

        // The second visit passes no choice and so closes with Cancel; it only reads which lines
        // are highlighted.
        DevicesDialogLines again;
        ASSERT_TRUE(UseDevicesDialog(*window, again));
        EXPECT_EQ(again.recCurrent, inputs[line]);
        EXPECT_EQ(again.outCurrent, outputs[outLine]);
    }
}

TEST_F(DevicesTest, CancelStillCopiesTheUnchangedDevicesToRecorderAndPlayer) {
    // Both numbers are set behind the dialog's back, so the recorder and player can learn them
    // only from the command.
    window->WaveIn->setDeviceId(1);
    window->WaveOutDeviceId = 0;
    DevicesDialogLines seen;
    ASSERT_TRUE(UseDevicesDialog(*window, seen, [](const DevicesDialogLines&) {
        return DevicesChoice{0, -1, false};
    }));
    EXPECT_EQ(window->WaveIn->deviceId(), 1);
    EXPECT_EQ(window->WaveRecorder->deviceId(), 1);
    EXPECT_EQ(window->WavePlayer->deviceId(), 0);
    EXPECT_EQ(sound.lastCaptureDevice(), 1);
}

TEST_F(DevicesTest, WhileRecordingTheCommandShowsNothing) {
    window->sbRecordClick();
    ASSERT_TRUE(window->WaveRecorder->isRecording());
    DevicesDialogLines seen;
    // False means that no dialog came up; the recording has to survive the attempt.
    EXPECT_FALSE(UseDevicesDialog(*window, seen));
    EXPECT_TRUE(window->WaveRecorder->isRecording());
}

TEST_F(DevicesTest, ABusyDeviceIsReported) {
    sound.setCaptureError("Device unavailable");
    DevicesDialogLines seen;
    ASSERT_TRUE(UseDevicesDialog(*window, seen,
                                 [](const DevicesDialogLines&) { return DevicesChoice{2}; }));
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages.front(), "Error while setting input/output device. Check if one or "
                                         "both devices you have chosen is busy");
    // The recorder keeps the chosen device even though the input could not be opened with it.
    EXPECT_EQ(window->WaveRecorder->deviceId(), 1);
    EXPECT_FALSE(window->WaveIn->isOpen());
}

TEST_F(DevicesTest, TheListsLookLikeTheTrackList) {
    QFont font = window->DisplayFont();
    font.setBold(true);
    window->ApplyDisplayFont(font, Qt::yellow, Qt::blue);
    QString sheet;
    bool bold = false;
    // Colours are looked for in the style sheet, where yellow is #ffff00 and blue #0000ff;
    // boldness comes through the widget's font.
    ASSERT_TRUE(WithModal<TFormDevices>(
        [&](TFormDevices* dialog) {
            sheet = Control<QComboBox>(dialog, "cbRecDevices")->styleSheet();
            bold = Control<QComboBox>(dialog, "cbRecDevices")->font().bold();
            dialog->CancelClick();
        },
        [&] { window->miInputDeviceClick(); }));
    EXPECT_TRUE(sheet.contains("#ffff00"));
    EXPECT_TRUE(sheet.contains("#0000ff"));
    EXPECT_TRUE(bold);
}

} // namespace

namespace {

TEST_F(MainWindowTest, AboutCommandShowsTheBoxWithTheWindowsWebLinks) {
    ASSERT_TRUE(WithModal<TFormAboutKavoth>(
        [](TFormAboutKavoth* about) {
            Control<TKVButton>(about, "pbHomepage")->Click();
            Control<TKVButton>(about, "pbEmail")->Click();
            // Close comes last, as it ends the modal loop that miAboutClick waits in.
            Control<TKVButton>(about, "pbClose")->Click();
        },
        [&] { window->miAboutClick(); }));
    EXPECT_EQ(platform.opened, QStringList({window->HomePageUrl(), window->SupportUrl()}));
    EXPECT_EQ(
        Control<QLabel>(Control<TFormAboutKavoth>(window, "FormAboutKavoth"), "lblProgram")->text(),
        "Kavoth Audio Recorder");
    EXPECT_EQ(
        Control<QLabel>(Control<TFormAboutKavoth>(window, "FormAboutKavoth"), "lblVersion")->text(),
        "Release 3.6.4");
}

} // namespace
