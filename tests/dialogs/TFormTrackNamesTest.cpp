// The naming rule of new tracks, its settings and what Cancel undoes.

#include "dialogs/TFormTrackNames.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using kavoth::settings::RegReadString;

namespace {

// Runs `action` once the modal loop of the dialog about to be shown runs.
void WhenShown(std::function<void()> action) {
    // A zero timer fires only once an event loop runs, and Execute starts that loop. It must
    // therefore be queued before Execute, and the action has to close the dialog or Execute would
    // not return.
    QTimer::singleShot(0, qApp, std::move(action));
}

// A scratch per-user settings store for one test.
class ScratchSettings {
public:
    // Must be built before the first settings access of a test. The variables stay set after the
    // object is gone, while the folder is deleted with `dir`.
    ScratchSettings() {
        QDir(dir.path()).mkpath("config");
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        // This folder is named but not created, so no machine-wide settings can mix into the
        // results.
        qputenv("XDG_CONFIG_DIRS", (dir.path() + "/machine").toUtf8());
    }

private:
    QTemporaryDir dir;
};

enum class Mode { None, Default, List };

// Checks one button and relies on the radio buttons being exclusive to clear the other two.
void SetMode(TFormTrackNames& form, Mode mode) {
    (mode == Mode::None      ? Control<QRadioButton>(&form, "rbUseNone")
     : mode == Mode::Default ? Control<QRadioButton>(&form, "rbUseDefault")
                             : Control<QRadioButton>(&form, "rbUseTheList"))
        ->setChecked(true);
}

} // namespace

// The counter text is appended as it stands, whatever its width: "007" gives Track007 and "1234"
// gives Track1234.
TEST(TrackNames, FreshDialogNamesTracksTrackAndCounter) {
    TFormTrackNames form;
    EXPECT_TRUE(Control<QRadioButton>(&form, "rbUseTheList")->isChecked());
    EXPECT_EQ(form.TrackNameFor("007"), "Track007");
    EXPECT_EQ(form.TrackNameFor("1234"), "Track1234");
}

TEST(TrackNames, ModesAndTheirFallbacks) {
    struct Case {
        Mode mode;
        const char* defaultName;
        QStringList list;
        const char* counter;
        const char* expected;
        QStringList listAfter;
    };
    // Default mode puts the default name before the counter, or "Track" if that name is empty.
    // List mode takes the first entry as it is, without a counter, and keeps an ending like ".wav"
    // or a name of blanks. With an empty list it falls back to "Track", not to the default name.
    // Only List mode shortens the list.
    const Case cases[] = {
        {Mode::Default, "Live_", {}, "012", "Live_012", {}},
        {Mode::Default, "", {}, "012", "Track012", {}},
        {Mode::Default, "Live_", {"Intro"}, "003", "Live_003", {"Intro"}},
        {Mode::None, "Live_", {"Intro"}, "003", "Track003", {"Intro"}},
        {Mode::List, "Live_", {}, "005", "Track005", {}},
        {Mode::List, "", {"Intro.wav", "x"}, "001", "Intro.wav", {"x"}},
        {Mode::List, "", {"   "}, "001", "   ", {}},
    };
    for (const Case& c : cases) {
        TFormTrackNames form;
        SetMode(form, c.mode);
        Control<QLineEdit>(&form, "dfsDefaultName")->setText(c.defaultName);
        form.SetTrackNames(c.list);
        EXPECT_EQ(form.TrackNameFor(c.counter), c.expected) << c.expected;
        EXPECT_EQ(form.TrackNames(), c.listAfter) << c.expected;
    }
}

TEST(TrackNames, ListNamesAreUsedOncePerTrackThenTheCounterNameReturns) {
    TFormTrackNames form;
    // The empty line holds a place: it is used up by the second track, which gets the counter
    // name, and "Finale" stays with the third.
    Control<QPlainTextEdit>(&form, "mTrackNames")->setPlainText("Intro\n\nFinale\n");
    EXPECT_EQ(form.TrackNameFor("001"), "Intro");
    EXPECT_EQ(form.TrackNameFor("002"), "Track002");
    EXPECT_EQ(form.TrackNameFor("003"), "Finale");
    EXPECT_TRUE(Control<QPlainTextEdit>(&form, "mTrackNames")->toPlainText().isEmpty());
    EXPECT_EQ(form.TrackNameFor("004"), "Track004");
}

