#pragma once
// General options: the ranges of the auto-split sliders, the output folder,
// the recording format, and named option sets. Created once by the main
// window and kept; its properties are read whenever the window needs the
// format, the folder or the ranges, so they always reflect the fields.
// UI thread only.

#include "audio/TrackFileType.h"
#include "controls/TFormHHCtrl.h"
#include "settings/SplitSettingsStore.h"

#include <QString>

#include <cstdint>

class QColor;
class QComboBox;
class QFileSystemModel;
class QFont;
class QLineEdit;
class QTreeView;
class TEditWord;
class TKVButton;

namespace kavoth {
class Platform;
}

enum class TRecMode { Mono, Stereo };
enum class TRecBits { Bits8, Bits16, Bits24 };

// The bits of one sample of the choice.
constexpr int SampleBitsOf(TRecBits bits) {
    return bits == TRecBits::Bits8 ? 8 : bits == TRecBits::Bits24 ? 24 : 16;
}

class TFormRecorderOptions : public TFormHHCtrl {
    Q_OBJECT
public:
    // The bounds are those of the main window's sliders `MinSec`,
    // `WhideGate` (in time-gate steps) and `NoiseGate`; they become the
    // dialog's starting ranges before the stored options are loaded.
    TFormRecorderOptions(
        QWidget* owner, kavoth::Platform& platform, const QString& folder,
        const QString& optionsKey,
        int minSecHigh = kavoth::settings::SplitSettingsStore::kMinSec.range.max,
        int minSecLow = kavoth::settings::SplitSettingsStore::kMinSec.range.min,
        int whideGateHigh = kavoth::settings::SplitSettingsStore::kWhideGate.range.max,
        int whideGateLow = kavoth::settings::SplitSettingsStore::kWhideGate.range.min,
        int noiseGateHigh = kavoth::settings::SplitSettingsStore::kNoiseGate.range.max,
        int noiseGateLow = kavoth::settings::SplitSettingsStore::kNoiseGate.range.min);

    // Stereo unless the mode text is exactly "Mono".
    TRecMode Mode() const;
    // 16 bit unless the bits text is exactly "8" or "24".
    TRecBits Bits() const;
    // The sample rate text as a number, with or without its thousands
    // separator; anything not offered reads as 44100.
    int SampleRate() const;
    // The track files' format: FLAC when the format box reads "FLAC", else
    // WAV.
    kavoth::audio::TrackFileType FileFormat() const;

    // The folder the tree shows. Writing a folder that does not exist
    // throws std::runtime_error; an empty text leaves the tree where it is.
    // Every move of the tree makes its folder the current directory.
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& folder);

    bool Confirmed() const { return FConfirmed; }
    void SetConfirmed(bool confirmed) { FConfirmed = confirmed; }

    // The range fields. Reads may show "Value out of range" and throw
    // kavoth::EConvertError for a text that is not a number.
    std::uint16_t MinNoiseGate() const;
    std::uint16_t MaxNoiseGate() const;
    std::uint16_t MinSec() const;
    std::uint16_t MaxSec() const;
    std::uint16_t MinMin() const;
    std::uint16_t MaxMin() const;
    void SetMinNoiseGate(std::uint16_t value);
    void SetMaxNoiseGate(std::uint16_t value);
    void SetMinSec(std::uint16_t value);
    void SetMaxSec(std::uint16_t value);
    void SetMinMin(std::uint16_t value);
    void SetMaxMin(std::uint16_t value);
    // The time-gate fields hold milliseconds; these speak time-gate steps
    // (SplitSettingsStore::TimeGateSteps and TimeGateMs).
    std::uint16_t MinTimeGateMS() const;
    std::uint16_t MaxTimeGateMS() const;
    void SetMinTimeGateMS(std::uint16_t steps);
    void SetMaxTimeGateMS(std::uint16_t steps);

    // The option set names, each line ended by CR LF.
    QString MaxMinNames() const;
    void SetMaxMinNames(const QString& lines);

    // The edges of a track: the pre-roll of a waiting track in ms (0 is
    // off) and the quiet cut's lead time in seconds, clamped into their
    // ranges, without the fields' messages. A field that is not a number
    // reads as the value it had when it was last set.
    kavoth::settings::TrackEdgeOptions TrackEdges() const;
    void SetTrackEdges(const kavoth::settings::TrackEdgeOptions& edges);

    // One set of the twelve values under `keyPath`, in the stored form of
    // SplitSettingsStore::ReadOptionSet and WriteOptionSet.
    void SaveOptions(const QString& keyPath);
    void LoadOptions(const QString& keyPath);
    // The dialog's own key, the selected option set and the set list.
    void SaveAllOptions();
    void LoadAllOptions();

    // Reloads the options, shows the dialog modally, answers Confirmed.
    bool Execute();
    void ApplyLook(const QFont& font, const QColor& fontColor, const QColor& background);

    // Handlers, public so the main window and tests can press them.
    void pbCreateFolderClick();
    void pbOKClick();
    void pbCancelClick();
    void pbHelpClick();
    void pbSaveAsClick();
    void rsCDAudioClick();
    void cbMaxMinNamesChange();
    void cbDrivesChange();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The dialog's fields as an option set of the settings store.
    class DialogFields;

    // The controls; each one's object name is its field's name.
    TEditWord* dfnMinNoiseGate = nullptr;
    TEditWord* dfnMaxNoiseGate = nullptr;
    TEditWord* dfnMinTimeGate = nullptr;
    TEditWord* dfnMaxTimeGate = nullptr;
    TEditWord* dfnMinSec = nullptr;
    TEditWord* dfnMaxSec = nullptr;
    TEditWord* dfnMinMin = nullptr;
    TEditWord* dfnMaxMin = nullptr;
    QComboBox* cbMaxMinNames = nullptr;
    TKVButton* pbSaveAs = nullptr;
    QLineEdit* dfsDirectory = nullptr;
    QTreeView* lbSelectPath = nullptr;
    QComboBox* cbDrives = nullptr;
    TKVButton* pbCreateFolder = nullptr;
    QComboBox* cbMode = nullptr;
    QComboBox* cbBits = nullptr;
    QComboBox* cbSampleRate = nullptr;
    QComboBox* cbFileFormat = nullptr;
    TKVButton* rsCDAudio = nullptr;
    TKVButton* pbOK = nullptr;
    TKVButton* pbCancel = nullptr;
    TKVButton* pbHelp = nullptr;
    TEditWord* dfnPreRollMs = nullptr;
    TEditWord* dfnQuietCutSec = nullptr;

    void BuildForm();
    QWidget* BuildTrackEdges();
    // Writes the edges back into their fields, clamped.
    void NormaliseTrackEdges();
    void FormCreate();
    void lbSelectPathChange();
    void dfnMinMinChange();
    void dfnMaxSecChange();
    void CheckLengths(const QString& firstLine, const QString& secondLine);
    // Creates the typed folder; false when the step showed its message.
    void CreateTypedFolder();
    void ShowTreeFolder();
    void AddNameSorted(const QString& name);

    kavoth::Platform& FPlatform;
    QFileSystemModel* FFolders = nullptr;
    QString FDirectory;
    QString FOptionsKey;
    bool FConfirmed = false;
    kavoth::settings::TrackEdgeOptions FTrackEdges; // as last set
};
