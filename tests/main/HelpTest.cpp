/*
 * Checks where the main window finds its help pages, which page each help command opens, and how
 * the help window gets along with modal dialogs, shortcuts and the end of the program. Settings go
 * into the registry first and take effect through a restart of the window; a command is then run,
 * and the page on show is read from the one help browser that all callers share. Because that
 * browser can outlive a test, it is hidden after each one. The first-run tests instead prepare
 * their answer and a dialog closer before the window is made.
 */
#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "controls/TFormHHCtrl.h"
#include "controls/THelpBrowser.h"
#include "controls/TKVHHCtrl.h"
#include "dialogs/TFormRecorderOptions.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace kavoth::settings;

namespace {

const QString kKey = "Software\\Kavoth";

// Closes every modal dialog as soon as it shows and notes its class.
class ModalCloser {
public:
    // The closer works from its construction on, so it has to exist before the code that opens a
    // dialog. The timer's events also arrive inside a modal dialog's own loop, which is why it can
    // end a dialog that blocks its caller.
    ModalCloser() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen << modal->metaObject()->className();
                // A dialog is rejected, so its caller sees a cancel and no settings are taken
                // over; any other modal widget can only be closed.
                if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                    dialog->reject();
                } else {
                    modal->close();
                }
            }
        });
        FTimer.start(5);
    }
    // Class names in the order the dialogs were met, which lets a test check the sequence.
    QStringList seen;

private:
    QTimer FTimer;
};

// Creates the folder if needed. As in any helper that returns nothing, a failed assertion here
// leaves the helper and not the test.
void WritePage(const QString& folder, const QString& name, const QString& title) {
    QDir().mkpath(folder);
    QFile page(folder + "/" + name);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(("<html><body><h1>" + title + "</h1></body></html>").toUtf8());
}

// Gives an empty string both when there is no browser yet and when it is hidden, so one comparison
// covers "no help is shown".
QString ShownPage() {
    THelpBrowser* browser = THelpBrowser::Existing();
    return browser && browser->isVisible() ? browser->Page().toString() : QString();
}

class HelpTest : public MainWindowTest {
protected:
    // A page left open would be reported by ShownPage in the next test, so the browser is hidden
    // before the window goes.
    void TearDown() override {
        if (THelpBrowser* browser = THelpBrowser::Existing()) {
            browser->hide();
        }
        MainWindowTest::TearDown();
    }
};

// The question of the first run comes up while the window is being made. The flag is therefore set
// in the constructor, the closer is a member and so already polling, and the answer is queued
// before the base SetUp makes the window.
class FirstRunTest : public HelpTest {
protected:
    FirstRunTest() { firstRun = true; }
    void SetUp() override {
        platform.answers.push_back(answer);
        MainWindowTest::SetUp();
    }
    // Read only in SetUp, which runs after all constructors, so a derived fixture can choose
    // another answer in its own constructor.
    int answer = kavoth::mbOK;
    ModalCloser closer;
};

const QString kFirstRunText = "The program was installed with default options, please\r\n"
                              "take the time to enter output folder, file format and\r\n"
                              "the devices you want to use. For information how to\r\n"
                              "set the options just press the Help button in each form.\r\n"
                              "If you skip this procedure the default options will be used.";

TEST_F(FirstRunTest, OkOpensGeneralOptionsThenDevicesBeforeTheWindowShowsAndOnlyOnce) {
    ASSERT_FALSE(platform.messages.isEmpty());
    EXPECT_EQ(platform.messages.front(), kFirstRunText);
    EXPECT_EQ(platform.kinds.front(), kavoth::MsgKind::Information);
    // The question offers exactly these two buttons.
    EXPECT_EQ(platform.offered.front(), kavoth::mbNo | kavoth::mbOK);
    // At least two, because the lines below index them. Later dialogs are allowed, but the first
    // two and their order are fixed.
    ASSERT_GE(closer.seen.size(), 2);
    EXPECT_EQ(closer.seen[0], "TFormRecorderOptions");
    EXPECT_EQ(closer.seen[1], "TFormDevices");
    EXPECT_TRUE(RegReadBool(kKey, "Installed", false));

    // The count is kept because the messages of the first start stay in the record; a second start
    // must add none.
    const qsizetype shown = platform.messages.size();
    Restart();
    EXPECT_EQ(platform.messages.size(), shown);
}

