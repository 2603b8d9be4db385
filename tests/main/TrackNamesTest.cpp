// Track names in the main window: names from the list and the default name
// become track files of the track folder, and the naming settings survive
// a restart.

#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "support/Control.h"
#include "support/TestWav.h"

#include "dialogs/TFormTrackNames.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <cstdint>
#include <vector>

TEST_F(MainWindowTest, ListNamesBecomeFilesOfTheTrackFolderOnly) {
    Control<TFormTrackNames>(window, "FormTrackNames")
        ->SetTrackNames({"Intro.wav", "Live.WAV", "../escape", "/abs/path", "..", ""});
    QStringList paths;
    for (int counter = 1; counter <= 6; ++counter) {
        window->Controller().SetTrackCounter(counter);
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

// While FLAC is chosen a listed name gets ".flac"; one written with ".wav"
// trades it for ".flac", so the name never claims the other format.
TEST_F(MainWindowTest, ListNamesOfFlacTracksEndInFlac) {
    Control<QComboBox>(window, "cbFileFormat")->setCurrentText("FLAC");
    Control<TFormTrackNames>(window, "FormTrackNames")
        ->SetTrackNames({"Intro.wav", "Outro.flac", "Live.WAV", ".wav", ""});
    QStringList names;
    for (int counter = 1; counter <= 5; ++counter) {
        window->Controller().SetTrackCounter(counter);
        window->PrepareNextTrackFile();
        names << window->Cell(1, window->Row());
    }
    EXPECT_EQ(names, QStringList({"Intro.flac", "Outro.flac", "Live.WAV.flac", ".wav.flac",
                                  "Track005.flac"}));
}

TEST_F(MainWindowTest, TheDefaultNameIsCheckedInTheDialogAndUsedForNewTracks) {
    TFormTrackNames& form = *Control<TFormTrackNames>(window, "FormTrackNames");
    ASSERT_TRUE(WithModal(
        &form,
        [&] {
            form.lblUseDefaultClick();
            Control<QLineEdit>(&form, "dfsDefaultName")->setText("Live_");
            Control<TKVButton>(&form, "pbOK")->Click();
        },
        [this] { Control<QAction>(window, "miTrackNames")->trigger(); }));
    window->Controller().SetTrackCounter(12);
    EXPECT_EQ(window->PrepareNextTrackFile(), OutDir() + "/Live_012.wav");
}

TEST_F(MainWindowTest, NamingSettingsSurviveARestartButTheModeDoesNot) {
    TFormTrackNames* form = Control<TFormTrackNames>(window, "FormTrackNames");
    Control<QRadioButton>(form, "rbUseDefault")->setChecked(true);
    Control<QLineEdit>(form, "dfsDefaultName")->setText("Side_");
    form->SetTrackNames({"First", "Second"});
    Restart();
    form = Control<TFormTrackNames>(window, "FormTrackNames");
    EXPECT_TRUE(Control<QRadioButton>(form, "rbUseTheList")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(form, "dfsDefaultName")->text(), "Side_");
    window->Controller().SetTrackCounter(1);
    EXPECT_EQ(window->PrepareNextTrackFile(), OutDir() + "/First.wav");
    // What recording consumed is gone from the stored list.
    Restart();
    EXPECT_EQ(Control<TFormTrackNames>(window, "FormTrackNames")->TrackNames(),
              QStringList({"Second"}));
}

// Remote commands and timer ticks are handled while the dialog is open: a
// name a track took meanwhile stays taken when Cancel undoes the user's
// edits, or the next track would truncate that track's file.
TEST_F(MainWindowTest, CancelNeverGivesBackANameATrackHasUsed) {
    TFormTrackNames& form = *Control<TFormTrackNames>(window, "FormTrackNames");
    form.SetTrackNames({"Intro", "Song"});
    const std::vector<std::uint8_t> buffer(8096, 0x10);
    ASSERT_TRUE(WithModal(
        &form,
        [&] {
            form.SetTrackNames({"Intro", "Typed", "Song"});
            window->HandleRemoteMessage(3100);
            EXPECT_TRUE(sound.feed(buffer));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return window->Controller().Recorder().recordedTimeMs() > 0; }, 5000));
            Control<QLineEdit>(&form, "dfsDefaultName")->setText("Typed_");
            Control<TKVButton>(&form, "pbCancel")->Click();
        },
        [this] { Control<QAction>(window, "miTrackNames")->trigger(); }));
    // The user's edits are undone, the name the track took is not given back.
    EXPECT_TRUE(Control<QLineEdit>(&form, "dfsDefaultName")->text().isEmpty());
    EXPECT_EQ(form.TrackNames(), QStringList({"Song"}));

    window->HandleRemoteMessage(3100);
    window->HandleRemoteMessage(3200);
    EXPECT_EQ(window->Cell(1, 1), "Intro.wav");
    EXPECT_EQ(window->Cell(1, 2), "Song.wav");
    window.reset(); // the writer has finished with every file
    const kavoth::test::TestWav intro = kavoth::test::ReadWav(OutDir() + "/Intro.wav");
    ASSERT_TRUE(intro.opened);
    EXPECT_EQ(intro.info.frames, 8096 / 4);
}
