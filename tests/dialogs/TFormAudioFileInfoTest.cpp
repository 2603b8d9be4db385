// The audio source data: editing an entry, the year rules, settings,
// browsing and what Cancel undoes.

#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormOutputDestination.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"
#include "support/ScriptedPlatform.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegReadValue;
using kavoth::settings::RegValue;

namespace {

// Queues the action for the next turn of the event loop. Call it before opening a dialog: the
// opening call blocks, and the dialog's own modal loop then runs the action. By that time the
// caller's inner scope may have ended, so its locals should be captured by value.
void WhenShown(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
}

// Holds one dialog per test and edits entries through it. The form is a member, so it is
// constructed before SetUp sets the XDG variables; the settings test loads and saves explicitly
// afterwards.
class AudioFileInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(dir.path()).mkpath("config");
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir.path() + "/machine").toUtf8());
    }

    // Opens the dialog on `entry`, types the values and presses OK.
    bool EditWith(TM3UData& entry, const QString& artist, const QString& year) {
        // Runs once EditEntry has filled the controls and is waiting, so these values overwrite
        // what came from the entry. Artist and year vary by test, while album, genre and path are
        // the same for every caller.
        WhenShown([this, artist, year] {
            Control<QLineEdit>(&form, "dfsArtist")->setText(artist);
            Control<QLineEdit>(&form, "dfsAlbum")->setText("Live");
            Control<TEditWord>(&form, "dfnYear")->setText(year);
            Control<QComboBox>(&form, "cbGenre")->setEditText("Rock");
            Control<QLineEdit>(&form, "dfsPath")->setText("/rec/");
            Control<TKVButton>(&form, "pbOK")->Click();
        });
        return form.EditEntry(entry);
    }

    QTemporaryDir dir;
    ScriptedPlatform platform;
    // Declared after the platform it is given, so it is built later and destroyed earlier.
    TFormAudioFileInfo form{nullptr, platform};
};

} // namespace

TEST_F(AudioFileInfoTest, StartsWithEveryBoxCheckedAndTheGenresInOrder) {
    for (QCheckBox* box :
         {Control<QCheckBox>(&form, "cbArtistOn"), Control<QCheckBox>(&form, "cbAlbumOn"),
          Control<QCheckBox>(&form, "cbNameOn"), Control<QCheckBox>(&form, "cbYearOn"),
          Control<QCheckBox>(&form, "cbGenreOn"), Control<QCheckBox>(&form, "cbPathOn")}) {
        EXPECT_TRUE(box->isChecked());
    }
    // The year a new form starts with, before an entry or stored settings change it.
    EXPECT_EQ(form.Year(), 2003);
    EXPECT_TRUE(form.Artist().isEmpty());
    EXPECT_TRUE(form.Genre().isEmpty());
    const QStringList& genres = TFormAudioFileInfo::Genres();
    ASSERT_EQ(genres.size(), 123);
    EXPECT_EQ(genres.first(), "Acapella");
    EXPECT_EQ(genres.at(73), "none");
    EXPECT_EQ(genres.last(), "Vocal");
    ASSERT_EQ(Control<QComboBox>(&form, "cbGenre")->count(), 123);
    EXPECT_EQ(Control<QComboBox>(&form, "cbGenre")->itemText(52), "GrungeHip_Hop");
}

TEST_F(AudioFileInfoTest, OkCopiesTheCheckedFieldsButNeverTheName) {
    // The format, encoder and file name have no value typed by EditWith. Comparing the whole entry
    // below therefore also proves that OK leaves them alone.
    TM3UData entry("a", "b", "/old", "", false, "1980", "fmt", "enc", "Pop", "x.wav", false);
    Control<QLineEdit>(&form, "dfsName")->setText("kept");
    ASSERT_TRUE(EditWith(entry, "Band", "1999"));
    EXPECT_EQ(entry, TM3UData("Band", "Live", "/rec/", "", false, "1999", "fmt", "enc", "Rock",
                              "x.wav", false));
    // The name control and its check box are both disabled, which goes with the name not being
    // copied; "kept" must not turn up in the entry.
    EXPECT_FALSE(Control<QLineEdit>(&form, "dfsName")->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(&form, "cbNameOn")->isEnabled());
    // The fields are the live source data.
    EXPECT_EQ(form.Artist(), "Band");
    EXPECT_EQ(form.Year(), 1999);
}

