// M3U export and the MP3 encoder hand-off from the main window.

#include "MainWindowFixture.h"
#include "support/Control.h"
#include "support/TestWav.h"

#include "dialogs/TFormAudioFileInfo.h"
#include "platform/DesktopPlatform.h"
#include "playlist/TM3uListBox.h"
#include "settings/KVRegistry.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <vector>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegReadString;
using kavoth::settings::RegValueExists;
using kavoth::settings::RegWriteValue;

namespace {

// Both directions use this key: the tests store the encoder's settings below it, and the hand-off
// publishes the path of the session list there as "SessionFile".
const QString kEncoderKey = "SOFTWARE\\Kavoth\\Kavoth MP3 Encoder";

// A file that cannot be opened gives "<missing>" instead of an empty array, so a comparison tells
// an absent file from an empty one and the failure text shows which it was.
QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held. The file is closed when the helper returns, so the content is
// on disk for the next step. A failed ASSERT_TRUE leaves only this helper: the test is marked
// failed but goes on.
void Write(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class ExportTest : public MainWindowTest {
protected:
    // Sets the counter before every track, so that AddTracks(2) gives Track001.wav and
    // Track002.wav. Each call counts from 1 again; a test that needs a later number sets the
    // counter itself.
    void AddTracks(int count) {
        for (int i = 1; i <= count; ++i) {
            window->Controller().SetTrackCounter(i);
            window->PrepareNextTrackFile();
        }
    }

    // Builds the exact bytes of one playlist entry for a track without artist, album or genre. The
    // tag lines come first and the file's path ends the entry, each line closed by CR LF. The Path
    // tag is the output folder whatever folder is passed, so the block fits only tracks whose
    // entry carries that folder as its path.
    QByteArray Block(const QString& folder, const QString& name) const {
        const QString path = folder + "/" + name;
        return ("#EXTINF:Path=" + OutDir() + "\r\n#EXTINF:Name=" + name +
                "\r\n#EXTINF:Year=2003\r\n#EXTINF:FName=" + path +
                "\r\n#EXTINF:RelativePath=0\r\n#EXTINF:Played=0\r\n" + path + "\r\n")
            .toUtf8();
    }
};

} // namespace

TEST_F(ExportTest, ExportWritesEveryRowFromTheOutputFolder) {
    AddTracks(2);
    const QString file = OutDir() + "/list.m3u";
    // The fake platform gives queued answers to its file dialogs, so the answer has to be in place
    // before the action is triggered.
    platform.fileAnswers.push_back(file);
    Control<QAction>(window, "ExporttoM3UList1")->trigger();
    // The platform notes each file dialog as title, start pattern and filter joined by bars. One
    // element in the list also proves that the user was asked only once.
    EXPECT_EQ(platform.fileDialogs,
              QStringList({"Save As|" + OutDir() + "/*.m3u|MP3 Unit (*.M3U *.m3u)"}));
    EXPECT_EQ(Content(file), Block(OutDir(), "Track001.wav") + Block(OutDir(), "Track002.wav"));
    // Lines count from 0, so Line(1) is the second track. The export also changes the list in
    // memory: the line now holds the track's full path.
    EXPECT_EQ(window->Controller().Playlist().Line(1), OutDir() + "/Track002.wav");
    EXPECT_TRUE(platform.messages.isEmpty());
}

// A track is written to the source data's folder while one is set, and the
// playlist names every track where it was written, whatever the folders are
// at the time of the export.
TEST_F(ExportTest, ThePlaylistNamesEachTrackWhereItWasWritten) {
    // The first track is made before the source data get a path, so it belongs to the output
    // folder and the second one to the other folder.
    AddTracks(1);
    const QString source = root.path() + "/rec";
    Control<TFormAudioFileInfo>(window, "FormAudioFileInfo")->SetPath(source);
    // Set by hand because AddTracks would start at 1 again and make a second Track001.wav.
    window->Controller().SetTrackCounter(2);
    EXPECT_EQ(window->PrepareNextTrackFile(), source + "/Track002.wav");
    platform.fileAnswers.push_back(OutDir() + "/a.m3u");
    window->ExportPlaylist();
    auto& list = window->Controller().Playlist();
    EXPECT_EQ(list.Line(0), OutDir() + "/Track001.wav");
    EXPECT_EQ(list.Line(1), source + "/Track002.wav");
    EXPECT_EQ(list.Entries(1).FileName(), source + "/Track002.wav");

    // The path is cleared between two exports of the same tracks. If the export built its lines
    // from the current folders, the second track would now move to the output folder; it has to
    // stay where it was written.
    Control<TFormAudioFileInfo>(window, "FormAudioFileInfo")->SetPath(QString());
    platform.fileAnswers.push_back(OutDir() + "/a.m3u");
    window->ExportPlaylist();
    EXPECT_EQ(list.Line(0), OutDir() + "/Track001.wav");
    EXPECT_EQ(list.Line(1), source + "/Track002.wav");
}

TEST_F(ExportTest, CancelledOrEmptyExportsChangeNothing) {
    AddTracks(1);
    window->ExportPlaylist(); // the save dialog answers nothing: cancelled
    // The line still shows its text from before an export, so a cancelled dialog ends the export
    // before any line is rewritten to a path.
    EXPECT_EQ(window->Controller().Playlist().Line(0), "Track Name");

    // One row is the title row alone, so with the playlist cleared as well there is nothing to
    // export.
    window->Controller().Tracks().SetRowCount(1);
    window->Controller().Playlist().Clear();
    const QString file = OutDir() + "/old.m3u";
    // The chosen file exists already with known content. Opening it for writing before looking for
    // tracks would empty it, and the comparison below would show that.
    Write(file, "old");
    platform.fileAnswers.push_back(file);
    window->ExportPlaylist();
    EXPECT_EQ(Content(file), "old");
}

TEST_F(ExportTest, ARowWithoutEntryOrAnUnwritableFileIsReported) {
    AddTracks(1);
    // The folders in this path do not exist, so the dialog is answered but the file cannot be
    // created.
    platform.fileAnswers.push_back(OutDir() + "/missing/dir/a.m3u");
    window->ExportPlaylist();
    // Three rows are the title and two tracks, while the playlist holds an entry for one. The
    // second track row has nothing to write.
    window->Controller().Tracks().SetRowCount(3);
    platform.fileAnswers.push_back(OutDir() + "/b.m3u");
    window->ExportPlaylist();
    // Both causes give the same message, once for each export.
    EXPECT_EQ(platform.messages, QStringList({"Can not save the file list to the registry!",
                                              "Can not save the file list to the registry!"}));
    // The row without an entry must stop the export before a file is left behind, even one with
    // only the first track in it.
    EXPECT_FALSE(QFile::exists(OutDir() + "/b.m3u"));
}

TEST_F(ExportTest, ALineBreakTypedInTheSourceDataCannotAddPlaylistLines) {
    // Written out unchanged, this text would end the artist's line and start two more: a tag that
    // marks the track as played and a path that reads as another file.
    Control<QLineEdit>(Control<TFormAudioFileInfo>(window, "FormAudioFileInfo"), "dfsArtist")
        ->setText("Band\r\n#EXTINF:Played=1\r\nforged.wav");
    // The genre has a lone LF, the artist CR LF pairs, so both kinds of line break are covered.
    Control<QComboBox>(Control<TFormAudioFileInfo>(window, "FormAudioFileInfo"), "cbGenre")
        ->setEditText("Rock\nPop");
    AddTracks(2);
    const QString file = OutDir() + "/list.m3u";
    platform.fileAnswers.push_back(file);
    window->ExportPlaylist();
    const QByteArray bytes = Content(file);
    // Together the two counts prove that every CR and every LF is half of a CR LF pair. A text
    // like "Rock\nPop\r\n" has one pair but two LFs and would fail the first check.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
    EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
    // Reading the file back with the program's own loader shows what the breaks would have done:
    // more than two entries, or a track marked as played. Instead the break in the genre has
    // become one space.
    TM3uListBox reread;
    reread.LoadFromFile(file);
    ASSERT_EQ(reread.EntryCount(), 2);
    EXPECT_FALSE(reread.Entries(1).Played());
    EXPECT_EQ(reread.Entries(1).Genre(), "Rock Pop");
}

TEST_F(ExportTest, HandOffWritesTheListPublishesItAndRunsTheEncoder) {
    AddTracks(2);
    window->HandOffToEncoder();
    EXPECT_EQ(Content(window->SessionPlaylistPath()),
              Block(OutDir(), "Track001.wav") + Block(OutDir(), "Track002.wav"));
    // The default "?" can be no path, so a value that was never stored fails the comparison
    // visibly.
    EXPECT_EQ(RegReadString(kEncoderKey, "SessionFile", "?"), window->SessionPlaylistPath());
    // The size is asserted because the lines below index the first run.
    ASSERT_EQ(platform.runs.size(), 1u);
    // No folder or file name is stored for the encoder here, so the default name is looked for
    // beside the running program.
    EXPECT_EQ(platform.runs[0].program,
              QCoreApplication::applicationDirPath() + "/KavothLameEncoderLimited.exe");
    // The encoder gets no arguments; the list reaches it through the published registry value and
    // the folder it is started in.
    EXPECT_TRUE(platform.runs[0].arguments.isEmpty());
    EXPECT_EQ(platform.runs[0].workingFolder, OutDir());
}

TEST_F(ExportTest, HandOffWithNoTracksKeepsTheOldListButStillRuns) {
    // Stands for the list of an earlier session. With no tracks the hand-off must not overwrite
    // it, but still publishes its path and starts the encoder.
    Write(window->SessionPlaylistPath(), "previous");
    Control<QAction>(window, "miMP3Encoder")->trigger();
    EXPECT_EQ(Content(window->SessionPlaylistPath()), "previous");
    EXPECT_EQ(RegReadString(kEncoderKey, "SessionFile", "?"), window->SessionPlaylistPath());
    EXPECT_EQ(platform.runs.size(), 1u);
}

TEST_F(ExportTest, AFailedHandOffNeitherPublishesNorRuns) {
    AddTracks(1);
    // The folder does not exist, so writing the list fails. That is the first step of the
    // hand-off, and the checks below show that neither later step is taken after it.
    window->SetSessionPlaylistPath(OutDir() + "/missing/list.m3u");
    window->HandOffToEncoder();
    EXPECT_EQ(platform.messages, QStringList({"Can not save the file list to the registry!"}));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kEncoderKey, "SessionFile"));
    EXPECT_TRUE(platform.runs.empty());
}

