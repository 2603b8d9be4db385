// Renaming a track from the list: the cell and the file on disk.

#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "support/Control.h"

#include "dialogs/TFormEdit.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace {

// WriteOnly truncates, so touching an existing path replaces its content. The bytes are on disk
// once `f` goes out of scope and closes. A failed open returns from this helper alone; the calling
// test runs on.
void Touch(const QString& path, const QByteArray& content = "wave") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that can't be opened gives "<missing>", while an empty one gives an empty array, so a
// failed comparison tells the two apart.
QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class RenameTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The counter must be set before the row is prepared: with 3 in it, row 1 gets the name
        // Track003.wav that the tests expect.
        window->Controller().SetTrackCounter(3);
        window->PrepareNextTrackFile();
        Touch(OutDir() + "/Track003.wav");
        // Its content differs from Track003.wav's, so a rename that overwrote this file would show
        // in Content().
        Touch(OutDir() + "/Other.wav", "other");
    }

    // Renames the current track, typing `typed` and leaving by `leave`.
    void Rename(const QString& typed, const std::function<void(TFormEdit&)>& leave) {
        // WithModal runs its second argument while the dialog is open and its third to open it. If
        // the dialog doesn't open, the assertion leaves Rename early, but the calling test still
        // goes on to its own checks.
        TFormEdit& form = *Control<TFormEdit>(window, "FormEdit");
        ASSERT_TRUE(WithModal(
            &form,
            [&] {
                // The dialog has to start with the whole cell of the current row, extension
                // included, before the text is replaced.
                EXPECT_EQ(form.EditText(), window->Cell(1, window->Row()));
                Control<QLineEdit>(&form, "dfsEdit")->setText(typed);
                leave(form);
            },
            [this] { Control<QAction>(window, "Rename1")->trigger(); }));
        // Callers read the cell and the disk right after Rename returns, so the edit has to be
        // finished here.
        WaitUntilEdited();
    }
};

const auto pressOK = [](TFormEdit& form) { Control<TKVButton>(&form, "pbOK")->Click(); };

} // namespace

TEST_F(RenameTest, TypedNamesBecomeTheCellAndTheFile) {
    // The extension is added unless the name already ends in it, in upper or lower case:
    // "Live.WAV" stays as typed, while "Mix.mp3" becomes "Mix.mp3.wav".
    const struct {
        const char* typed;
        const char* cell;
    } cases[] = {
        {"My Song", "My Song.wav"},
        {"Live.WAV", "Live.WAV"},
        {"Mix.mp3", "Mix.mp3.wav"},
    };
    for (const auto& c : cases) {
        // The cases build on each other: Track003.wav becomes My Song.wav, then Live.WAV, then
        // Mix.mp3.wav. The old name is therefore read anew in each pass.
        const QString before = window->Cell(1, 1);
        Rename(c.typed, pressOK);
        EXPECT_EQ(window->Cell(1, 1), c.cell);
        EXPECT_FALSE(QFile::exists(OutDir() + "/" + before)) << c.typed;
        // The old content under the new name shows that the file was moved, not created afresh.
        EXPECT_EQ(Content(OutDir() + "/" + c.cell), "wave") << c.typed;
    }
}

// A FLAC track stays one: its new name ends in ".flac", not ".wav".
TEST_F(RenameTest, AFlacTrackKeepsItsExtension) {
    // The format is chosen before the row is prepared, because the new row's name takes its
    // extension from it. The counter still stands at 3, hence Track003.flac in row 2.
    Control<QComboBox>(window, "cbFileFormat")->setCurrentText("FLAC");
    window->PrepareNextTrackFile();
    ASSERT_EQ(window->Cell(1, 2), "Track003.flac");
    Touch(OutDir() + "/Track003.flac", "flac");
    const struct {
        const char* typed;
        const char* cell;
    } cases[] = {
        {"My Song", "My Song.flac"},
        {"Live.FLAC", "Live.FLAC"},
        {"Mix.wav", "Mix.wav.flac"},
    };
    for (const auto& c : cases) {
        const QString before = window->Cell(1, 2);
        Rename(c.typed, pressOK);
        EXPECT_EQ(window->Cell(1, 2), c.cell);
        EXPECT_FALSE(QFile::exists(OutDir() + "/" + before)) << c.typed;
        EXPECT_EQ(Content(OutDir() + "/" + c.cell), "flac") << c.typed;
    }
}

TEST_F(RenameTest, RefusedOrEmptyNamesKeepTheOldNameAndFile) {
    // An empty text gives no name, "Other" would become the existing Other.wav, and the last three
    // contain path separators. Each pass starts from Track003.wav again because the one before
    // changed nothing.
    for (const char* typed : {"", "Other", "Other.wav", "sub/x", "../up", "/tmp/evil"}) {
        Rename(typed, pressOK);
        EXPECT_EQ(window->Cell(1, 1), "Track003.wav") << typed;
        EXPECT_EQ(Content(OutDir() + "/Track003.wav"), "wave") << typed;
        EXPECT_EQ(Content(OutDir() + "/Other.wav"), "other") << typed;
    }
    // The extension is added to typed names, so a rename that followed the path would leave up.wav
    // here, not up.
    EXPECT_FALSE(QFile::exists(OutDir() + "/../up.wav"));
    EXPECT_FALSE(QFile::exists("/tmp/evil.wav"));
}