class FirstRunNoTest : public FirstRunTest {
protected:
    FirstRunNoTest() { answer = kavoth::mbNo; }
};

TEST_F(FirstRunNoTest, NoOpensNothingButStillMarksTheUserInstalled) {
    EXPECT_EQ(platform.messages, QStringList({kFirstRunText}));
    // The closer was running here too, so an empty list means that no dialog came up at all.
    EXPECT_TRUE(closer.seen.isEmpty());
    EXPECT_TRUE(RegReadBool(kKey, "Installed", false));
    // The first run stores 180 even when the user answers No. The default of 0 would show that the
    // value is missing.
    EXPECT_EQ(RegReadInt(kKey, "MaxMinSec", 0), 180);
}

TEST_F(HelpTest, AnExistingMaxMinSecIsLeftAlone) {
    // Any number other than 180 would do: it shows that a start does not overwrite a value that is
    // there.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "MaxMinSec", 77);
    Restart();
    EXPECT_EQ(RegReadInt(kKey, "MaxMinSec", 0), 77);
}

TEST_F(HelpTest, WithoutStoredLocationsTheShippedPagesAnswerTheHelpCommands) {
    EXPECT_EQ(window->HelpFile(), TKVHHCtrl::BuiltInHelpFolder());
    EXPECT_EQ(window->HelpContext(), 3000);
    // Each command is paired with the page it must open and a text from it, so a page that has the
    // right name but failed to load is noticed too.
    const struct {
        std::function<void()> command;
        const char* page;
        const char* says;
    } cases[] = {
        {[this] { Control<QAction>(window, "miIndex")->trigger(); },
         "welcome_to_kavoth_audio_recorder.html", "Welcome"},
        {[this] { Control<QToolButton>(window, "sbHelp")->click(); },
         "welcome_to_kavoth_audio_recorder.html", "Welcome"},
        {[this] { Control<QAction>(window, "miFAQ")->trigger(); }, "faq.html", "Frequently asked"},
        {[this] { Control<TFormRecorderOptions>(window, "FormRecorderOptions")->pbHelpClick(); },
         "generaloptions.html", "General Options"},
    };
    for (const auto& c : cases) {
        c.command();
        // The shipped pages are built into the program as Qt resources, hence the qrc scheme.
        EXPECT_EQ(ShownPage(), QString("qrc:/kavoth/help/") + c.page);
        EXPECT_TRUE(THelpBrowser::Existing()->PageText().contains(c.says)) << c.page;
    }
}

TEST_F(HelpTest, EveryTopicOfTheProgramHasAShippedPage) {
    // Topics are written as in a compiled help file, with "::/" between the file and the page.
    // PageFor turns such a name into the path of a shipped page.
    for (const char* topic : {"::/welcome_to_kavoth_audio_recorder.htm", "::/FAQ/faq.htm",
                              "::/Menus/generaloptions.htm", "::/Menus/tracknames.htm",
                              "::/Menus/audio_source_data.htm", "::/Menus/timer.htm",
                              "::/External/devices.htm", "::/Menus/fontbackground.htm"}) {
        const QString page = TKVHHCtrl::PageFor(TKVHHCtrl::BuiltInHelpFolder() + topic);
        // A topic without a page of its own falls back to the start page, so this ending would
        // mean that the page is missing.
        EXPECT_FALSE(page.endsWith("/index.html")) << topic;
        EXPECT_TRUE(QFileInfo(page).isFile()) << topic;
    }
}

TEST_F(HelpTest, HelpFolderInTheStartFolderIsFoundAndItsPagesShown) {
    // Only a start page and an FAQ page are written, which leaves the index command's topic
    // without its own page.
    WritePage(OutDir() + "/help", "index.html", "Local start");
    WritePage(OutDir() + "/help", "faq.html", "Local questions");
    // The help location is settled at the start, so the new folder is seen only after a restart.
    Restart();
    EXPECT_EQ(window->HelpFile(), OutDir() + "/help");
    window->miFAQClick();
    EXPECT_EQ(ShownPage(), QUrl::fromLocalFile(OutDir() + "/help/faq.html").toString());
    // A topic without a page of its own opens the start page.
    window->miIndexClick();
    EXPECT_EQ(ShownPage(), QUrl::fromLocalFile(OutDir() + "/help/index.html").toString());
}

