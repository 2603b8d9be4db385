#pragma once
// Audio source data: what is being recorded and the folder its tracks go to.
// The fields are the program's live source data: the readers return what
// they hold at the moment of the call. EditEntry shows them for a playlist
// entry and copies the checked fields back on OK; Cancel and the close box
// put back what the dialog showed when it opened, except a path that a track
// started meanwhile (by a remote command or the timer) has its file in.
// UI thread only.

#include "playlist/TM3UData.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TEditWord;
class TKVButton;
class TKVEdit;

namespace kavoth {
class Platform;
}

class TFormAudioFileInfo : public QDialog {
    Q_OBJECT
public:
    TFormAudioFileInfo(QWidget* owner, kavoth::Platform& platform);

    // The genre names the combo box offers, in their order.
    static const QStringList& Genres();

    QString Artist() const;
    QString Album() const;
    QString Genre() const;
    QString Path() const;
    // The year field's value. Throws kavoth::EConvertError when its text is
    // not a number; a number outside 0..65535 shows "Value out of range" and
    // reads 0.
    std::uint16_t Year() const;
    // The year as a track's tag: the field's number when it is one from 1 to
    // 65535, else empty. Never shows a message.
    QString YearTag() const;
    void SetPath(const QString& path);
    void SetYear(int year);
    // A track's file is about to be created in the folder Path() names.
    void TrackStarting();

    // Shows the dialog for `entry` (its name locked) and, when OK closes it,
    // copies the checked fields into it. Returns Confirmed.
    bool EditEntry(TM3UData& entry);
    bool Confirmed() const { return FConfirmed; }

    // The "Audio File Data" subkey of `keyPath` under HKEY_CURRENT_USER.
    // Errors end the load or save silently.
    void LoadSourceData(const QString& keyPath);
    void SaveSourceData(const QString& keyPath);

    void ApplyLook(const QFont& font, const QColor& textColour, const QColor& colour);

    void pbOKClick();
    void pbCancelClick();
    void pbOpenFileClick();
    void pbHelpClick();

private:
    // The controls; each one's object name is its field's name.
    QCheckBox* cbArtistOn = nullptr;
    QCheckBox* cbAlbumOn = nullptr;
    QCheckBox* cbNameOn = nullptr;
    QCheckBox* cbYearOn = nullptr;
    QCheckBox* cbGenreOn = nullptr;
    QCheckBox* cbPathOn = nullptr;
    TKVEdit* dfsArtist = nullptr;
    TKVEdit* dfsAlbum = nullptr;
    TKVEdit* dfsName = nullptr;
    TEditWord* dfnYear = nullptr;
    QComboBox* cbGenre = nullptr;
    TKVEdit* dfsPath = nullptr;
    TKVButton* pbOpenFile = nullptr;
    TKVButton* pbOK = nullptr;
    TKVButton* pbCancel = nullptr;
    TKVButton* pbHelp = nullptr;

    struct State {
        QStringList texts;
        QList<bool> boxes;
    };
    State Snapshot() const;
    void Restore(const State& state);
    QList<QCheckBox*> OnBoxes() const;

    kavoth::Platform& FPlatform;
    bool FConfirmed = false;
    bool FExecuting = false;
    std::optional<QString> FPathInUse;
};