TEST(TrackNames, SettingsKeepNameAndRemainingListButNotTheMode) {
    ScratchSettings settings;
    const QString key = "Software\\Kavoth";
    {
        TFormTrackNames form;
        SetMode(form, Mode::Default);
        Control<QLineEdit>(&form, "dfsDefaultName")->setText("Live_");
        form.SetTrackNames({"One", "Two", "Three"});
        // Only List mode takes a name from the list, so it is switched on for one call. That uses
        // up "One" and leaves two names to save.
        SetMode(form, Mode::List);
        form.TrackNameFor("001");
        // Saved in Default mode on purpose, so the check after loading can tell that the mode was
        // not stored.
        SetMode(form, Mode::Default);
        form.SaveTrackNames(key);
    }
    // Every stored name ends in CR LF, the last one included. The "?" would come back if the value
    // were missing.
    EXPECT_EQ(RegReadString(key, "TrackNameList", "?"), "Two\r\nThree\r\n");
    EXPECT_EQ(RegReadString(key, "DefaultName", "?"), "Live_");

    TFormTrackNames form;
    // Filled with other values first, so the checks show that loading replaces them.
    Control<QLineEdit>(&form, "dfsDefaultName")->setText("typed");
    form.SetTrackNames({"stale"});
    form.LoadTrackNames(key);
    EXPECT_EQ(Control<QLineEdit>(&form, "dfsDefaultName")->text(), "Live_");
    EXPECT_EQ(form.TrackNames(), QStringList({"Two", "Three"}));
    EXPECT_TRUE(Control<QRadioButton>(&form, "rbUseTheList")->isChecked());

    // Nothing stored: the typed name stays, the list empties.
    TFormTrackNames other;
    Control<QLineEdit>(&other, "dfsDefaultName")->setText("typed");
    other.SetTrackNames({"stale"});
    other.LoadTrackNames("Software\\Nowhere");
    EXPECT_EQ(Control<QLineEdit>(&other, "dfsDefaultName")->text(), "typed");
    EXPECT_TRUE(other.TrackNames().isEmpty());
}

TEST(TrackNames, StoredListSplitsAtAnyLineEnd) {
    ScratchSettings settings;
    // Mixes CR LF, a lone CR and a lone LF. CR LF counts as one break, and the one at the end adds
    // no empty fifth name.
    kavoth::settings::RegWriteValue(kavoth::settings::HKEY_CURRENT_USER, "Software\\Kavoth",
                                    "TrackNameList", QString("a\r\nb\rc\nd\r\n"));
    TFormTrackNames form;
    form.LoadTrackNames("Software\\Kavoth");
    EXPECT_EQ(form.TrackNames(), QStringList({"a", "b", "c", "d"}));
}

TEST(TrackNames, OkKeepsTheEditsCancelAndCloseBoxPutBackWhatWasShown) {
    TFormTrackNames form;
    Control<QLineEdit>(&form, "dfsDefaultName")->setText("Old_");
    form.SetTrackNames({"Intro"});
    // Changes all three things Cancel has to restore: the default name, the list and the mode.
    const auto edit = [&form] {
        Control<QLineEdit>(&form, "dfsDefaultName")->setText("New_");
        form.SetTrackNames({"Other"});
        form.lblUseDefaultClick();
    };

    WhenShown([&] {
        edit();
        Control<TKVButton>(&form, "pbCancel")->Click();
    });
    EXPECT_FALSE(form.Execute());
    EXPECT_EQ(Control<QLineEdit>(&form, "dfsDefaultName")->text(), "Old_");
    EXPECT_EQ(form.TrackNames(), QStringList({"Intro"}));
    EXPECT_TRUE(Control<QRadioButton>(&form, "rbUseTheList")->isChecked());

    // The same form is shown again, so this also checks that a cancelled run leaves it ready for
    // the next one.
    WhenShown([&] {
        edit();
        form.close();
    });
    EXPECT_FALSE(form.Execute());
    EXPECT_EQ(Control<QLineEdit>(&form, "dfsDefaultName")->text(), "Old_");

    WhenShown([&] {
        edit();
        Control<TKVButton>(&form, "pbOK")->Click();
    });
    EXPECT_TRUE(form.Execute());
    // New_002 proves that the mode chosen by the label click was kept along with the name. In List
    // mode the answer would have been "Other".
    EXPECT_EQ(form.TrackNameFor("002"), "New_002");
    EXPECT_EQ(form.TrackNames(), QStringList({"Other"}));
}