TEST_F(AudioFileInfoTest, OnlyTheCheckedFieldsReachTheEntry) {
    for (QCheckBox* box :
         {Control<QCheckBox>(&form, "cbAlbumOn"), Control<QCheckBox>(&form, "cbYearOn"),
          Control<QCheckBox>(&form, "cbGenreOn"), Control<QCheckBox>(&form, "cbPathOn")}) {
        // Cleared before the dialog opens. The boxes belong to the form and not to the entry, so
        // opening must keep them this way for OK to act on them.
        box->setChecked(false);
    }
    TM3UData entry("a", "b", "/old", "", false, "1980", "", "", "Pop", "", false);
    ASSERT_TRUE(EditWith(entry, "Band", "1999"));
    // Only the artist changes. The dialog also held "Live", "1999", "Rock" and "/rec/", but with
    // their boxes clear the entry keeps "b", "1980", "Pop" and "/old".
    EXPECT_EQ(entry, TM3UData("Band", "b", "/old", "", false, "1980", "", "", "Pop", "", false));
}

TEST_F(AudioFileInfoTest, YearRules) {
    // No year in the entry: the dialog shows the current year.
    for (const char* none : {"0", ""}) {
        TM3UData entry;
        entry.SetYear(none);
        WhenShown([this] {
            // A fixed literal, so the clock the dialog reads must stand in 2026 for this to pass.
            EXPECT_EQ(Control<TEditWord>(&form, "dfnYear")->text(), "2026");
            Control<TKVButton>(&form, "pbCancel")->Click();
        });
        form.EditEntry(entry);
    }
    // Out of range: the warning, and the year becomes "0".
    TM3UData entry;
    // A number that is out of range does not block OK: EditEntry still returns true, one message
    // is shown, and the entry's 0 replaces any earlier year.
    ASSERT_TRUE(EditWith(entry, "Band", "70000"));
    EXPECT_EQ(entry.Year(), "0");
    EXPECT_EQ(platform.messages, QStringList({"Value out of range"}));
    // Not a number: not copied, and the reader raises the error.
    TM3UData other("", "", "", "", false, "1975", "", "", "", "", false);
    // Text that is no number does not block OK either, but here the entry keeps its 1975. The
    // control still holds "19x9", so Year() throws when called later.
    ASSERT_TRUE(EditWith(other, "Band", "19x9"));
    EXPECT_EQ(other.Year(), "1975");
    EXPECT_THROW(form.Year(), std::runtime_error);
}

TEST_F(AudioFileInfoTest, CancelAndCloseBoxPutBackWhatTheDialogShowed) {
    TM3UData entry("Band", "", "/rec", "", false, "1999", "", "", "Rock", "", false);
    // Both rounds use the same form and entry, so the second also shows that the first one left
    // nothing behind.
    for (const bool viaCloseBox : {false, true}) {
        WhenShown([this, viaCloseBox] {
            Control<QLineEdit>(&form, "dfsArtist")->setText("typed");
            Control<QLineEdit>(&form, "dfsPath")->setText("/elsewhere");
            Control<QCheckBox>(&form, "cbArtistOn")->setChecked(false);
            // close() returns bool and Click() returns nothing; the cast gives both branches of
            // the conditional the type void.
            viaCloseBox ? (void)form.close() : Control<TKVButton>(&form, "pbCancel")->Click();
        });
        EXPECT_FALSE(form.EditEntry(entry));
        EXPECT_EQ(form.Artist(), "Band");
        EXPECT_EQ(form.Path(), "/rec");
        // Cancel restores the check boxes as well as the texts. A box left clear would keep the
        // artist from being copied at the next OK.
        EXPECT_TRUE(Control<QCheckBox>(&form, "cbArtistOn")->isChecked());
        EXPECT_EQ(entry.Artist(), "Band");
    }
}