TEST_F(HelpTest, StoredLocationsDecideAndAMissingHelpFileMakesHelpDoNothing) {
    const QString tree = root.path() + "/install";
    WritePage(tree + "/help", "index.html", "From KavothPath");
    WritePage(tree + "/manual", "index.html", "From HelpFile");
    // "KavothPath" names the folder of the installation, and the help is looked for in "help"
    // below it. "HelpFile" further down names the help folder itself.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "KavothPath", tree);
    Restart();
    EXPECT_EQ(window->HelpFile(), tree + "/help");

    // With "HelpFile" set, "KavothPath" plays no part.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "HelpFile", tree + "/manual");
    Restart();
    EXPECT_EQ(window->HelpFile(), tree + "/manual");
    EXPECT_EQ(TKVHHCtrl::ApplicationHelpFile(), tree + "/manual");

    // The help below "KavothPath" is still there and would work, but a stored "HelpFile" that does
    // not exist must not fall back to it.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "HelpFile", tree + "/nothing here");
    Restart();
    // Hides a page left from before, so that an empty result below can only mean that the commands
    // opened nothing.
    if (THelpBrowser* browser = THelpBrowser::Existing()) {
        browser->hide();
    }
    window->miIndexClick();
    window->miFAQClick();
    Control<TFormRecorderOptions>(window, "FormRecorderOptions")->pbHelpClick();
    EXPECT_EQ(ShownPage(), QString());
    EXPECT_TRUE(platform.messages.isEmpty());
}

TEST_F(HelpTest, F1InTheWindowAndInItsMenusShowsTheStartPage) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(Control<QTableView>(window, "Grid"), Qt::Key_F1);
    EXPECT_EQ(ShownPage(), "qrc:/kavoth/help/index.html");
    // Hidden between the two halves; otherwise the page from the first F1 would satisfy the second
    // check.
    THelpBrowser::Existing()->hide();

    // popup returns at once, where exec would block until the menu closes, so the test can wait
    // for the menu and send it the key.
    Control<QMenu>(window, "miHelp")->popup(window->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return Control<QMenu>(window, "miHelp")->isVisible(); }, 2000));
    QTest::keyClick(Control<QMenu>(window, "miHelp"), Qt::Key_F1);
    EXPECT_EQ(ShownPage(), "qrc:/kavoth/help/index.html");
    Control<QMenu>(window, "miHelp")->close();
}

TEST_F(HelpTest, F1InADialogWithoutAHelpContextDoesNothing) {
    TFormHHCtrl dialog;
    // The form owns the field and deletes it along with itself.
    auto* field = new QLineEdit(&dialog);
    dialog.SetHelpFile(TKVHHCtrl::BuiltInHelpFolder());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    EXPECT_EQ(ShownPage(), QString());

    // A context on the form reaches its fields.
    TFormHHCtrl::SetHelpContext(&dialog, 3000);
    QTest::keyClick(field, Qt::Key_F1);
    EXPECT_EQ(ShownPage(), "qrc:/kavoth/help/index.html");
}

TEST_F(HelpTest, WebLinksOpenTheBuiltInOrTheMachineWideAddresses) {
    Control<QToolButton>(window, "sbBrowser")->click();
    Control<QToolButton>(window, "sbEmail")->click();
    ASSERT_EQ(platform.opened.size(), 2);
    // Only the host is compared, which leaves the rest of the built-in link free to change.
    EXPECT_TRUE(QUrl(platform.opened[0]).host().endsWith("example.com"));
    EXPECT_TRUE(QUrl(platform.opened[1]).host().endsWith("example.com"));

    // The links are read from the machine-wide branch, unlike the user's own settings in the other
    // tests. Only the home page is stored, so the mail link has to remain the built-in one.
    RegWriteValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kavoth\\InternetLinks", "KV_HOMEPAGE",
                  "https://home.example.org/");
    Restart();
    Control<QToolButton>(window, "sbBrowser")->click();
    Control<QToolButton>(window, "sbEmail")->click();
    EXPECT_EQ(platform.opened[2], "https://home.example.org/");
    EXPECT_EQ(platform.opened[3], platform.opened[1]);
}

} // namespace

