// The source data in the track files: recorded tracks are tagged when they
// are closed, renamed ones take their new title, and confirmed source data
// go into every listed track; ffprobe reads them back.
#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "support/Control.h"
#include "support/WavReaders.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormEdit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include <map>
#include <string>
#include <vector>

namespace {

using Tags = std::map<std::string, std::string>;

class TagsTest : public MainWindowTest {
protected:
    TFormAudioFileInfo& SourceForm() {
        return *Control<TFormAudioFileInfo>(window, "FormAudioFileInfo");
    }

    void TypeSourceData(const QString& artist, const QString& year) {
        Control<QLineEdit>(&SourceForm(), "dfsArtist")->setText(artist);
        Control<QLineEdit>(&SourceForm(), "dfsAlbum")->setText("Live");
        Control<TEditWord>(&SourceForm(), "dfnYear")->setText(year);
        Control<QComboBox>(&SourceForm(), "cbGenre")->setEditText("Rock");
    }

    // Records `tracks` tracks of two buffers each, split by Record, then
    // stops and waits for the files to be closed.
    void Record(int tracks) {
        for (int t = 0; t < tracks; ++t) {
            window->sbRecordClick();
            ASSERT_TRUE(window->Controller().Recorder().isRecording());
            const std::int64_t before = window->Controller().Recorder().recordedTimeMs();
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(sound.feed(std::vector<std::uint8_t>(8096, 1)));
            }
            const std::int64_t expected = before + 2 * 2024 * 1000LL / 44100;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return window->Controller().Recorder().recordedTimeMs() >= expected; },
                5000));
        }
        window->sbStopClick();
        window->Controller().Recorder().waitUntilWritten();
        QTest::qWait(20); // the writer's reports, if any, reach the window
    }

    void Rename(const QString& typed) {
        TFormEdit& form = *Control<TFormEdit>(window, "FormEdit");
        ASSERT_TRUE(WithModal(
            &form,
            [&] {
                Control<QLineEdit>(&form, "dfsEdit")->setText(typed);
                Control<TKVButton>(&form, "pbOK")->Click();
            },
            [this] { Control<QAction>(window, "Rename1")->trigger(); }));
        WaitUntilEdited();
    }

    void ConfirmSourceData(const QString& artist) {
        TFormAudioFileInfo& form = SourceForm();
        ASSERT_TRUE(WithModal(
            &form,
            [&] {
                Control<QLineEdit>(&form, "dfsArtist")->setText(artist);
                Control<TKVButton>(&form, "pbOK")->Click();
            },
            [this] { Control<QAction>(window, "miAudioSourceData")->trigger(); }));
        WaitUntilEdited();
    }

    Tags TagsOf(const QString& name) const {
        return kavoth::test::FfprobeTags(OutDir() + "/" + name);
    }
};

} // namespace

// Both recording formats, one after the other in one list: the INFO list of
// a WAV track and the Vorbis comments of a FLAC track, as an outside reader
// sees them.
TEST_F(TagsTest, RecordedTracksCarryTheSourceDataAndARenameRetitles) {
    const struct {
        QString format;
        int firstRow;
        QString newName;
    } rounds[] = {{"WAV", 1, "Opening Theme"}, {"FLAC", 3, "Closing Theme"}};
    TypeSourceData("Band", "1999");
    const Tags common{{"artist", "Band"}, {"album", "Live"}, {"date", "1999"}, {"genre", "Rock"}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.format.toStdString());
        const QString extension = "." + round.format.toLower();
        Control<QComboBox>(window, "cbFileFormat")->setCurrentText(round.format);
        Record(2);
        EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('\n').toStdString();
        for (const int row : {round.firstRow, round.firstRow + 1}) {
            const QString title = QString::asprintf("Track%03d", row);
            Tags expected = common;
            expected["title"] = title.toStdString();
            EXPECT_EQ(TagsOf(title + extension), expected);
        }

        window->SetRow(round.firstRow);
        Rename(round.newName);
        ASSERT_EQ(window->Cell(1, round.firstRow), round.newName + extension);
        Tags renamed = common;
        renamed["title"] = round.newName.toStdString();
        EXPECT_EQ(TagsOf(round.newName + extension), renamed);
        EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('\n').toStdString();
    }
}

TEST_F(TagsTest, ConfirmedSourceDataRetagEveryListedTrackAndFailuresAreShown) {
    TypeSourceData("Band", "0"); // no year: no date tag
    Record(3);
    EXPECT_EQ(
        TagsOf("Track001.wav"),
        (Tags{{"artist", "Band"}, {"album", "Live"}, {"genre", "Rock"}, {"title", "Track001"}}));
    // One track's file was replaced by something that is not a track.
    {
        QFile file(OutDir() + "/Track002.wav");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a track");
    }

    window->SetRow(1);
    ConfirmSourceData("Other Band");
    for (const char* name : {"Track001.wav", "Track003.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TagsOf(name).at("artist"), "Other Band");
        EXPECT_EQ(TagsOf(name).at("title"), QString(name).chopped(4).toStdString());
    }
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.kinds.back(), kavoth::MsgKind::Error);
    EXPECT_TRUE(platform.messages[0].contains(OutDir() + "/Track002.wav"))
        << platform.messages[0].toStdString();
    QFile file(OutDir() + "/Track002.wav");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a track");
}