TEST_F(ExportTest, TheEncoderProgramComesFromPathAndFilename) {
    RegWriteValue(HKEY_CURRENT_USER, kEncoderKey, "Path", QString());
    EXPECT_EQ(window->FindEncoderProgram(), "KavothLameEncoderLimited.exe");
    window->HandOffToEncoder();
    // A bare name is a program of the current folder.
    EXPECT_EQ(platform.runs.back().program, OutDir() + "/KavothLameEncoderLimited.exe");
    // The stored folder ends in a backslash, which becomes the single slash before the name:
    // "/opt/kavoth\" and "enc" give "/opt/kavoth/enc". The name is used as stored, with no ".exe"
    // added.
    RegWriteValue(HKEY_CURRENT_USER, kEncoderKey, "Path", QString("/opt/kavoth\\"));
    RegWriteValue(HKEY_CURRENT_USER, kEncoderKey, "Filename", QString("enc"));
    EXPECT_EQ(window->FindEncoderProgram(), "/opt/kavoth/enc");
}

TEST_F(ExportTest, ARealEncoderProgramRunsInTheCurrentFolderWhileTheWindowStaysAlive) {
    // A small program that records how it was started and what it found,
    // then waits for the test to let it end.
    const QString program = OutDir() + "/encoder";
    // The script notes its working folder and argument count, then copies the session list by its
    // bare name, which works only when it is started in the folder that holds the list. It waits
    // for the file "go" for at most 3000 rounds of 0.01 s, about 30 s, so a broken wait cannot
    // hang the test for good.
    Write(program, "#!/bin/sh\n"
                   "echo \"$PWD|$#\" > started.txt\n"
                   "cp kavothaudiorecorder.m3u seen.m3u\n"
                   "i=0\n"
                   "while [ ! -e go ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n");
    // A newly written file is not executable, and the script could not be started without this.
    QFile::setPermissions(program,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    RegWriteValue(HKEY_CURRENT_USER, kEncoderKey, "Path", OutDir());
    // The file on disk is called "encoder", without the ending. The run succeeds only if the
    // stored Windows name is matched to it.
    RegWriteValue(HKEY_CURRENT_USER, kEncoderKey, "Filename", QString("encoder.exe"));
    AddTracks(1);

    kavoth::DesktopPlatform desktop;
    bool disabledWhileRunning = false;
    bool timerRan = false;
    // Passes the run on to the real desktop platform, while messages and the other dialogs stay
    // with the fake one.
    platform.runHandler = [&](const QString& path, const QStringList& arguments) {
        // The timer has to be set before RunAndWait, which returns only when the program has
        // ended. It fires only if the wait keeps handling events, and the "go" file it writes is
        // what lets the script finish.
        QTimer::singleShot(20, [&] {
            timerRan = true;
            // Read in the middle of the wait: the window must be disabled then, although it still
            // handles events, and enabled again once the hand-off returns.
            disabledWhileRunning = !window->isEnabled();
            Write(OutDir() + "/go", "");
        });
        return desktop.RunAndWait(window.get(), path, arguments, QDir::currentPath());
    };
    window->HandOffToEncoder();

    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(window->isEnabled());
    // "|0" is the script's argument count, and echo adds the line feed. The file is complete by
    // now because the hand-off waited for the script's end.
    EXPECT_EQ(Content(OutDir() + "/started.txt"), (OutDir() + "|0\n").toUtf8());
    EXPECT_EQ(Content(OutDir() + "/seen.m3u"), Block(OutDir(), "Track001.wav"));
}

// The whole hand-off with the project's own encoder, found under the
// default file name in the build's program folder: the MP3s appear beside
// the tracks, and the encoder's window closes by itself once every track
// is made, which ends the wait.
TEST_F(ExportTest, TheProjectsEncoderUnderItsDefaultNameMakesTheMp3sAndEndsTheWait) {
    RegWriteValue(HKEY_CURRENT_USER, kEncoderKey, "Path", QString(KAVOTH_BINARY_DIR "/src"));
    AddTracks(2);
    for (const char* name : {"Track001.wav", "Track002.wav"}) {
        // Two channels of 44100 interleaved samples each, which is one second of stereo sound.
        std::vector<short> samples(2 * 44100);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // A sawtooth from 0 to 7999, well inside the range of a short: sample 24 is 7944, and
            // sample 25 would be 8275 and wraps to 275.
            samples[i] = static_cast<short>((i * 331) % 8000);
        }
        // The encoder needs real sound to read, so each track's file is written here under the
        // name AddTracks gave it.
        ASSERT_TRUE(kavoth::test::WriteWav(OutDir() + "/" + name, 44100, 2,
                                           SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples));
    }

    kavoth::DesktopPlatform desktop;
    platform.runHandler = [&](const QString& path, const QStringList& arguments) {
        return desktop.RunAndWait(window.get(), path, arguments, QDir::currentPath());
    };
    window->HandOffToEncoder();

    EXPECT_TRUE(window->isEnabled());
    for (const char* name : {"Track001.mp3", "Track002.mp3"}) {
        const kavoth::test::TestWav mp3 = kavoth::test::ReadWav(OutDir() + "/" + name);
        ASSERT_TRUE(mp3.opened) << name;
        // 88200 samples in two channels are 44100 frames, and the MP3 has to read back at exactly
        // that length.
        EXPECT_EQ(mp3.info.frames, 44100) << name;
    }
}

