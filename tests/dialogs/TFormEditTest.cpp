// The edit-name dialog: the extension rule and which ways out keep the text.

#include "dialogs/TFormEdit.h"
#include "support/Control.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the edit-name dialog with simulated clicks and keys as well as direct calls. Since exec()
// blocks until the dialog closes, WhenShown has to queue its action before that call; the zero
// timer then fires inside the dialog's own event loop. The action must close the dialog, or exec()
// does not return. Its captures by reference hold because the locals they name live until after
// exec().
void WhenShown(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
}

} // namespace

TEST(EditField, NameWithExtensionAddsWavOnlyWhenMissing) {
    // The check ignores case and wants the dot too: "wav" becomes "wav.wav", and "name." gets a
    // second dot. What is added is lower case although "WAV" is passed in, and an empty name stays
    // empty.
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"My Song", "My Song.wav"},
        {"Live.WAV", "Live.WAV"},
        {"Mix.mp3", "Mix.mp3.wav"},
        {"a.Wav", "a.Wav"},
        {"", ""},
        {"wav", "wav.wav"},
        {"name.", "name..wav"},
    };
    TFormEdit form;
    for (const auto& c : cases) {
        form.SetEditText(c.typed);
        EXPECT_EQ(form.NameWithExtension("WAV"), c.expected) << c.typed;
    }
}

TEST(EditField, OkEnterAndCloseBoxKeepTheTextCancelAndEscapePutItBack) {
    const struct {
        const char* way;
        std::function<void(TFormEdit&)> leave;
        const char* expected;
    } cases[] = {
        {"OK", [](TFormEdit& f) { Control<TKVButton>(&f, "pbOK")->Click(); }, "typed"},
        {"Enter",
         [](TFormEdit& f) { QTest::keyClick(Control<QLineEdit>(&f, "dfsEdit"), Qt::Key_Return); },
         "typed"},
        {"close box", [](TFormEdit& f) { f.close(); }, "typed"},
        {"Cancel", [](TFormEdit& f) { Control<TKVButton>(&f, "pbCancel")->Click(); },
         "Track003.wav"},
        {"Escape",
         [](TFormEdit& f) { QTest::keyClick(Control<QLineEdit>(&f, "dfsEdit"), Qt::Key_Escape); },
         "Track003.wav"},
    };
    for (const auto& c : cases) {
        TFormEdit form;
        // This is the text Cancel and Escape return to. "typed" goes straight into the line edit,
        // as a user's input would, so it does not replace that starting text.
        form.SetEditText("Track003.wav");
        WhenShown([&] {
            Control<QLineEdit>(&form, "dfsEdit")->setFocus();
            Control<QLineEdit>(&form, "dfsEdit")->setText("typed");
            c.leave(form);
        });
        form.exec();
        EXPECT_FALSE(form.isVisible()) << c.way;
        EXPECT_EQ(form.EditText(), c.expected) << c.way;
    }
}

// The dialog opens with the name before its ".wav" selected, any other text
// whole, on every opening of the one dialog: typing replaces the name.
TEST(EditField, OpensWithTheNameSelectedSoTypingReplacesIt) {
    // Only a ".wav" at the very end is spared, so "Mix.wav.mp3" is selected whole. In "Live.WAV"
    // just "Live" is replaced, and the extension keeps its own case.
    const struct {
        const char* name;
        const char* selected;
        const char* afterTyping;
    } cases[] = {
        {"Track001.wav", "Track001", "New.wav"},
        {"Live.WAV", "Live", "New.WAV"},
        {"Notes", "Notes", "New"},
        {"Mix.wav.mp3", "Mix.wav.mp3", "New"},
    };
    TFormEdit form;
    for (const auto& c : cases) {
        form.SetEditText(c.name);
        std::string selected;
        WhenShown([&] {
            // Focus can arrive later than the timer, depending on the window system, so selection
            // and typing wait for it for up to two seconds.
            if (QTest::qWaitFor([&] { return Control<QLineEdit>(&form, "dfsEdit")->hasFocus(); },
                                2000)) {
                selected = Control<QLineEdit>(&form, "dfsEdit")->selectedText().toStdString();
                QTest::keyClicks(Control<QLineEdit>(&form, "dfsEdit"), "New");
            }
            // Enter is sent even if focus never came. The dialog then closes and the comparison
            // below fails, instead of the test hanging in exec().
            QTest::keyClick(Control<QLineEdit>(&form, "dfsEdit"), Qt::Key_Return);
        });
        form.exec();
        EXPECT_EQ(selected, c.selected) << c.name;
        EXPECT_EQ(form.EditText().toStdString(), c.afterTyping) << c.name;
    }
}