TEST_F(RenameTest, AMissingFileBringsTheOldNameBack) {
    // Only the file goes; the row stays in the list, so the rename starts normally and fails on
    // disk.
    QFile::remove(OutDir() + "/Track003.wav");
    Rename("New", pressOK);
    EXPECT_EQ(window->Cell(1, 1), "Track003.wav");
}

TEST_F(RenameTest, CancelAndEscapeKeepTheOldName) {
    // Rename has already put "Never" into the edit by now, so a changed text is being discarded,
    // not an untouched one.
    Rename("Never", [](TFormEdit& form) { Control<TKVButton>(&form, "pbCancel")->Click(); });
    EXPECT_EQ(window->Cell(1, 1), "Track003.wav");
    Rename("Never", [](TFormEdit& form) {
        QTest::keyClick(Control<QLineEdit>(&form, "dfsEdit"), Qt::Key_Escape);
    });
    EXPECT_EQ(window->Cell(1, 1), "Track003.wav");
    EXPECT_TRUE(QFile::exists(OutDir() + "/Track003.wav"));
}

TEST_F(RenameTest, TheTitleRowRenamesNothing) {
    // Row 0 holds the column headings, not a track.
    window->SetRow(0);
    // False means that no dialog opened. The closing lambda matters only if one does: it ends the
    // dialog so that the test can fail instead of waiting in it.
    EXPECT_FALSE(WithModal(
        Control<TFormEdit>(window, "FormEdit"),
        [this] { Control<TFormEdit>(window, "FormEdit")->close(); },
        [this] { Control<QAction>(window, "Rename1")->trigger(); }));
    EXPECT_EQ(window->Cell(1, 0), "Track Name");
}

TEST_F(RenameTest, AMousePressInTheListRenamesThePressedRow) {
    // Preparing a second track gives the list a row 2 besides the one that is pressed, so the
    // checks can tell which of them was renamed.
    window->Controller().SetTrackCounter(4);
    window->PrepareNextTrackFile();
    Touch(OutDir() + "/Track004.wav");
    window->show();
    QTableView* grid = Control<QTableView>(window, "Grid");
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    ASSERT_TRUE(cell.isValid());
    TFormEdit& form = *Control<TFormEdit>(window, "FormEdit");
    ASSERT_TRUE(WithModal(
        &form,
        [&] {
            EXPECT_EQ(form.EditText(), "Track003.wav");
            Control<QLineEdit>(&form, "dfsEdit")->setText("Pressed");
            Control<TKVButton>(&form, "pbOK")->Click();
        },
        [&] { QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center()); }));
    // The press itself opens the dialog, so the release can follow only after WithModal has
    // returned.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    WaitUntilEdited();
    EXPECT_EQ(window->Cell(1, 1), "Pressed.wav");
    EXPECT_EQ(window->Cell(1, 2), "Track004.wav");
    EXPECT_TRUE(QFile::exists(OutDir() + "/Pressed.wav"));
}

// A press on a name opens the dialog with the name, without its ".wav",
// selected: typing replaces it, and the extension stays. The dialog is the
// program's one instance, so the second rename must offer the same.
TEST_F(RenameTest, TypingANewNameReplacesTheOldOne) {
    window->Controller().SetTrackCounter(4);
    window->PrepareNextTrackFile();
    Touch(OutDir() + "/Track004.wav");
    window->show();
    QTableView* grid = Control<QTableView>(window, "Grid");
    TFormEdit& form = *Control<TFormEdit>(window, "FormEdit");
    const struct {
        int row;
        const char* typed;
        const char* cell;
    } cases[] = {
        {1, "My Song", "My Song.wav"},
        {2, "Other Song", "Other Song.wav"},
    };
    for (const auto& c : cases) {
        // The model's index takes row, then column; window->Cell takes column, then row.
        const QRect cell = grid->visualRect(grid->model()->index(c.row, 1));
        ASSERT_TRUE(WithModal(
            &form,
            [&] {
                // Key presses respect the selection, which setText would ignore. With "Track003"
                // selected in "Track003.wav", typing leaves "My Song.wav".
                QTest::keyClicks(Control<QLineEdit>(&form, "dfsEdit"), c.typed);
                QTest::keyClick(Control<QLineEdit>(&form, "dfsEdit"), Qt::Key_Return);
            },
            [&] { QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center()); }));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
        WaitUntilEdited();
        EXPECT_EQ(window->Cell(1, c.row).toStdString(), c.cell);
        EXPECT_TRUE(QFile::exists(OutDir() + "/" + c.cell)) << c.typed;
    }
}