TEST_F(AudioFileInfoTest, SettingsRoundTripUnderTheAudioFileDataKey) {
    Control<QLineEdit>(&form, "dfsArtist")->setText("Band");
    Control<QLineEdit>(&form, "dfsAlbum")->setText("Live");
    Control<QLineEdit>(&form, "dfsName")->setText("Side A");
    form.SetYear(1999);
    // A text outside the genre list, so it survives the round trip only if the text itself is
    // stored and not a list index.
    Control<QComboBox>(&form, "cbGenre")->setEditText("My own genre");
    form.SetPath("/rec");
    Control<QCheckBox>(&form, "cbAlbumOn")->setChecked(false);
    Control<QCheckBox>(&form, "cbPathOn")->setChecked(false);
    form.SaveSourceData("Software\\Kavoth");
    // Reads the stored value directly to pin down the layout: SaveSourceData adds "Audio File
    // Data" below the key it is given, and the year is kept as a number. The default of 0 makes a
    // missing value fail the comparison.
    EXPECT_EQ(
        RegReadValue(HKEY_CURRENT_USER, "Software\\Kavoth\\Audio File Data", "Year", RegValue(0))
            .toInt(),
        1999);

    // A second form starts with default fields, so what it shows after loading must have come from
    // the settings.
    TFormAudioFileInfo loaded(nullptr, platform);
    loaded.LoadSourceData("Software\\Kavoth");
    EXPECT_EQ(loaded.Artist(), "Band");
    EXPECT_EQ(loaded.Album(), "Live");
    EXPECT_EQ(Control<QLineEdit>(&loaded, "dfsName")->text(), "Side A");
    EXPECT_EQ(loaded.Year(), 1999);
    EXPECT_EQ(loaded.Genre(), "My own genre");
    EXPECT_EQ(loaded.Path(), "/rec");
    EXPECT_TRUE(Control<QCheckBox>(&loaded, "cbArtistOn")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&loaded, "cbAlbumOn")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&loaded, "cbPathOn")->isChecked());

    // Missing values leave the fields as they are.
    TFormAudioFileInfo untouched(nullptr, platform);
    Control<QLineEdit>(&untouched, "dfsArtist")->setText("typed");
    // Nothing was saved under this key. The typed artist and the starting year of 2003 must both
    // survive the load.
    untouched.LoadSourceData("Software\\Nowhere");
    EXPECT_EQ(untouched.Artist(), "typed");
    EXPECT_EQ(untouched.Year(), 2003);
}

TEST_F(AudioFileInfoTest, BrowsingCreatesATypedFolderAndTakesTheChoice) {
    // Neither "a" nor "b" exists yet, so the whole chain of folders has to be created.
    const QString typed = dir.path() + "/a/b";
    form.SetPath(typed);
    WhenShown([this, typed] {
        // The chooser is created inside pbOpenFileClick, so the test has no pointer to it and
        // finds it as the active modal window.
        auto* chooser = qobject_cast<TFormOutputDestination*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        // The typed folder must already be on disk when the chooser appears, and the chooser must
        // start in it.
        EXPECT_TRUE(QFileInfo(typed).isDir());
        EXPECT_EQ(chooser->ChosenFolder(), QDir::cleanPath(typed));
        Control<QLineEdit>(chooser, "dfsPath")->setText(dir.path() + "/chosen");
        Control<TKVButton>(chooser, "pbOK")->Click();
    });
    form.pbOpenFileClick();
    EXPECT_EQ(form.Path(), dir.path() + "/chosen");
    // "/chosen" did not exist before either; accepting it in the chooser creates it by the time
    // pbOpenFileClick returns.
    EXPECT_TRUE(QFileInfo(dir.path() + "/chosen").isDir());
}