TEST_F(ExportTest, TheEncoderLibraryIsProbedAtStartUnderItsSettingName) {
    platform.libraryPresent = true;
    RegWriteValue(HKEY_CURRENT_USER, kEncoderKey, "FhgEncoder", QString("libkvenc.so"));
    // The fixture has started the window once already. Clearing the record leaves only what the
    // restart probes.
    platform.probed.clear();
    // The library is probed while the window starts, so the setting takes effect only through a
    // restart.
    Restart();
    EXPECT_EQ(platform.probed, QStringList({"libkvenc.so"}));
    EXPECT_EQ(
        platform.probedSymbols,
        QStringList({"EncOpen", "EncEncode", "EncGetSupportedFormatList", "EncSetOutputFormat",
                     "EncGetCurrentConfiguration", "EncSetConfiguration", "EncGetVBRIndexTable",
                     "EncClose", "EncIsValid"}));
    EXPECT_TRUE(platform.messages.isEmpty());

    // A library that loads but has none of them is incomplete too.
    platform.missingSymbols = platform.probedSymbols;
    // Every symbol is now missing although the file itself loads. The only message is the one from
    // this start, because none had been given before it, and it names the file from the setting.
    Restart();
    EXPECT_EQ(platform.messages, QStringList({"Kavoth MP3 Encoder failed to load the file "
                                              "libkvenc.so.\n\rPlease reinstall Kavoth MP3 "
                                              "Encoder."}));
}

