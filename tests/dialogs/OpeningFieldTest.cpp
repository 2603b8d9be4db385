// The dialogs a user opens to change a field offer that field's text
// selected, on every opening: what the user types replaces it.

#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormRecorderOptions.h"
#include "dialogs/TFormTrackNames.h"
#include "playlist/TM3UData.h"
#include "support/Control.h"
#include "support/ScriptedPlatform.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps settings in a temporary folder and drives dialogs that block their caller: a test hands
// over the call that opens the dialog and the action that closes it.
class OpeningField : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("config");
        // Set before a test body builds its form, so that settings looked up by way of the XDG
        // folders come from the temporary ones and not from the user's.
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir.path() + "/machine").toUtf8());
    }

    // Runs `open`, which shows `dialog` modally; once the dialog has the
    // focus, types `typed` where the focus is and leaves by `leave`. The
    // widget typed into.
    QWidget* TypeOnOpening(QWidget& dialog, const QString& typed,
                           const std::function<void()>& leave, const std::function<void()>& open) {
        // Stays null if the dialog is not active with a focused widget within 2 seconds; the
        // caller's comparison with the expected field then fails.
        QWidget* typedInto = nullptr;
        // Queued ahead of `open`, because `open` returns once the dialog is closed; the modal loop
        // inside it runs this step. The captured references stay valid for the same reason.
        QTimer::singleShot(0, &dialog, [&] {
            if (QTest::qWaitFor([&] { return dialog.isActiveWindow() && dialog.focusWidget(); },
                                2000)) {
                typedInto = dialog.focusWidget();
                QTest::keyClicks(typedInto, typed);
            }
            // Runs also when the focus did not come: without it the dialog would stay open and
            // `open` would not return.
            leave();
        });
        open();
        return typedInto;
    }

    QTemporaryDir dir;
    ScriptedPlatform platform;
};

} // namespace

TEST_F(OpeningField, TrackNamesOpenOnTheDefaultName) {
    TFormTrackNames form;
    Control<QLineEdit>(&form, "dfsDefaultName")->setText("Track_");
    // The same form opens twice. The first round leaves "Side A_" in the field; if the second
    // opening did not select the text, typing would add to it instead of leaving just "Side B_".
    for (const char* typed : {"Side A_", "Side B_"}) {
        EXPECT_EQ(TypeOnOpening(
                      form, typed, [&] { Control<TKVButton>(&form, "pbOK")->Click(); },
                      [&] { form.Execute(); }),
                  Control<QLineEdit>(&form, "dfsDefaultName"));
        EXPECT_EQ(Control<QLineEdit>(&form, "dfsDefaultName")->text().toStdString(), typed);
    }
}

TEST_F(OpeningField, SourceDataOpensOnTheArtist) {
    TFormAudioFileInfo form(nullptr, platform);
    for (const char* typed : {"New Band", "Other Band"}) {
        // A new entry for each round, so the reused form has "Old Band" to replace again.
        TM3UData entry("Old Band", "Album", "/rec/", "", false, "1999", "", "", "Pop", "", false);
        EXPECT_EQ(TypeOnOpening(
                      form, typed, [&] { Control<TKVButton>(&form, "pbOK")->Click(); },
                      [&] { form.EditEntry(entry); }),
                  Control<QLineEdit>(&form, "dfsArtist"));
        EXPECT_EQ(entry.Artist().toStdString(), typed);
    }
}

TEST_F(OpeningField, OptionsOpenOnTheFieldLastUsed) {
    QDir(dir.path()).mkpath("out");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path() + "/out");
    {
        // The enclosing block ends the form's life before the working directory, which belongs to
        // the whole process, is put back.
        TFormRecorderOptions form(nullptr, platform, QString(),
                                  "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Options");
        const auto cancel = [&] { Control<TKVButton>(&form, "pbCancel")->Click(); };
        EXPECT_EQ(TypeOnOpening(form, "30", cancel, [&] { form.Execute(); }),
                  Control<TEditWord>(&form, "dfnMinNoiseGate"));
        EXPECT_EQ(Control<TEditWord>(&form, "dfnMinNoiseGate")->text().toStdString(), "30");
        EXPECT_EQ(TypeOnOpening(
                      form, "40",
                      [&] {
                          // The Tab moves the focus and so makes the maximum the field last used;
                          // keyClicks delivers to the widget it is given, focused or not.
                          QTest::keyClick(Control<TEditWord>(&form, "dfnMinNoiseGate"),
                                          Qt::Key_Tab);
                          QTest::keyClicks(Control<TEditWord>(&form, "dfnMaxNoiseGate"), "400");
                          cancel();
                      },
                      [&] { form.Execute(); }),
                  Control<TEditWord>(&form, "dfnMinNoiseGate"));
        EXPECT_EQ(Control<TEditWord>(&form, "dfnMinNoiseGate")->text().toStdString(), "40");
        EXPECT_EQ(Control<TEditWord>(&form, "dfnMaxNoiseGate")->text().toStdString(), "400");
        EXPECT_EQ(TypeOnOpening(form, "500", cancel, [&] { form.Execute(); }),
                  Control<TEditWord>(&form, "dfnMaxNoiseGate"));
        EXPECT_EQ(Control<TEditWord>(&form, "dfnMaxNoiseGate")->text().toStdString(), "500");
    }
    QDir::setCurrent(previous);
}
