#pragma once
// General options: the recording format, the output folder and the ranges of
// the auto-split sliders.

#include <QDialog>
#include <QString>

class QComboBox;

enum class TRecMode { Mono, Stereo };
enum class TRecBits { Bits8, Bits16 };

class TFormRecorderOptions : public QDialog {
    Q_OBJECT
public:
    TFormRecorderOptions(QWidget* owner, const QString& folder, const QString& optionsKey);

    // Stereo unless the mode text is exactly "Mono".
    TRecMode Mode() const;
    // 16 bit unless the bits text is exactly "8".
    TRecBits Bits() const;
    // The sample rate text as a number; anything unknown reads as 44100.
    int SampleRate() const;

    QString Directory() const { return FDirectory; }
    // Refuses a folder that does not exist with std::runtime_error.
    void SetDirectory(const QString& folder);

    QString OptionsKey() const { return FOptionsKey; }
    void LoadOptions(const QString& keyPath);
    void SaveOptions(const QString& keyPath);

    QComboBox* cbMode = nullptr;
    QComboBox* cbBits = nullptr;
    QComboBox* cbSampleRate = nullptr;

private:
    QString FDirectory;
    QString FOptionsKey;
};