namespace {

// Triggering the action blocks until the dialog closes, so a timer looks every 5 ms for the dialog
// and runs the action from inside its event loop. The action has to close the dialog, or the call
// never returns. The result is false when the dialog never became the active modal window, which
// callers assert on.
bool WithSourceDataDialog(TFormAudioRecorderMain& window, const std::function<void()>& action) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() ==
            Control<TFormAudioFileInfo>(&window, "FormAudioFileInfo")) {
            // Stopped before the action runs, so that an action which handles events itself is not
            // started a second time.
            poll.stop();
            seen = true;
            action();
        }
    });
    poll.start();
    Control<QAction>(&window, "miAudioSourceData")->trigger();
    poll.stop();
    return seen;
}

} // namespace

TEST_F(ExportTest, ConfirmedSourceDataMoveTheOutputFolderAndRetagThePlaylist) {
    AddTracks(2);
    QDir().mkpath(OutDir() + "/rec");
    TFormAudioFileInfo& form = *Control<TFormAudioFileInfo>(window, "FormAudioFileInfo");
    ASSERT_TRUE(WithSourceDataDialog(*window, [&] {
        EXPECT_EQ(form.Path(), OutDir());
        EXPECT_EQ(Control<TEditWord>(&form, "dfnYear")->text(), "2026");
        Control<QLineEdit>(&form, "dfsArtist")->setText("Band");
        Control<QLineEdit>(&form, "dfsAlbum")->setText("Live");
        Control<TEditWord>(&form, "dfnYear")->setText("1999");
        Control<QComboBox>(&form, "cbGenre")->setEditText("Rock");
        // The two slashes at the end have to be dropped: the output folder and the path field both
        // read "/rec" afterwards.
        Control<QLineEdit>(&form, "dfsPath")->setText(OutDir() + "/rec//");
        Control<TKVButton>(&form, "pbOK")->Click();
    }));
    EXPECT_TRUE(platform.messages.isEmpty());
    EXPECT_EQ(window->OutputFolder(), OutDir() + "/rec");
    EXPECT_EQ(form.Path(), OutDir() + "/rec");
    EXPECT_EQ(window->SourceData().Artist(), "Band");
    // Both tracks were made before the dialog opened, so their tags can only come from the
    // confirmed data.
    for (int i = 0; i < 2; ++i) {
        const TM3UData& entry = window->Controller().Playlist().Entries(i);
        EXPECT_EQ(entry.Artist(), "Band");
        EXPECT_EQ(entry.Year(), "1999");
        EXPECT_EQ(entry.Genre(), "Rock");
        EXPECT_EQ(entry.Path(), OutDir() + "/rec");
    }
    EXPECT_EQ(window->Controller().Playlist().Entries(1).FileName(), "Track001.wav");
    EXPECT_EQ(RegReadString("Software\\Kavoth\\Audio File Data", "Artist", "?"), "Band");
}

