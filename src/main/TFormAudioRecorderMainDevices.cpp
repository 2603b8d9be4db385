// Timer recording, the devices, the track list's font and colours and the
// about box, as commands of the main window; and the guards of unattended
// recording: the machine stays awake, and an armed schedule that will not
// fit in the output folder is reported.

#include "main/TFormAudioRecorderMain.h"

#include "controls/TLevelMeter.h"
#include "dialogs/TFormAboutKavoth.h"
#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormAudioTimer.h"
#include "dialogs/TFormDevices.h"
#include "dialogs/TFormRecorderOptions.h"
#include "dialogs/TFormSelectFont.h"
#include "main/FreeSpace.h"
#include "main/SleepInhibitor.h"
#include "main/TTrackGrid.h"
#include "platform/Platform.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using kavoth::MsgKind;
using kavoth::audio::DeviceInfo;

namespace {

const QString kDeviceBusy = "Error while setting input/output device. Check if one or both "
                            "devices you have chosen is busy";

// The devices of one direction, as the sound system lists them when the
// dialog opens and each time devices come or go while it is open. The list
// holds the default device besides the numbered ones, and a sound server's
// devices keep their numbers while others come and go, so a device is found
// by its number, never by its place in the list.
class DeviceList : public TFormDevices::Component {
public:
    using Reader = std::function<std::vector<DeviceInfo>()>;
    DeviceList(Reader read, QString& key, bool named)
        : FRead(std::move(read)), FDevices(FRead()), FKey(key), FNamed(named) {}
    int DeviceCount() override { return static_cast<int>(DeviceIds().size()); }
    std::vector<int> DeviceIds() override {
        std::vector<int> ids;
        for (const DeviceInfo& d : FDevices) {
            if (d.id != kavoth::audio::kDefaultDevice) {
                ids.push_back(d.id);
            }
        }
        return ids;
    }
    QString DeviceName(int device) override {
        for (const DeviceInfo& d : FDevices) {
            if (d.id == device) {
                return QString::fromStdString(d.name);
            }
        }
        throw std::out_of_range("no device " + std::to_string(device));
    }
    void Refresh() override { FDevices = FRead(); }

protected:
    // A device the user picked in place of the current one is kept by the
    // sound server's name for it. The same line confirmed keeps the stored
    // name, even while that device is missing and its default stands in.
    void NoteChoice(int device, int current) {
        if (!FNamed || device == current) {
            return;
        }
        for (const DeviceInfo& d : FDevices) {
            if (d.id == device && !d.key.empty()) {
                FKey = QString::fromStdString(d.key);
            }
        }
    }

private:
    Reader FRead;
    std::vector<DeviceInfo> FDevices;
    QString& FKey;
    bool FNamed;
};

class InputComponent : public DeviceList {
public:
    InputComponent(kavoth::audio::SoundSystem& sound, kavoth::audio::WaveIn& input, QString& key)
        : DeviceList([&sound] { return sound.inputDevices(); }, key, sound.namesDevices()),
          FInput(input) {}
    int DeviceId() override { return FInput.deviceId(); }
    void SetDeviceId(int device) override {
        NoteChoice(device, FInput.deviceId());
        FInput.setDeviceId(device);
    }

private:
    kavoth::audio::WaveIn& FInput;
};

class OutputComponent : public DeviceList {
public:
    OutputComponent(kavoth::audio::SoundSystem& sound, int& deviceId, QString& key)
        : DeviceList([&sound] { return sound.outputDevices(); }, key, sound.namesDevices()),
          FDeviceId(deviceId) {}
    int DeviceId() override { return FDeviceId; }
    void SetDeviceId(int device) override {
        NoteChoice(device, FDeviceId);
        FDeviceId = device;
    }

private:
    int& FDeviceId;
};

// Maroon, red and teal make the meters unreadable.
bool PoorOnMeters(const QColor& colour) {
    const int position = TFormSelectFont::PalettePosition(colour);
    return position == 1 || position == 9 || position == 6;
}

QString FontDeclarations(const QFont& font, int pointSize) {
    QString text =
        QString("font-family: \"%1\"; font-weight: %2; font-style: %3; "
                "text-decoration: %4;")
            .arg(font.family(), font.bold() ? "bold" : "normal",
                 font.italic() ? "italic" : "normal",
                 font.underline() ? "underline" : (font.strikeOut() ? "line-through" : "none"));
    if (pointSize > 0) {
        text += QString(" font-size: %1pt;").arg(pointSize);
    }
    return text;
}

} // namespace

