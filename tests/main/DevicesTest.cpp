// The "&Devices" command: the sound system's devices offered, the choice
// passed to the recorder, player and monitoring input, and a busy device.

#include "DevicesDialog.h"
#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "controls/TKVButton.h"
#include "dialogs/TFormAboutKavoth.h"
#include "dialogs/TFormDevices.h"
#include "main/RecorderCommandLine.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"

#include <QComboBox>
#include <QLabel>
#include <QStatusBar>

#include <thread>

namespace {

using kavoth::audio::DeviceInfo;

class DevicesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The ids run from 0 in list order, which is what lets the tests below compare a device id
        // with line - 1.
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
        // There are three input lines but two output lines, so the output line wraps: 0, 1, 0. The
        // player therefore goes to device 0 and then back to the default, -1.
        const int outLine = line % int(outputs.size());
        DevicesDialogLines seen;
        ASSERT_TRUE(UseDevicesDialog(*window, seen, [&](const DevicesDialogLines&) {
            // The third member is left out and keeps its default of true, so the dialog closes
            // with OK.
            return DevicesChoice{line, outLine};
        }));
        EXPECT_EQ(seen.recLines, inputs);
        EXPECT_EQ(seen.outLines, outputs);
        EXPECT_EQ(window->Controller().Input().deviceId(), line - 1);
        EXPECT_EQ(window->Controller().Recorder().deviceId(), line - 1);
        EXPECT_TRUE(window->Controller().Input().isOpen());
        EXPECT_EQ(sound.lastCaptureDevice(), line - 1);
        EXPECT_EQ(window->OutputDeviceId(), outLine - 1);
        EXPECT_EQ(window->Controller().Player().deviceId(), outLine - 1);
        EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('|').toStdString();

        DevicesDialogLines again;
        // Opened without a chooser, the dialog is only read and then cancelled, so looking at the
        // highlighted lines does not select anything new.
        ASSERT_TRUE(UseDevicesDialog(*window, again));
        EXPECT_EQ(again.recCurrent, inputs[line]);
        EXPECT_EQ(again.outCurrent, outputs[outLine]);
    }
}

TEST_F(DevicesTest, CancelStillCopiesTheUnchangedDevicesToRecorderAndPlayer) {
    // The ids are set outside the dialog, to values other than the default, so that a later -1
    // would show that the cancelled selection had been taken.
    window->Controller().Input().setDeviceId(1);
    window->SetOutputDeviceId(0);
    DevicesDialogLines seen;
    ASSERT_TRUE(UseDevicesDialog(*window, seen, [](const DevicesDialogLines&) {
        return DevicesChoice{0, -1, false};
    }));
    EXPECT_EQ(window->Controller().Input().deviceId(), 1);
    EXPECT_EQ(window->Controller().Recorder().deviceId(), 1);
    EXPECT_EQ(window->Controller().Player().deviceId(), 0);
    EXPECT_EQ(sound.lastCaptureDevice(), 1);
}

TEST_F(DevicesTest, WhileRecordingTheCommandShowsNothing) {
    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    DevicesDialogLines seen;
    // False means that no dialog opened, so the chooser never ran and the running recording must
    // be untouched.
    EXPECT_FALSE(UseDevicesDialog(*window, seen));
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
}

TEST_F(DevicesTest, ABusyDeviceIsReported) {
    // The error is set before the dialog opens, so it strikes when the chosen device is opened for
    // capture.
    sound.setCaptureError("Device unavailable");
    DevicesDialogLines seen;
    ASSERT_TRUE(UseDevicesDialog(*window, seen,
                                 [](const DevicesDialogLines&) { return DevicesChoice{2}; }));
    // An ASSERT, because front() on an empty list is undefined; the count also rules out a second
    // box for the same failure.
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages.front(), "Error while setting input/output device. Check if one or "
                                         "both devices you have chosen is busy");
    EXPECT_EQ(window->Controller().Recorder().deviceId(), 1);
    EXPECT_FALSE(window->Controller().Input().isOpen());
}

TEST_F(DevicesTest, TheListsLookLikeTheTrackList) {
    QFont font = window->DisplayFont();
    font.setBold(true);
    window->ApplyDisplayFont(font, Qt::yellow, Qt::blue);
    QString sheet;
    bool bold = false;
    ASSERT_TRUE(WithModal<TFormDevices>(
        [&](TFormDevices* dialog) {
            // The style and font are copied out while the dialog is open, and checked after it has
            // closed.
            sheet = Control<QComboBox>(dialog, "cbRecDevices")->styleSheet();
            bold = Control<QComboBox>(dialog, "cbRecDevices")->font().bold();
            dialog->CancelClick();
        },
        [&] { window->miInputDeviceClick(); }));
    // Qt::yellow is #ffff00 and Qt::blue is #0000ff. The comparison is case-sensitive, so the
    // sheet has to spell them in lower case.
    EXPECT_TRUE(sheet.contains("#ffff00"));
    EXPECT_TRUE(sheet.contains("#0000ff"));
    EXPECT_TRUE(bold);
}