TEST_F(ExportTest, SourceDataWithTheTitleRowCurrentLeaveThePlaylistAlone) {
    AddTracks(1);
    // Row 0 is the title row, so no track is current when the data are confirmed.
    window->SetRow(0);
    TFormAudioFileInfo& form = *Control<TFormAudioFileInfo>(window, "FormAudioFileInfo");
    ASSERT_TRUE(WithSourceDataDialog(*window, [&] {
        // With this box off the dialog's path is not taken over, while the artist still is.
        Control<QCheckBox>(&form, "cbPathOn")->setChecked(false);
        Control<QLineEdit>(&form, "dfsArtist")->setText("Band");
        Control<TKVButton>(&form, "pbOK")->Click();
    }));
    EXPECT_EQ(window->SourceData().Artist(), "Band");
    EXPECT_TRUE(window->Controller().Playlist().Entries(0).Artist().isEmpty());
    // The path was not taken: the output folder, and with it the path
    // field, stay.
    EXPECT_EQ(window->OutputFolder(), OutDir());
    EXPECT_EQ(form.Path(), OutDir());

    // Cancel changes nothing.
    ASSERT_TRUE(WithSourceDataDialog(*window, [&] {
        Control<QLineEdit>(&form, "dfsArtist")->setText("Other");
        Control<TKVButton>(&form, "pbCancel")->Click();
    }));
    EXPECT_EQ(window->SourceData().Artist(), "Band");
}

