/*
 * Lets the user pick or create a folder through three linked controls: a text, a folder tree and a
 * list of mounted file systems. FTreeFolder holds the folder last reached through the tree or
 * MoveTree, as a full path; the text may differ from it while the user types, until
 * pbCreateFolderClick resolves it. MoveTree is the shared way to move the tree and the file system
 * list from code, and its callers then set the text themselves. A caller sets the folder, runs
 * Execute and reads ChosenFolder when that returns true.
 */
#include "dialogs/TFormOutputDestination.h"

#include "controls/ControlNames.h"
#include "controls/DataFieldLook.h"
#include "controls/TKVButton.h"
#include "platform/Platform.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const char* const kFieldStyle = "background-color: black; color: lime;";

} // namespace

TFormOutputDestination::TFormOutputDestination(QWidget* owner, kavoth::Platform& platform)
    : QDialog(owner), FPlatform(platform) {
    setObjectName("FormOutputDestination");
    setWindowTitle("Output Folder");
    setFixedSize(433, 268);

    dfsPath = new QLineEdit(this);
    dfsPath->setObjectName("dfsPath");
    dfsPath->setStyleSheet(kFieldStyle);

    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setRootPath("/");
    lbSelectPath = new QTreeView(this);
    lbSelectPath->setObjectName("lbSelectPath");
    lbSelectPath->setStyleSheet(kFieldStyle);
    lbSelectPath->setModel(FModel);
    // Column 0 holds the folder name; the file details in the columns after it are hidden.
    for (int column = 1; column < FModel->columnCount(); ++column) {
        lbSelectPath->hideColumn(column);
    }
    lbSelectPath->header()->hide();

    cbDrives = new QComboBox(this);
    cbDrives->setObjectName("cbDrives");
    cbDrives->setStyleSheet(kFieldStyle);
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Drives without a medium are left out, and a root that is mounted more than once is
        // listed once.
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath())) {
            roots << volume.rootPath();
        }
    }
    roots.sort();
    cbDrives->addItems(roots);

    pbCreateFolder = new TKVButton("Create Folder", this);
    pbOK = new TKVButton("OK", this);
    pbCancel = new TKVButton("Cancel", this);
    pbHelp = new TKVButton("Help", this);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(pbCreateFolder);
    buttons->addStretch();
    buttons->addWidget(pbOK);
    buttons->addWidget(pbCancel);
    buttons->addWidget(pbHelp);
    auto* left = new QVBoxLayout;
    left->addWidget(dfsPath);
    left->addWidget(lbSelectPath, 1);
    left->addWidget(cbDrives);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // Only the user moves the text with the tree: the model also shifts the
    // current item while it loads folders in the background.
    connect(lbSelectPath->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (lbSelectPath->hasFocus()) {
            lbSelectPathChange();
        }
    });
    // Clicking the item that is already current emits no currentChanged, so this connection is
    // what brings its path back over a typed text. A click on another item may run the handler
    // twice with the same result.
    connect(lbSelectPath, &QTreeView::clicked, this, &TFormOutputDestination::lbSelectPathChange);
    // The activated signal comes from a user's choice alone, so ShowDriveOf can set the index
    // without starting cbDrivesChange.
    connect(cbDrives, &QComboBox::activated, this, &TFormOutputDestination::cbDrivesChange);
    connect(pbCreateFolder, &TKVButton::Clicked, this,
            &TFormOutputDestination::pbCreateFolderClick);
    connect(pbOK, &TKVButton::Clicked, this, &TFormOutputDestination::pbOKClick);
    connect(pbCancel, &TKVButton::Clicked, this, &TFormOutputDestination::pbCancelClick);
    connect(pbHelp, &TKVButton::Clicked, this, &TFormOutputDestination::pbHelpClick);

    MoveTree(QDir::currentPath());
    dfsPath->setText(FTreeFolder);
    kavoth::controls::NameControls({{pbCreateFolder, "pbCreateFolder"},
                                    {pbOK, "pbOK"},
                                    {pbCancel, "pbCancel"},
                                    {pbHelp, "pbHelp"}});
}