void TFormAudioRecorderMain::ConnectDeviceCommands() {
    FDisplayFont = Grid->font();
    FreeBytesOf = &FreeSpace::BytesAvailable;
    FSleepInhibitor = new kavoth::SleepInhibitor(kavoth::SleepInhibitor::Logind(), this);

    connect(miTimer, &QAction::triggered, this, &TFormAudioRecorderMain::miTimerClick);
    connect(miInputDevice, &QAction::triggered, this, &TFormAudioRecorderMain::miInputDeviceClick);
    connect(miFont, &QAction::triggered, this, &TFormAudioRecorderMain::miFontClick);
    connect(sbFont, &QToolButton::clicked, this, &TFormAudioRecorderMain::miFontClick);
    connect(miAbout, &QAction::triggered, this, &TFormAudioRecorderMain::miAboutClick);

    connect(FormAudioTimer, &TFormAudioTimer::ScheduleRunningChanged, this,
            &TFormAudioRecorderMain::TimerScheduleChanged);
    // Connected after the window's own stop handler, so that a split which
    // restarts the recorder at once never lets go of the guard.
    connect(&FController.Recorder(), &kavoth::audio::TrackRecorder::started, this,
            &TFormAudioRecorderMain::UpdateSleepGuard);
    connect(&FController.Recorder(), &kavoth::audio::TrackRecorder::stopped, this,
            &TFormAudioRecorderMain::UpdateSleepGuard);
    connect(&FController.Recorder(), &kavoth::audio::TrackRecorder::failed, this,
            &TFormAudioRecorderMain::UpdateSleepGuard);

    // The sound system calls this on a thread of its own (the sound server
    // connection's): the window hears of it from its own event loop, which
    // may be a modal dialog's.
    FSound.setDevicesChanged([this] {
        QMetaObject::invokeMethod(this, &TFormAudioRecorderMain::SoundDevicesChanged,
                                  Qt::QueuedConnection);
    });
}

// ---- Timer recording --------------------------------------------------------

void TFormAudioRecorderMain::miTimerClick() {
    // A free window: the schedule runs whether it is shown or not.
    FormAudioTimer->show();
    FormAudioTimer->raise();
    FormAudioTimer->activateWindow();
}

void TFormAudioRecorderMain::TimerScheduleChanged(bool running) {
    UpdateSleepGuard();
    if (running) {
        // A modal warning during start-up would let the schedule's ticks
        // run a recording before the window is ready for one.
        if (FController.state() == RecorderController::State::StartingUp) {
            FScheduleWarningAfterStartUp = true;
        } else {
            WarnIfScheduleWillNotFit();
        }
    }
}

void TFormAudioRecorderMain::UpdateSleepGuard() {
    // A recording waiting for its lost input is still running.
    FSleepInhibitor->SetRecording(FController.Recorder().isRecording() ||
                                  FController.WaitingForInput());
    FSleepInhibitor->SetTimerArmed(FormAudioTimer->ScheduleRunning());
}

void TFormAudioRecorderMain::WarnIfScheduleWillNotFit() {
    try {
        const bool stereo = FormRecorderOptions->Mode() == TRecMode::Stereo;
        const std::int64_t bytesPerSecond =
            static_cast<std::int64_t>(FormRecorderOptions->SampleRate()) *
            (SampleBitsOf(FormRecorderOptions->Bits()) / 8) * (stereo ? 2 : 1);
        const QDateTime now = FPlatform.Now();
        const std::int64_t needed = FreeSpace::BytesNeeded(
            bytesPerSecond, FormAudioTimer->StartMoment(), FormAudioTimer->StopMoment(), now);
        const QString folder =
            FormAudioFileInfo->Path().isEmpty() ? OutputFolder() : FormAudioFileInfo->Path();
        const std::int64_t available = FreeBytesOf ? FreeBytesOf(folder) : -1;
        const QString warning = FreeSpace::Warning(needed, available);
        if (!warning.isEmpty()) {
            FPlatform.MessageBox(this, MsgKind::Warning, warning, kavoth::mbOK);
        }
    } catch (const std::exception&) {
        // The check is advice; the timer is armed either way.
    }
}

// ---- Devices ----------------------------------------------------------------

void TFormAudioRecorderMain::miInputDeviceClick() {
    TFormDevices dialog(this);
    try {
        dialog.ApplyLook(FDisplayFont, FDisplayText, FDisplayBackground);
        if (!FController.May(RecorderController::Command::ChangeDevices) ||
            FController.Recorder().isRecording() || FController.Player().isPlaying()) {
            return;
        }
        FController.Input().close();
        FController.Recorder().closeInput();
        InputComponent input(FSound, FController.Input(), FInputKey);
        OutputComponent output(FSound, WaveOutDeviceId, FOutputKey);
        std::exception_ptr failure;
        // Devices that come or go while it is open reach the dialog.
        FDevicesDialog = &dialog;
        try {
            dialog.SelectDevices(input, output);
        } catch (...) {
            failure = std::current_exception();
        }
        FDevicesDialog = nullptr;
        // Whatever the dialog did, the recorder and the player follow the
        // monitoring input and the output, and the meters show live input.
        FController.Recorder().setDeviceId(FController.Input().deviceId());
        FController.Player().setDeviceId(WaveOutDeviceId);
        FConnector.setInput(&FController.Input().tap());
        if (failure) {
            std::rethrow_exception(failure);
        }
        FController.Input().start();
    } catch (const std::exception&) {
        FPlatform.MessageBox(this, MsgKind::Information, kDeviceBusy, kavoth::mbOK);
    }
}

// ---- Font and colour --------------------------------------------------------