namespace {

// A click that comes the way the window system's own clicks come, so that a
// window a modal dialog blocks does not get it.
void ClickAsTheUser(QWidget* target) {
    QWindow* window = target->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The window expects its own coordinates, so the centre of the target is converted from the
    // target's.
    const QPoint at = target->mapTo(target->window(), target->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
}

class HelpWindowTest : public HelpTest {};

// Help asked for from a modal dialog can be read and followed while the
// dialog waits, and the dialog is still there afterwards.
TEST_F(HelpWindowTest, HelpOpenedFromAModalDialogTakesInput) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QString followed;
    const bool seen = WithModal(
        Control<TFormRecorderOptions>(window, "FormRecorderOptions"),
        [&] {
            Control<TFormRecorderOptions>(window, "FormRecorderOptions")->pbHelpClick();
            THelpBrowser* help = THelpBrowser::Existing();
            ASSERT_NE(help, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
            ASSERT_EQ(help->Page().toString(), "qrc:/kavoth/help/generaloptions.html");
            QPushButton* contents = nullptr;
            // The button is found by its label, with the ampersand of its keyboard shortcut.
            for (QPushButton* button : help->findChildren<QPushButton*>()) {
                if (button->text() == "&Contents") {
                    contents = button;
                }
            }
            ASSERT_NE(contents, nullptr);
            ClickAsTheUser(contents);
            // A blocked window would ignore the click, and the page would still be the options
            // page after half a second.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return help->Page().toString().endsWith("/index.html"); }, 500));
            // Noted before the dialog closes, so the check after it concerns what was reached
            // while the dialog was waiting.
            followed = help->Page().toString();
            // Ends the dialog, which lets Execute below return.
            Control<TFormRecorderOptions>(window, "FormRecorderOptions")->reject();
        },
        [&] { Control<TFormRecorderOptions>(window, "FormRecorderOptions")->Execute(); });
    ASSERT_TRUE(seen);
    EXPECT_EQ(followed, "qrc:/kavoth/help/index.html");
    // Asked for again from the main window, it stands on its own.
    window->miFAQClick();
    EXPECT_EQ(ShownPage(), "qrc:/kavoth/help/faq.html");
}

// F12 and Ctrl+W belong to the main window: typed in the help window they
// neither record nor ask to delete the tracks.
TEST_F(HelpWindowTest, TheMainWindowsShortcutsDoNotFireInTheHelpWindow) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->miFAQClick();
    THelpBrowser* help = THelpBrowser::Existing();
    help->activateWindow();
    // Shortcuts depend on which window is active, so the keys are sent only after the help window
    // really is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help->windowHandle(), Qt::Key_F12);
    QTest::keyClick(help->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_TRUE(platform.messages.isEmpty());

    // In the main window they do.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The counterpart to the checks above: the same key does record here, so its silence in the
    // help window was not just a key that never arrived.
    QTest::keyClick(window->windowHandle(), Qt::Key_F12);
    EXPECT_TRUE(window->Controller().Recorder().isRecording());
    // Ends the recording just started, so that the window is not taken down while recording.
    window->sbStopClick();
}

// Closing the main window (Exit, SIGTERM, the session's end) ends the
// program although the help window is open.
TEST_F(HelpWindowTest, TheProgramEndsWithItsMainWindowWhileHelpIsOpen) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->miFAQClick();
    ASSERT_TRUE(THelpBrowser::Existing()->isVisible());
    window->miExitClick();
    // What would keep the program running: a visible window that counts
    // for quitting on the last window's close.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Qt quits when the last visible window with this attribute closes, so any window still
        // matching here would hold up the program's end.
        EXPECT_FALSE(top->isVisible() && top->testAttribute(Qt::WA_QuitOnClose))
            << top->objectName().toStdString();
    }
    EXPECT_FALSE(THelpBrowser::Existing() && THelpBrowser::Existing()->isVisible());
}

} // namespace