void TFormOutputDestination::MoveTree(const QString& folder) {
    // The path is made absolute and tidied, so "/music/../takes/" is kept as "/takes". It is
    // stored even when the model has no index for it and the tree cannot follow.
    FTreeFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Setting the current index emits currentChanged at once. Without the flag, a tree that has
    // the focus would run lbSelectPathChange and replace the text during the move.
    FMoving = true;
    const QModelIndex index = FModel->index(FTreeFolder);
    if (index.isValid()) {
        lbSelectPath->setCurrentIndex(index);
        lbSelectPath->scrollTo(index);
    }
    FMoving = false;
    ShowDriveOf(FTreeFolder);
}

void TFormOutputDestination::ShowDriveOf(const QString& folder) {
    // The list is filled once, in the constructor. A file system mounted later is not found, and
    // the list then keeps its selection.
    const int at = cbDrives->findText(QStorageInfo(folder).rootPath());
    if (at >= 0) {
        cbDrives->setCurrentIndex(at);
    }
}

void TFormOutputDestination::SetChosenFolder(const QString& folder) {
    // The text is set before the check, so after a throw it still shows the refused folder while
    // the tree has not moved.
    dfsPath->setText(folder);
    if (folder.isEmpty()) {
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        throw std::runtime_error("The folder " + folder.toStdString() + " does not exist.");
    }
    MoveTree(folder);
}

QString TFormOutputDestination::ChosenFolder() const {
    return dfsPath->text();
}

void TFormOutputDestination::ApplyLook(const QFont& font, const QColor& textColour,
                                       const QColor& colour) {
    kavoth::controls::ApplyDataFieldLook({dfsPath, lbSelectPath, cbDrives}, font, textColour,
                                         colour);
}

bool TFormOutputDestination::Execute() {
    // The answer is taken from FConfirmed, not from exec(): Escape and the close box leave it at
    // its initial false. It is not reset here, which is why one object serves one run.
    exec();
    return FConfirmed;
}

void TFormOutputDestination::showEvent(QShowEvent* event) {
    // A folder set before showing stays only where the tree could follow it.
    dfsPath->setText(FTreeFolder);
    QDialog::showEvent(event);
}

void TFormOutputDestination::lbSelectPathChange() {
    if (FMoving) {
        return;
    }
    const QModelIndex index = lbSelectPath->currentIndex();
    if (index.isValid()) {
        FTreeFolder = FModel->filePath(index);
        dfsPath->setText(FTreeFolder);
        ShowDriveOf(FTreeFolder);
    }
}

void TFormOutputDestination::cbDrivesChange(int index) {
    const QString root = cbDrives->itemText(index);
    // Choosing the file system the tree is already on keeps the deeper folder: with
    // "/mnt/disk/takes" open, picking "/mnt/disk" changes nothing.
    if (root.isEmpty() || QStorageInfo(FTreeFolder).rootPath() == root) {
        return;
    }
    MoveTree(root);
    dfsPath->setText(FTreeFolder);
}

void TFormOutputDestination::pbCreateFolderClick() {
    const QString typed = dfsPath->text();
    // A relative name means a folder below the one on screen, never below
    // the folder the program happens to run in; the answer is always the
    // full folder, without a trailing separator.
    const QString folder =
        typed.isEmpty() ? QString() : QDir::cleanPath(QDir(FTreeFolder).absoluteFilePath(typed));
    if (!folder.isEmpty()) {
        // Missing parent folders are created too. The return value is not needed, because the
        // isDir test below also covers a path that already exists or that names a file. With the
        // tree on "/music", "takes/live" creates "/music/takes/live", while a typed absolute path
        // is used as it stands.
        QDir().mkpath(folder);
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        FPlatform.MessageBox(this, kavoth::MsgKind::Error,
                             "Unable to create the path \"" + typed + "\".", kavoth::mbOK);
        // Text and tree stay as they were, so the user can correct the name.
        return;
    }
    MoveTree(folder);
    dfsPath->setText(FTreeFolder);
}

void TFormOutputDestination::pbOKClick() {
    FConfirmed = true;
    pbCreateFolderClick();
    close();
}

void TFormOutputDestination::pbCancelClick() {
    FConfirmed = false;
    close();
}

void TFormOutputDestination::pbHelpClick() {
    // The old help file, beside the program's current folder.
    FPlatform.ShellOpen(QDir::current().absoluteFilePath("kvaure.hlp"));
}