void TFormAudioRecorderMain::miFontClick() {
    if (!FController.May(RecorderController::Command::ChangeOptions)) {
        return;
    }
    try {
        TFormSelectFont dialog(this, FPlatform, "::/Menus/fontbackground.htm");
        dialog.ShowChoice(FDisplayFont, FDisplayText, FDisplayBackground);
        if (dialog.Execute()) {
            QFont font = FDisplayFont;
            QColor text;
            QColor background;
            dialog.GetChoice(font, text, background);
            ApplyDisplayFont(font, text, background);
        }
    } catch (const std::exception&) {
        // The display stays as it was.
    }
}

void TFormAudioRecorderMain::ApplyDisplayFont(const QFont& font, const QColor& background) {
    ApplyDisplayFont(font, FDisplayText, background);
}

void TFormAudioRecorderMain::ApplyDisplayFont(const QFont& font, const QColor& textColour,
                                              const QColor& background) {
    QColor text = textColour;
    QColor back = background;
    // Text the colour of its background cannot be read.
    if (back.rgb() == text.rgb()) {
        text = QColor(0x00, 0xFF, 0x00);
        back = QColor(Qt::black);
    }
    SetDisplayTextColour(text);
    SetDisplayTypeface(font.family());
    SetDisplayTextStyle(font);
    SetDisplayBackground(back);
    FormRecorderOptions->ApplyLook(FDisplayFont, FDisplayText, FDisplayBackground);
    FormAudioFileInfo->ApplyLook(FDisplayFont, FDisplayText, FDisplayBackground);
}

void TFormAudioRecorderMain::SetDisplayBackground(const QColor& colour) {
    FDisplayBackground = colour;
    const QColor meters = PoorOnMeters(colour) ? QColor(Qt::black) : colour;
    levelLeft->SetBackgroundColor(meters);
    levelRight->SetBackgroundColor(meters);
    RestyleDisplay();
}

void TFormAudioRecorderMain::SetDisplayTextColour(const QColor& colour) {
    FDisplayText = colour;
    const QColor bars = PoorOnMeters(colour) ? QColor(0x00, 0xFF, 0x00) : colour;
    levelLeft->SetBarColor(bars);
    levelRight->SetBarColor(bars);
    RestyleDisplay();
}

void TFormAudioRecorderMain::SetDisplayTextStyle(const QFont& style) {
    FDisplayFont.setBold(style.bold());
    FDisplayFont.setItalic(style.italic());
    FDisplayFont.setUnderline(style.underline());
    FDisplayFont.setStrikeOut(style.strikeOut());
    RestyleDisplay();
}

void TFormAudioRecorderMain::SetDisplayTypeface(const QString& name) {
    FDisplayFont.setFamily(name);
    RestyleDisplay();
}

void TFormAudioRecorderMain::SetDisplayTextSize(int pointSize) {
    FDisplaySize = pointSize;
    RestyleDisplay();
}

void TFormAudioRecorderMain::RestyleDisplay() {
    const QString text = FDisplayText.name();
    const QString back = FDisplayBackground.name();
    const QString font = FontDeclarations(FDisplayFont, FDisplaySize);
    const QColor meterBack =
        PoorOnMeters(FDisplayBackground) ? QColor(Qt::black) : FDisplayBackground;
    Grid->setStyleSheet(QString("QTableView { background-color: %2; color: %1; gridline-color: "
                                "%1; selection-background-color: %1; selection-color: %2; %3 }")
                            .arg(text, back, font));
    cbAutoTrackName->setStyleSheet(
        QString("QComboBox { color: %1; background-color: %2; border: 1px solid %1; %3 }")
            .arg(text, back, font));
    for (QLabel* label : {lblTime, lblSize}) {
        label->setStyleSheet(
            QString("QLabel { color: %1; background-color: %2; %3 }").arg(text, back, font));
    }
    PanelGrid->setStyleSheet(
        QString("QWidget#PanelGrid { color: %1; background-color: %2; }").arg(text, back));
    PanelMeters->setAttribute(Qt::WA_StyledBackground, true);
    PanelMeters->setStyleSheet(QString("QWidget#PanelMeters { color: %1; background-color: %2; }")
                                   .arg(text, meterBack.name()));
    // The sheets carry the typeface and style; a control keeps the size it
    // inherits unless one was set. Polished now, so that font() answers the
    // new look before the window is next shown.
    for (QWidget* w : {static_cast<QWidget*>(Grid), static_cast<QWidget*>(cbAutoTrackName),
                       static_cast<QWidget*>(lblTime), static_cast<QWidget*>(lblSize)}) {
        w->ensurePolished();
    }
    // The counters change about ten times a second. Filled with their own
    // background they cover what lies behind them, so that a new reading
    // repaints the read-out alone and not the panels beneath it.
    for (QLabel* label : {lblTime, lblSize}) {
        label->setAutoFillBackground(true);
    }
    Grid->viewport()->setAutoFillBackground(true);
}

// ---- About box --------------------------------------------------------------

void TFormAudioRecorderMain::miAboutClick() {
    FormAboutKavoth->SetLinks(HomePageUrl(), SupportUrl());
    FormAboutKavoth->exec();
}
