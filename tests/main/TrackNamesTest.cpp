// Track names in the main window: names from the list and the default name
// become track files of the track folder, and the naming settings survive
// a restart.

#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"

#include "dialogs/SelectTrackNames.h"

#include "controls/KVButton.h"
#include "controls/KVEdit.h"
#include "controls/Numeric.h"
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

TEST_F(MainWindowTest, ListNamesBecomeFilesOfTheTrackFolderOnly) {
    window->FormTrackNames->SetTrackNames(
        {"Intro.wav", "Live.WAV", "../escape", "/abs/path", "..", ""});
    QStringList paths;
    for (int counter = 1; counter <= 6; ++counter) {
        window->TrackCounter = counter;
        paths << window->PrepareNextTrackFile();
    }
    EXPECT_EQ(paths, QStringList({OutDir() + "/Intro.wav", OutDir() + "/Live.WAV.wav",
                                  OutDir() + "/.._escape.wav", OutDir() + "/_abs_path.wav",
                                  OutDir() + "/...wav", OutDir() + "/Track006.wav"}));
    for (const QString& path : paths) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(OutDir()).absoluteFilePath())
            << path.toStdString();
    }
}

TEST_F(MainWindowTest, TheDefaultNameIsCheckedInTheDialogAndUsedForNewTracks) {
    TFormTrackNames& form = *window->FormTrackNames;
    ASSERT_TRUE(WithModal(
        &form,
        [&] {
            form.lblUseDefaultClick();
            form.dfsDefaultName->setText("Live_");
            form.pbOK->Click();
        },
        [this] { window->miTrackNames->trigger(); }));
    window->TrackCounter = 12;
    EXPECT_EQ(window->PrepareNextTrackFile(), OutDir() + "/Live_012.wav");
}

TEST_F(MainWindowTest, NamingSettingsSurviveARestartButTheModeDoesNot) {
    TFormTrackNames* form = window->FormTrackNames;
    form->rbUseDefault->setChecked(true);
    form->dfsDefaultName->setText("Side_");
    form->SetTrackNames({"First", "Second"});
    Restart();
    form = window->FormTrackNames;
    EXPECT_TRUE(form->rbUseTheList->isChecked());
    EXPECT_EQ(form->dfsDefaultName->text(), "Side_");
    window->TrackCounter = 1;
    EXPECT_EQ(window->PrepareNextTrackFile(), OutDir() + "/First.wav");
    // What recording consumed is gone from the stored list.
    Restart();
    EXPECT_EQ(window->FormTrackNames->TrackNames(), QStringList({"Second"}));
}
