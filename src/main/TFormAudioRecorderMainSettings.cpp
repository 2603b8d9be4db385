// The main window's settings, the auto-split presets, the general options
// command, help and web links, and the first run.

#include "main/TFormAudioRecorderMain.h"

#include "controls/TBitmapSlider.h"
#include "controls/TKVHHCtrl.h"
#include "controls/TStringFunc.h"
#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormAudioTimer.h"
#include "dialogs/TFormRecorderOptions.h"
#include "dialogs/TFormTrackNames.h"
#include "main/TerminationWatcher.h"
#include "platform/Platform.h"
#include "settings/KVRegistry.h"
#include "settings/SplitSettingsStore.h"
#include "settings/SplitSliders.h"
#include "settings/StoredSplitSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

#include <exception>
#include <limits>
#include <vector>

using kavoth::MsgKind;
using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::HKEY_LOCAL_MACHINE;
using kavoth::settings::RegReadBool;
using kavoth::settings::RegReadInt;
using kavoth::settings::RegReadString;
using kavoth::settings::RegReadValue;
using kavoth::settings::RegValueExists;
using kavoth::settings::RegWriteValue;
using kavoth::settings::SplitSettingsStore;

namespace {

const QString& kSettingsKey = SplitSettingsStore::kMainKey;
const QString kTrackNamesKey = "Software\\Kavoth\\Track Names";
const QString kLinksKey = "SOFTWARE\\Kavoth\\InternetLinks";

// Colours are stored as the platform's 32-bit values, red in the low byte.
int ColorToInt(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QColor ColorFromInt(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void WriteInt(const QString& name, int value) {
    RegWriteValue(HKEY_CURRENT_USER, kSettingsKey, name, value);
}

void WriteBool(const QString& name, bool value) {
    RegWriteValue(HKEY_CURRENT_USER, kSettingsKey, name, value);
}

void WriteString(const QString& name, const QString& value) {
    RegWriteValue(HKEY_CURRENT_USER, kSettingsKey, name, value);
}

// How long the status bar says that a stored device is missing.
constexpr int kDeviceNoticeMs = 60000;

// The sound server's name of the listed device `id`; empty when none is.
QString DeviceKey(const std::vector<kavoth::audio::DeviceInfo>& devices, int id) {
    for (const kavoth::audio::DeviceInfo& device : devices) {
        if (device.id == id) {
            return QString::fromStdString(device.key);
        }
    }
    return QString();
}

// Inserts `name` where a list sorted without regard to case keeps it.
void AddSorted(QComboBox* box, const QString& name) {
    int at = 0;
    while (at < box->count() &&
           QString::compare(box->itemText(at), name, Qt::CaseInsensitive) <= 0) {
        ++at;
    }
    box->insertItem(at, name);
}

kavoth::settings::PresetList Presets(const QComboBox* box) {
    kavoth::settings::PresetList list;
    for (int i = 0; i < box->count(); ++i) {
        list.names << box->itemText(i);
    }
    list.text = box->currentText();
    return list;
}

} // namespace

void TFormAudioRecorderMain::ConnectSettingsCommands() {
    connect(miGeneralOptions, &QAction::triggered, this,
            &TFormAudioRecorderMain::miGeneralOptionsClick);
    connect(miDestination, &QAction::triggered, this, &TFormAudioRecorderMain::miDestinationClick);
    connect(sbEject, &QToolButton::clicked, this, &TFormAudioRecorderMain::miDestinationClick);
    connect(miIndex, &QAction::triggered, this, &TFormAudioRecorderMain::miIndexClick);
    connect(sbHelp, &QToolButton::clicked, this, &TFormAudioRecorderMain::miIndexClick);
    connect(miFAQ, &QAction::triggered, this, &TFormAudioRecorderMain::miFAQClick);
    connect(sbBrowser, &QToolButton::clicked, this, &TFormAudioRecorderMain::sbBrowserClick);
    connect(sbEmail, &QToolButton::clicked, this, &TFormAudioRecorderMain::sbEmailClick);
    connect(pbAutoRackName, &QPushButton::clicked, this,
            &TFormAudioRecorderMain::pbAutoRackNameClick);
    // Only the preset button adds names; Enter in the box must not.
    cbAutoTrackName->setInsertPolicy(QComboBox::NoInsert);
    connect(cbAutoTrackName, &QComboBox::editTextChanged, this,
            &TFormAudioRecorderMain::cbAutoTrackNameChange);

    // F1 answers in the window and, while one is open, in its menus, which
    // are windows of their own.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TFormAudioRecorderMain::HelpRequest);
    for (QMenu* menu : {miSession, miInput, miMP3, miOptions, miHelp}) {
        auto* menuF1 = new QShortcut(QKeySequence(Qt::Key_F1), menu);
        connect(menuF1, &QShortcut::activated, this, &TFormAudioRecorderMain::HelpRequest);
    }
}

// ---- Settings -------------------------------------------------------------

void TFormAudioRecorderMain::SaveSettings() {
    FormRecorderOptions->SaveOptions(kSettingsKey);
    try {
        SaveSplitPreset(kSettingsKey);
        if (FSound.namesDevices()) {
            // By the sound server's names; the numbers stay those of the
            // ALSA devices, for a start without the server.
            WriteString("InputName", FInputKey.isEmpty() ? DeviceKey(FSound.inputDevices(),
                                                                     FController.Input().deviceId())
                                                         : FInputKey);
            WriteString("OutputName", FOutputKey.isEmpty()
                                          ? DeviceKey(FSound.outputDevices(), WaveOutDeviceId)
                                          : FOutputKey);
        } else {
            WriteInt("Input", FController.Input().deviceId());
            WriteInt("Output", WaveOutDeviceId);
        }
        SplitSettingsStore::WriteAutoSplit(cbAutoTrack->isChecked());
        WriteInt("GridColor", ColorToInt(DisplayTextColour()));
        WriteInt("GridBackGroundColor", ColorToInt(DisplayBackground()));
        // The track list's font itself, so that it comes back at the next
        // start.
        WriteString("GridFont", DisplayFont().toString());
        SplitSettingsStore::WritePresetList(Presets(cbAutoTrackName));
        SplitSettingsStore::WriteOptionSetNames(kSettingsKey, FormRecorderOptions->MaxMinNames());
        FController.StoreTrackCounter();
        SplitSettingsStore::WritePanel(Panel());
        SplitSettingsStore::WriteQuietCut(cbQuietCut->isChecked());
        SplitSettingsStore::WriteDisableTimeCounters(miDisableTimeCounters->isChecked());
        WriteBool("ShowWaveform", miShowWaveform->isChecked());
        WriteString("m3uFile", FSessionPlaylistPath);
        FormRecorderOptions->SaveOptions(kSettingsKey);
        FormAudioTimer->SaveTimer(TFormAudioTimer::kTimerKey);
        FormAudioFileInfo->SaveSourceData(kSettingsKey);
        FormTrackNames->SaveTrackNames(kTrackNamesKey);
    } catch (const std::exception&) {
        // Saving never stops the window from closing; what was not reached
        // keeps its stored value.
    }
}

void TFormAudioRecorderMain::LoadSettings() {
    FormRecorderOptions->LoadOptions(kSettingsKey);
    ShowOutputOptions();
    try {
        // The sliders (the selected preset's positions among them), the
        // switches and the volume, as the file splitter takes them too.
        ShowStoredSplitSettings(kavoth::settings::StoredSplitSettings::Load());

        if (FSound.namesDevices()) {
            FindStoredDevices();
        } else {
            FController.Input().setDeviceId(
                RegReadInt(kSettingsKey, "Input", FController.Input().deviceId()));
            WaveOutDeviceId = RegReadInt(kSettingsKey, "Output", WaveOutDeviceId);
        }
        FController.Recorder().setDeviceId(FController.Input().deviceId());
        FController.Player().setDeviceId(WaveOutDeviceId);

        const QColor text = ColorFromInt(RegReadInt(kSettingsKey, "GridColor", 65280));
        const QColor background = ColorFromInt(RegReadInt(kSettingsKey, "GridBackGroundColor", 0));
        // A font stored as text comes back; anything else stored under the
        // name (older four-byte blocks) reads as the current font.
        QFont font = DisplayFont();
        const QString storedFont = RegReadString(kSettingsKey, "GridFont", QString());
        if (!storedFont.isEmpty()) {
            QFont restored;
            if (restored.fromString(storedFont)) {
                font = restored;
            }
        }
        ApplyDisplayFont(font, text, background);

        {
            // Setting the list and the text runs no handler: the selected
            // preset's positions are on the sliders already.
            const QSignalBlocker quiet(cbAutoTrackName);
            const kavoth::settings::PresetList list =
                SplitSettingsStore::ReadPresetList(Presets(cbAutoTrackName));
            cbAutoTrackName->clear();
            for (const QString& name : list.names) {
                AddSorted(cbAutoTrackName, name);
            }
            cbAutoTrackName->setEditText(list.text);
        }
        FormRecorderOptions->SetMaxMinNames(SplitSettingsStore::ReadOptionSetNames(
            kSettingsKey, FormRecorderOptions->MaxMinNames()));
        FController.LoadTrackCounter();
        miShowWaveform->setChecked(RegReadBool(kSettingsKey, "ShowWaveform", false));
        FSessionPlaylistPath = RegReadString(kSettingsKey, "m3uFile", FSessionPlaylistPath);

        FormRecorderOptions->LoadOptions(kSettingsKey);
        FormAudioTimer->LoadTimer(TFormAudioTimer::kTimerKey);
        FormAudioFileInfo->LoadSourceData(kSettingsKey);
        FormTrackNames->LoadTrackNames(kTrackNamesKey);
        ShowOutputOptions();
    } catch (const std::exception&) {
        // Loading stops here silently; what was not reached keeps its state.
    }
}

void TFormAudioRecorderMain::ShowStoredSplitSettings(
    const kavoth::settings::StoredSplitSettings& stored) {
    const kavoth::engine::SplitSettings& split = stored.split;
    ShowSliders(stored.Sliders());
    // The boxes take the state the store reached with the same rules, so
    // setting them in this order runs no rule that changes it again.
    cbAutoTrack->setChecked(split.autoTrack);
    cbAutoStart->setChecked(split.autoStart);
    Volume->SetPosition(split.volume);
    cbAllowMute->setChecked(split.allowMute);
    cbAllowMaxRec->setChecked(split.allowMaxRec);
    cbQuietCut->setChecked(split.quietCut);
    miDisableTimeCounters->setChecked(split.disableTimeCounters);
    FController.SetTrackEdges({stored.preRollMs, split.quietCutLeadSec});
}

void TFormAudioRecorderMain::FindStoredDevices() {
    FInputKey = RegReadString(kSettingsKey, "InputName", QString());
    FOutputKey = RegReadString(kSettingsKey, "OutputName", QString());
    QStringList missing;
    // A device that is not there now is not forgotten: its name stays
    // stored, and the next start finds it when it is plugged in again.
    const auto find = [&missing](const QString& key, int found, const QString& direction) {
        if (key.isEmpty()) {
            return kavoth::audio::kDefaultDevice;
        }
        if (found == kavoth::audio::kNoDevice) {
            missing << QString("The %1 device \"%2\" is not connected; the default device is used.")
                           .arg(direction, key);
            return kavoth::audio::kDefaultDevice;
        }
        return found;
    };
    FController.Input().setDeviceId(
        find(FInputKey, FSound.inputDeviceByKey(FInputKey.toStdString()), "recording"));
    WaveOutDeviceId =
        find(FOutputKey, FSound.outputDeviceByKey(FOutputKey.toStdString()), "playback");
    FController.Player().setDeviceId(WaveOutDeviceId);
    if (!missing.isEmpty()) {
        // Said in the status bar, not in a box: an unattended start (the
        // timer, a login) records from the default device and waits for
        // nobody.
        statusBar()->showMessage(missing.join(' '), kDeviceNoticeMs);
    }
}

void TFormAudioRecorderMain::CommitTrackStart() {
    // Stored now, not only when the window closes: after a crash, a power cut
    // or a kill the next start would count from an older number, or take a
    // name from the list again, and its first track would truncate a
    // recording already on disk. Each write is atomic and both land before
    // the file exists, so a program ended between them has created nothing
    // under the name that was not stored.
    FController.StoreTrackCounter();
    FormTrackNames->SaveListConsumption(kTrackNamesKey);
    FormAudioFileInfo->TrackStarting();
}

// ---- Auto-split presets ---------------------------------------------------

kavoth::settings::SplitPositions TFormAudioRecorderMain::SliderPositions() const {
    return {NoiseGate->Position(), WhideGate->Position(), MinSec->Position(), MaxMin->Position()};
}

kavoth::settings::SplitPanel TFormAudioRecorderMain::Panel() const {
    kavoth::settings::SplitPanel panel;
    panel.switches.allowMute = cbAllowMute->isChecked();
    panel.switches.autoTrack = cbAutoTrack->isChecked();
    panel.switches.autoStart = cbAutoStart->isChecked();
    panel.switches.allowMaxRec = cbAllowMaxRec->isChecked();
    panel.volume = Volume->Position();
    return panel;
}

namespace {

kavoth::settings::SliderState StateOf(const TBitmapSlider* slider) {
    return {{slider->MinValue(), slider->MaxValue()}, slider->Position(), slider->Logarithmic()};
}

void Show(TBitmapSlider* slider, const kavoth::settings::SliderState& state) {
    if (StateOf(slider) == state) {
        return;
    }
    const QSignalBlocker quiet(slider);
    // Opened downwards first, so that the old bounds pull neither new one.
    slider->SetMinValue(std::numeric_limits<int>::min());
    slider->SetMaxValue(state.range.max);
    slider->SetMinValue(state.range.min);
    slider->SetPosition(state.position);
}

} // namespace

kavoth::settings::SplitSliders TFormAudioRecorderMain::Sliders() const {
    return {StateOf(NoiseGate), StateOf(WhideGate), StateOf(MinSec), StateOf(MaxMin)};
}

void TFormAudioRecorderMain::ShowSliders(const kavoth::settings::SplitSliders& sliders) {
    // The rules ran on the values already; the handlers would run them again.
    Show(NoiseGate, sliders.NoiseGate());
    Show(WhideGate, sliders.WhideGate());
    Show(MinSec, sliders.MinSec());
    Show(MaxMin, sliders.MaxMin());
    WhideGateChange();
    MinSecChange();
    lblMaxMinStr->setText(QString::asprintf("%d min", MaxMin->Position()));
}

void TFormAudioRecorderMain::SaveSplitPreset(const QString& keyPath) {
    SplitSettingsStore::WritePositions(keyPath, SliderPositions());
}

void TFormAudioRecorderMain::LoadSplitPreset(const QString& keyPath) {
    // Each slider's read defaults to its own position, which setting the
    // sliders before it leaves alone.
    kavoth::settings::SplitSliders sliders = Sliders();
    sliders.SetPositions(SplitSettingsStore::ReadPositions(keyPath, sliders.Positions()));
    ShowSliders(sliders);
}

void TFormAudioRecorderMain::pbAutoRackNameClick() {
    // The names are stored one a line: a line break pasted with a name
    // would make two names of it in the list.
    const QString name = TStringFunc::OneLine(cbAutoTrackName->currentText());
    if (name.isEmpty()) {
        FPlatform.MessageBox(this, MsgKind::Error, "Please enter Name!", kavoth::mbOK);
        return;
    }
    if (cbAutoTrackName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        const QSignalBlocker quiet(cbAutoTrackName);
        AddSorted(cbAutoTrackName, name);
        cbAutoTrackName->setEditText(name);
    }
    SaveSplitPreset(SplitSettingsStore::PresetKey(name));
}

void TFormAudioRecorderMain::cbAutoTrackNameChange() {
    try {
        LoadSplitPreset(SplitSettingsStore::PresetKey(cbAutoTrackName->currentText()));
    } catch (const std::exception&) {
    }
}

void TFormAudioRecorderMain::ApplyOptionRanges() {
    TFormRecorderOptions& options = *FormRecorderOptions;
    // Read in the order the sliders take them.
    kavoth::settings::SplitSliderBounds bounds;
    bounds.noiseGate.min = options.MinNoiseGate();
    bounds.whideGate.min = options.MinTimeGateMS();
    bounds.minSec.min = options.MinSec();
    bounds.minSec.max = options.MaxSec();
    bounds.maxMin.max = options.MaxMin();
    bounds.maxMin.min = options.MinMin();
    bounds.noiseGate.max = options.MaxNoiseGate();
    bounds.whideGate.max = options.MaxTimeGateMS();
    kavoth::settings::SplitSliders sliders = Sliders();
    sliders.ApplyOptionRanges(bounds);
    ShowSliders(sliders);
    ShowOutputOptions();
}

void TFormAudioRecorderMain::ShowOutputOptions() {
    SetOutputFolder(FormRecorderOptions->Directory());
    ShowFormatText();
}

// ---- General options ------------------------------------------------------

void TFormAudioRecorderMain::miGeneralOptionsClick() {
    if (!FController.May(RecorderController::Command::ChangeOptions)) {
        return;
    }
    try {
        FormRecorderOptions->ApplyLook(DisplayFont(), DisplayTextColour(), DisplayBackground());
        if (FormRecorderOptions->Execute()) {
            ApplyOptionRanges();
            MinSecChange();
            MaxMinChange();
            SaveSettings();
            SetOutputFolder(FormRecorderOptions->Directory());
        }
    } catch (const std::exception& e) {
        FPlatform.MessageBox(this, MsgKind::Error, QString::fromStdString(e.what()), kavoth::mbOK);
    }
}

void TFormAudioRecorderMain::miDestinationClick() {
    miGeneralOptionsClick();
}

// ---- Help and web links ---------------------------------------------------

void TFormAudioRecorderMain::LocateHelpFile() {
    try {
        const bool named = RegValueExists(HKEY_CURRENT_USER, kSettingsKey, "KavothPath") ||
                           RegValueExists(HKEY_CURRENT_USER, kSettingsKey, "HelpFile");
        const QString base = RegReadString(kSettingsKey, "KavothPath", StartDirectory);
        QString help = RegReadString(kSettingsKey, "HelpFile", base + "/help");
        // Without a location of the user's own, the pages shipped inside the
        // program stand in for a help folder missing from the start folder.
        if (!named && !QFileInfo(help + "/index.html").isFile()) {
            help = TKVHHCtrl::BuiltInHelpFolder();
        }
        FHelpFile = help;
        TKVHHCtrl::SetApplicationHelpFile(help);
        FHelpContext = 3000;
    } catch (const std::exception&) {
    }
}

void TFormAudioRecorderMain::HelpRequest() {
    if (FHelpContext != 0) {
        TKVHHCtrl::ShowTopic(this, FHelpFile);
    }
}

void TFormAudioRecorderMain::miIndexClick() {
    TKVHHCtrl::ShowTopic(this, TKVHHCtrl::ApplicationHelpFile() +
                                   "::/welcome_to_kavoth_audio_recorder.htm");
}

void TFormAudioRecorderMain::miFAQClick() {
    TKVHHCtrl::ShowTopic(this, TKVHHCtrl::ApplicationHelpFile() + "::/FAQ/faq.htm");
}

QString TFormAudioRecorderMain::ReadInternetLink(const QString& name, const QString& builtIn) {
    return RegReadValue(HKEY_LOCAL_MACHINE, kLinksKey, name, builtIn).toString();
}

void TFormAudioRecorderMain::OpenDocument(const QString& target) {
    try {
        FPlatform.ShellOpen(target);
    } catch (const std::exception& e) {
        FPlatform.MessageBox(this, MsgKind::Error, QString::fromStdString(e.what()), kavoth::mbOK);
    }
}

void TFormAudioRecorderMain::sbBrowserClick() {
    OpenDocument(HomePageUrl());
}

void TFormAudioRecorderMain::sbEmailClick() {
    OpenDocument(SupportUrl());
}

// ---- First run ------------------------------------------------------------

void TFormAudioRecorderMain::WriteMaxMinSecDefault() {
    if (!RegValueExists(HKEY_CURRENT_USER, kSettingsKey, "MaxMinSec")) {
        RegWriteValue(HKEY_CURRENT_USER, kSettingsKey, "MaxMinSec", 180);
    }
}

void TFormAudioRecorderMain::FirstRunCheck() {
    if (!RegValueExists(HKEY_CURRENT_USER, kSettingsKey, "Installed")) {
        FirstRunSetup();
    }
}

void TFormAudioRecorderMain::FirstRunSetup() {
    const QString text = "The program was installed with default options, please\r\n"
                         "take the time to enter output folder, file format and\r\n"
                         "the devices you want to use. For information how to\r\n"
                         "set the options just press the Help button in each form.\r\n"
                         "If you skip this procedure the default options will be used.";
    const bool confirmed = FPlatform.MessageBox(this, MsgKind::Information, text,
                                                kavoth::mbNo | kavoth::mbOK) == kavoth::mbOK;
    // The program is being ended (a logout, say) while it asks: nothing more
    // is asked, and the questions come again at the next start.
    if (kavoth::TerminationWatcher::Requested()) {
        return;
    }
    if (confirmed) {
        miGeneralOptionsClick();
        if (kavoth::TerminationWatcher::Requested()) {
            return;
        }
        miInputDeviceClick();
    }
    RegWriteValue(HKEY_CURRENT_USER, kSettingsKey, "Installed", true);
}