// A track started while the dialog is open has its file in the folder the
// path field named at that moment. Cancel undoes the user's edits but keeps
// that path: the tracks after it go there too, and the export (like the MP3
// hand-off) finds every track's file under it.
TEST_F(ExportTest, CancelKeepsThePathATrackStartedMeanwhileWentTo) {
    TFormAudioFileInfo& form = *Control<TFormAudioFileInfo>(window, "FormAudioFileInfo");
    const QString elsewhere = OutDir() + "/elsewhere";
    ASSERT_TRUE(WithSourceDataDialog(*window, [&] {
        // The path is edited before the track starts and the artist after it, so Cancel has one
        // edit to keep and one to undo.
        Control<QLineEdit>(&form, "dfsPath")->setText(elsewhere);
        window->HandleRemoteMessage(3100);
        Control<QLineEdit>(&form, "dfsArtist")->setText("Typed");
        Control<TKVButton>(&form, "pbCancel")->Click();
    }));
    EXPECT_TRUE(form.Artist().isEmpty());
    EXPECT_EQ(form.Path(), elsewhere);

    window->HandleRemoteMessage(3100);
    window->HandleRemoteMessage(3200);
    const QString file = OutDir() + "/list.m3u";
    platform.fileAnswers.push_back(file);
    Control<QAction>(window, "ExporttoM3UList1")->trigger();
    QStringList listed;
    // Leaves out the tag lines and the empty piece after the last line break, so that one path for
    // each track remains.
    for (const QString& line : QString::fromUtf8(Content(file)).split("\r\n")) {
        if (!line.isEmpty() && !line.startsWith('#')) {
            listed << line;
        }
    }
    EXPECT_EQ(listed, QStringList({elsewhere + "/Track001.wav", elsewhere + "/Track002.wav"}));
    // The list alone could name the right paths while the sound went elsewhere, so the files are
    // looked up on disk as well.
    for (const QString& path : listed) {
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }

    // Opened again, the dialog shows where the tracks go.
    ASSERT_TRUE(WithSourceDataDialog(*window, [&] {
        EXPECT_EQ(form.Path(), elsewhere);
        Control<TKVButton>(&form, "pbCancel")->Click();
    }));
}
