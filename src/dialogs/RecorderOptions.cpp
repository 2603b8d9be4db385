/*
 * Keeps the recording format in three combo boxes and the output folder in a string. The boxes'
 * texts are the stored state: the getters translate them to enums and a number, and loading and
 * saving move the same texts from and to the registry.
 */
#include "dialogs/RecorderOptions.h"

#include "settings/KVRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

using namespace kavoth::settings;

TFormRecorderOptions::TFormRecorderOptions(QWidget* owner, const QString& folder,
                                           const QString& optionsKey)
    : QDialog(owner), FDirectory(folder), FOptionsKey(optionsKey) {
    setWindowTitle("Kavoth Audio Recorder - General Options");
    cbMode = new QComboBox(this);
    cbMode->addItems({"Mono", "Stereo"});
    cbMode->setCurrentText("Stereo");
    cbBits = new QComboBox(this);
    cbBits->addItems({"16", "8"});
    cbBits->setCurrentText("16");
    cbSampleRate = new QComboBox(this);
    // These texts must match the comparisons in SampleRate() character for character, thousands
    // comma included.
    cbSampleRate->addItems({"11,025", "16,000", "22,050", "36,000", "44,100", "48,000"});
    cbSampleRate->setCurrentText("44,100");
}

TRecMode TFormRecorderOptions::Mode() const {
    return cbMode->currentText() == "Mono" ? TRecMode::Mono : TRecMode::Stereo;
}

TRecBits TFormRecorderOptions::Bits() const {
    return cbBits->currentText() == "8" ? TRecBits::Bits8 : TRecBits::Bits16;
}

int TFormRecorderOptions::SampleRate() const {
    const QString t = cbSampleRate->currentText();
    if (t == "11,025")
        return 11025;
    if (t == "16,000")
        return 16000;
    if (t == "22,050")
        return 22050;
    if (t == "36,000")
        return 36000;
    if (t == "48,000")
        return 48000;
    // "44,100" has no test of its own and is answered here.
    return 44100;
}

// The check comes before the assignment, so a refused folder, the empty one included, leaves the
// previous one in force.
void TFormRecorderOptions::SetDirectory(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        throw std::runtime_error(QString("%1 is not a valid path").arg(folder).toStdString());
    }
    FDirectory = folder;
}

// Each read offers the present value as its default. The boxes are not editable, so setCurrentText
// ignores a stored text that is not among the items, and a stored folder that no longer exists is
// passed over without an error.
void TFormRecorderOptions::LoadOptions(const QString& keyPath) {
    cbMode->setCurrentText(RegReadString(keyPath, "Mode", cbMode->currentText()));
    cbBits->setCurrentText(RegReadString(keyPath, "Bits", cbBits->currentText()));
    cbSampleRate->setCurrentText(RegReadString(keyPath, "SampleRate", cbSampleRate->currentText()));
    const QString dir = RegReadString(keyPath, "Directory", FDirectory);
    if (QFileInfo(dir).isDir()) {
        FDirectory = dir;
    }
}

void TFormRecorderOptions::SaveOptions(const QString& keyPath) {
    RegWriteValue(HKEY_CURRENT_USER, keyPath, "Mode", cbMode->currentText());
    RegWriteValue(HKEY_CURRENT_USER, keyPath, "Bits", cbBits->currentText());
    RegWriteValue(HKEY_CURRENT_USER, keyPath, "SampleRate", cbSampleRate->currentText());
    RegWriteValue(HKEY_CURRENT_USER, keyPath, "Directory", FDirectory);
}