// A sound server's devices: known by its names, numbered with holes.
class NamedDevicesTest : public MainWindowTest {
protected:
    NamedDevicesTest() {
        sound.setNamedInputDevices({DeviceInfo{4, "USB Turntable", 2, "usb_turntable"},
                                    DeviceInfo{9, "Monitor of Speakers", 2, "speakers.monitor"}});
        sound.setNamedOutputDevices({DeviceInfo{2, "Speakers", 2, "speakers"},
                                     DeviceInfo{7, "Headphones", 2, "headphones"}});
    }

    // Chooses the lines naming `input` and `output` in the dialog.
    void Choose(const QString& input, const QString& output) {
        DevicesDialogLines seen;
        ASSERT_TRUE(UseDevicesDialog(*window, seen, [&](const DevicesDialogLines& lines) {
            // indexOf gives -1 for a name that is not listed, which DevicesChoice takes as "leave
            // this list as it is". A misspelt name here would thus keep the current device without
            // failing.
            return DevicesChoice{int(lines.recLines.indexOf(input)),
                                 int(lines.outLines.indexOf(output))};
        }));
    }

    static QString Stored(const char* name) {
        // "(none)" is the fallback for a value that was never written.
        return kavoth::settings::RegReadString("Software\\Kavoth", name, "(none)");
    }
};

TEST_F(NamedDevicesTest, TheChosenLinesDeviceIsUsedAndStoredByItsName) {
    DevicesDialogLines seen;
    ASSERT_TRUE(UseDevicesDialog(*window, seen, [](const DevicesDialogLines&) {
        return DevicesChoice{2, 1};
    }));
    // The default line carries a device name in brackets, here that of the first input in the
    // list.
    EXPECT_EQ(seen.recLines, QStringList({"Default device (USB Turntable)", "USB Turntable",
                                          "Monitor of Speakers"}));
    EXPECT_EQ(window->Controller().Input().deviceId(), 9);
    EXPECT_EQ(window->Controller().Recorder().deviceId(), 9);
    EXPECT_EQ(sound.lastCaptureDevice(), 9);
    EXPECT_EQ(window->Controller().Player().deviceId(), 2);
    // The settings are written before they are read back below.
    window->SaveSettings();
    EXPECT_EQ(Stored("InputName"), "speakers.monitor");
    EXPECT_EQ(Stored("OutputName"), "speakers");
    // The numbers belong to the ALSA devices and stay as they were.
    EXPECT_EQ(Stored("Input"), "(none)");
}

// A device plugged in while the dialog is open: the sound system says so on
// its own thread, the window passes it on, and the lists follow.
TEST_F(NamedDevicesTest, ADevicePluggedInWhileTheDialogIsOpenIsListedAndTheChoiceKept) {
    QStringList before;
    QStringList after;
    QString current;
    ASSERT_TRUE(WithModal<TFormDevices>(
        [&](TFormDevices* dialog) {
            auto* rec = Control<QComboBox>(dialog, "cbRecDevices");
            rec->setCurrentIndex(2);
            before = {rec->itemText(0), rec->itemText(1), rec->itemText(2)};
            sound.setNamedInputDevices(
                {DeviceInfo{12, "Line In", 2, "line_in"},
                 DeviceInfo{4, "USB Turntable", 2, "usb_turntable"},
                 DeviceInfo{9, "Monitor of Speakers", 2, "speakers.monitor"}});
            std::thread([&] { sound.announceDevicesChanged(); }).join();
            // The wait runs the event loop, which lets a notice from the other thread reach the
            // window. Four lines are the default and three devices. An ASSERT failing here would
            // leave the callback before OKClick and so leave the dialog open.
            EXPECT_TRUE(QTest::qWaitFor([&] { return rec->count() == 4; }, 2000));
            for (int i = 0; i < rec->count(); ++i) {
                after << rec->itemText(i);
            }
            current = rec->currentText();
            dialog->OKClick();
        },
        [&] { window->miInputDeviceClick(); }));
    EXPECT_EQ(after, QStringList({"Default device (Line In)", "Line In", "USB Turntable",
                                  "Monitor of Speakers"}));
    EXPECT_EQ(current, "Monitor of Speakers");
    EXPECT_EQ(window->Controller().Input().deviceId(), 9);
}

// The next start finds the device by its name, wherever the sound system
// now numbers and lists it.
TEST_F(NamedDevicesTest, TheChoiceIsFoundByNameAfterACardWasPluggedInBeforeIt) {
    Choose("USB Turntable", "Headphones");
    // The turntable moves from id 4 to 1 and the headphones from 7 to 3. Neither old number exists
    // in the new lists, so only the name can lead to the right device.
    sound.setNamedInputDevices({DeviceInfo{0, "Line In", 2, "line_in"},
                                DeviceInfo{1, "USB Turntable", 2, "usb_turntable"}});
    sound.setNamedOutputDevices({DeviceInfo{0, "HDMI", 2, "hdmi"},
                                 DeviceInfo{1, "Speakers", 2, "speakers"},
                                 DeviceInfo{3, "Headphones", 2, "headphones"}});
    Restart();
    EXPECT_EQ(window->Controller().Input().deviceId(), 1);
    EXPECT_EQ(window->Controller().Recorder().deviceId(), 1);
    EXPECT_EQ(window->Controller().Player().deviceId(), 3);
    // An empty status bar means that no device was reported as missing.
    EXPECT_EQ(window->statusBar()->currentMessage(), "");
}

