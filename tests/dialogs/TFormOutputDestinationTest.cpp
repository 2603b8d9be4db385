// The output folder chooser: typed folders, the tree, drives, help.

#include "dialogs/TFormOutputDestination.h"
#include "support/Control.h"
#include "support/ScriptedPlatform.h"

#include "controls/TKVButton.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Runs the folder chooser on a temporary directory and reads what it reported from the lists of a
// ScriptedPlatform. Execute is modal, so WhenShown queues the typing and the closing click
// beforehand; tests that call a handler directly need no event loop. SetChosenFolder sets the
// starting folder, ChosenFolder gives the answer, and TreeFolder tells where the tree stands.
void WhenShown(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
}

// Each test gets a new fixture, and with it an empty folder and empty message lists. The forms are
// locals of the test bodies, so they are gone before these members are destroyed.
class OutputDestinationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedPlatform platform;
};

} // namespace

TEST_F(OutputDestinationTest, OkCreatesTheTypedFolderWithItsParentsAndReturnsIt) {
    TFormOutputDestination form(nullptr, platform);
    form.SetChosenFolder(dir.path());
    // Neither "new" nor "deeper" exists, so OK has to create the parent as well.
    const QString typed = dir.path() + "/new/deeper";
    WhenShown([&] {
        EXPECT_EQ(Control<QLineEdit>(&form, "dfsPath")->text(), QDir::cleanPath(dir.path()));
        Control<QLineEdit>(&form, "dfsPath")->setText(typed);
        Control<TKVButton>(&form, "pbOK")->Click();
    });
    EXPECT_TRUE(form.Execute());
    EXPECT_TRUE(QFileInfo(typed).isDir());
    EXPECT_EQ(form.ChosenFolder(), typed);
    EXPECT_TRUE(platform.messages.isEmpty());
}

TEST_F(OutputDestinationTest, CancelAndCloseBoxReportNoChoice) {
    for (const bool viaCloseBox : {false, true}) {
        TFormOutputDestination form(nullptr, platform);
        form.SetChosenFolder(dir.path());
        WhenShown([&] {
            Control<QLineEdit>(&form, "dfsPath")->setText(dir.path() + "/never");
            // The conditional operator needs both branches to be void, hence the cast on the
            // result of close().
            viaCloseBox ? (void)form.close() : Control<TKVButton>(&form, "pbCancel")->Click();
        });
        EXPECT_FALSE(form.Execute());
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/never"));
    }
}

TEST_F(OutputDestinationTest, AMissingFolderIsAnErrorAnEmptyOneLeavesTheTree) {
    TFormOutputDestination form(nullptr, platform);
    form.SetChosenFolder(dir.path());
    // A missing folder throws, while an empty one is accepted and ignored, so the tree is still on
    // the folder set first.
    EXPECT_THROW(form.SetChosenFolder(dir.path() + "/missing"), std::runtime_error);
    form.SetChosenFolder(QString());
    EXPECT_EQ(form.TreeFolder(), QDir::cleanPath(dir.path()));
}

TEST_F(OutputDestinationTest, AFolderThatCannotBeCreatedIsReportedAndTheDialogStays) {
    TFormOutputDestination form(nullptr, platform);
    // A plain file in the place of a parent folder makes creation fail for every user, which
    // missing write permission would not do for root.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Control<QLineEdit>(&form, "dfsPath")->setText(dir.path() + "/file/sub");
    form.pbCreateFolderClick();
    Control<QLineEdit>(&form, "dfsPath")->setText(QString());
    form.pbCreateFolderClick();
    EXPECT_EQ(platform.messages,
              QStringList({"Unable to create the path \"" + dir.path() + "/file/sub\".",
                           "Unable to create the path \"\"."}));
}

TEST_F(OutputDestinationTest, ChoosingAnotherFileSystemMovesTreeAndText) {
    TFormOutputDestination form(nullptr, platform);
    form.SetChosenFolder(dir.path());
    // A usable row must name another file system than the one holding the temporary folder, and
    // must exist as a folder here.
    const QString here = QStorageInfo(dir.path()).rootPath();
    int other = -1;
    for (int i = 0; i < Control<QComboBox>(&form, "cbDrives")->count(); ++i) {
        if (Control<QComboBox>(&form, "cbDrives")->itemText(i) != here &&
            QFileInfo(Control<QComboBox>(&form, "cbDrives")->itemText(i)).isDir()) {
            other = i;
            break;
        }
    }
    if (other < 0) {
        GTEST_SKIP() << "only one mounted file system";
    }
    // The handler takes the row number, and the row's text is the folder that tree and answer move
    // to.
    form.cbDrivesChange(other);
    EXPECT_EQ(form.TreeFolder(),
              QDir::cleanPath(Control<QComboBox>(&form, "cbDrives")->itemText(other)));
    EXPECT_EQ(form.ChosenFolder(), form.TreeFolder());
}

TEST_F(OutputDestinationTest, HelpOpensTheOldHelpFileOfTheCurrentFolder) {
    TFormOutputDestination form(nullptr, platform);
    Control<TKVButton>(&form, "pbHelp")->Click();
    // The expected path is built from the process's current folder, so the test holds wherever it
    // is started.
    EXPECT_EQ(platform.opened, QStringList({QDir::current().absoluteFilePath("kvaure.hlp")}));
}

// A relative name is a folder below the one on screen, whatever folder the
// program runs in, and the answer is that folder in full.
TEST_F(OutputDestinationTest, ARelativeNameIsTakenBelowTheFolderOnScreenAndReturnedInFull) {
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // The program now runs in an unrelated folder. If the name were resolved against that folder,
    // "side a" would appear there, which the last check rules out.
    QDir::setCurrent(elsewhere.path());
    TFormOutputDestination form(nullptr, platform);
    form.SetChosenFolder(dir.path());
    WhenShown([&] {
        Control<QLineEdit>(&form, "dfsPath")->setText("side a/takes/");
        Control<TKVButton>(&form, "pbOK")->Click();
    });
    EXPECT_TRUE(form.Execute());
    // The current folder belongs to the whole process, and elsewhere is deleted when the test
    // ends, so it is put back first.
    QDir::setCurrent(previous);
    // The trailing slash of the typed name is gone from the answer.
    const QString expected = QDir::cleanPath(dir.path()) + "/side a/takes";
    EXPECT_EQ(form.ChosenFolder(), expected);
    EXPECT_EQ(form.TreeFolder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/side a"));
}
