// The main window's settings, the auto-split presets, the general options
// command, help and web links, and the first run.

#include "main/AudioRecorderMain.h"

#include "dialogs/RecorderOptions.h"
#include "settings/KVRegistry.h"

#include <exception>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegReadInt;
using kavoth::settings::RegWriteValue;

namespace {
const QString kSettingsKey = "Software\\Kavoth";
} // namespace

void TFormAudioRecorderMain::ConnectSettingsCommands() {}

void TFormAudioRecorderMain::SaveSettings() {
    try {
        FormRecorderOptions->SaveOptions(kSettingsKey);
        RegWriteValue(HKEY_CURRENT_USER, kSettingsKey, "TrackCount", TrackCounter);
        FormRecorderOptions->SaveOptions(kSettingsKey);
    } catch (const std::exception&) {
        // Saving never stops the window from closing.
    }
}

void TFormAudioRecorderMain::LoadSettings() {
    FormRecorderOptions->LoadOptions(kSettingsKey);
    SetOutputFolder(FormRecorderOptions->Directory());
    ShowFormatText();
    try {
        TrackCounter = RegReadInt(kSettingsKey, "TrackCount", TrackCounter);
    } catch (const std::exception&) {
    }
}