// A stored device that is not there: the default device stands in, the
// status bar says so (no box), and the name stays stored, so the device is
// used again at a start where it is back.
TEST_F(NamedDevicesTest, AMissingDeviceGivesWayToTheDefaultButStaysStored) {
    Choose("USB Turntable", "Headphones");
    sound.setNamedInputDevices({DeviceInfo{0, "Line In", 2, "line_in"}});
    sound.setNamedOutputDevices({DeviceInfo{0, "Speakers", 2, "speakers"}});
    Restart();
    EXPECT_EQ(window->Controller().Input().deviceId(), -1);
    EXPECT_EQ(window->Controller().Recorder().deviceId(), -1);
    EXPECT_EQ(window->Controller().Player().deviceId(), -1);
    // The message quotes the stored names, not the display names, with one sentence for each
    // missing device.
    EXPECT_EQ(window->statusBar()->currentMessage(),
              "The recording device \"usb_turntable\" is not connected; the default device is "
              "used. The playback device \"headphones\" is not connected; the default device is "
              "used.");
    EXPECT_TRUE(platform.messages.isEmpty());
    // Looked at and closed with OK, the fallback is no new choice.
    DevicesDialogLines seen;
    ASSERT_TRUE(
        UseDevicesDialog(*window, seen, [](const DevicesDialogLines&) { return DevicesChoice{}; }));
    EXPECT_EQ(seen.recCurrent, "Default device (Line In)");

    // This restart happens with both devices still absent, so the name must also survive a start
    // that falls back again.
    Restart();
    EXPECT_EQ(Stored("InputName"), "usb_turntable");
    // The devices return under ids 5 and 6 instead of 4 and 7, so again only the name can match
    // them.
    sound.setNamedInputDevices({DeviceInfo{0, "Line In", 2, "line_in"},
                                DeviceInfo{5, "USB Turntable", 2, "usb_turntable"}});
    sound.setNamedOutputDevices(
        {DeviceInfo{0, "Speakers", 2, "speakers"}, DeviceInfo{6, "Headphones", 2, "headphones"}});
    Restart();
    EXPECT_EQ(window->Controller().Input().deviceId(), 5);
    EXPECT_EQ(window->Controller().Player().deviceId(), 6);
}

// --list-devices prints what the dialog lists, keyed as the settings keep it.
TEST_F(NamedDevicesTest, TheDeviceListTextShowsTheDialogsLinesWithTheStoredNames) {
    DevicesDialogLines seen;
    ASSERT_TRUE(UseDevicesDialog(*window, seen));
    QStringList expected = {"Input devices:"};
    // The keys follow the order of the dialog's lines. The default line has no device of its own
    // and uses PulseAudio's name for the default source.
    const QStringList inKeys = {"@DEFAULT_SOURCE@", "usb_turntable", "speakers.monitor"};
    for (int i = 0; i < seen.recLines.size(); ++i) {
        // value() gives an empty string past the end of the keys, so an unexpected extra line
        // shows up as a text mismatch and not as an out-of-range access.
        expected << inKeys.value(i) + "\t" + seen.recLines[i];
    }
    expected << "Output devices:";
    const QStringList outKeys = {"@DEFAULT_SINK@", "speakers", "headphones"};
    for (int i = 0; i < seen.outLines.size(); ++i) {
        expected << outKeys.value(i) + "\t" + seen.outLines[i];
    }
    EXPECT_EQ(kavoth::RecorderCommandLine::DeviceListText(sound), expected.join('\n') + '\n');
}

} // namespace

namespace {

TEST_F(MainWindowTest, AboutCommandShowsTheBoxWithTheWindowsWebLinks) {
    ASSERT_TRUE(WithModal<TFormAboutKavoth>(
        [](TFormAboutKavoth* about) {
            // The order of the clicks matters, as the opened addresses are compared as an ordered
            // list. The last click closes the box and lets the command return.
            Control<TKVButton>(about, "pbHomepage")->Click();
            Control<TKVButton>(about, "pbEmail")->Click();
            Control<TKVButton>(about, "pbClose")->Click();
        },
        [&] { window->miAboutClick(); }));
    EXPECT_EQ(platform.opened, QStringList({window->HomePageUrl(), window->SupportUrl()}));
    // The box can still be found by name under the window after it has closed, so its labels are
    // read here.
    EXPECT_EQ(
        Control<QLabel>(Control<TFormAboutKavoth>(window, "FormAboutKavoth"), "lblProgram")->text(),
        "Kavoth Audio Recorder");
    // The version is spelled out, so this expectation has to change together with the text the box
    // shows.
    EXPECT_EQ(
        Control<QLabel>(Control<TFormAboutKavoth>(window, "FormAboutKavoth"), "lblVersion")->text(),
        "Release 3.6.4");
}

} // namespace
