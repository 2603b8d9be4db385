#pragma once
// The output folder chooser: the folder as text, the folder tree of one
// mounted file system and a selector of the mounted file systems, with
// buttons to create the typed folder, confirm, cancel and open help. Made
// for one use by its caller. UI thread only.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QTreeView;
class TKVButton;

namespace kavoth {
class Platform;
}

class TFormOutputDestination : public QDialog {
    Q_OBJECT
public:
    TFormOutputDestination(QWidget* owner, kavoth::Platform& platform);

    // Sets the text and moves the tree there. An empty text leaves the tree
    // where it is; a folder that does not exist throws std::runtime_error.
    void SetChosenFolder(const QString& folder);
    QString ChosenFolder() const;
    // The folder the tree stands on.
    QString TreeFolder() const { return FTreeFolder; }

    void ApplyLook(const QFont& font, const QColor& textColour, const QColor& colour);
    // Shows the dialog modally; true when OK closed it.
    bool Execute();
    bool Confirmed() const { return FConfirmed; }

    void lbSelectPathChange();
    void cbDrivesChange(int index);
    void pbCreateFolderClick();
    void pbOKClick();
    void pbCancelClick();
    void pbHelpClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The controls; each one's object name is its field's name.
    QLineEdit* dfsPath = nullptr;
    QTreeView* lbSelectPath = nullptr;
    QComboBox* cbDrives = nullptr;
    TKVButton* pbCreateFolder = nullptr;
    TKVButton* pbOK = nullptr;
    TKVButton* pbCancel = nullptr;
    TKVButton* pbHelp = nullptr;

    void MoveTree(const QString& folder);
    void ShowDriveOf(const QString& folder);

    kavoth::Platform& FPlatform;
    QFileSystemModel* FModel = nullptr;
    QString FTreeFolder;
    bool FConfirmed = false;
    bool FMoving = false;
};
