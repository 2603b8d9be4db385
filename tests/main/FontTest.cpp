// The "&Font" command and the display operations: the track list, the
// read-outs and the meters with their colour exceptions.

#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "controls/TLevelMeter.h"
#include "dialogs/TFormSelectFont.h"
#include "support/Control.h"

#include <QLabel>
#include <QTableView>

namespace {

// The replacement colour for meter bars, and for text that would vanish into its own background.
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);

TEST_F(MainWindowTest, FontCommandAppliesTheChosenBackgroundKeepingMetersReadable) {
    // Taken before the command, because the size depends on the system's default font and has to
    // be the same afterwards.
    const int size = Control<QTableView>(window, "Grid")->font().pointSize();
    platform.colorAnswers.push_back(kRed);
    // The second function opens the dialog and blocks until it closes; the first runs meanwhile
    // with the open dialog and has to end it with OK or Cancel.
    ASSERT_TRUE(WithModal<TFormSelectFont>(
        [](TFormSelectFont* dialog) {
            dialog->pbBGClick();
            dialog->OKClick();
        },
        [&] { window->miFontClick(); }));
    EXPECT_EQ(window->DisplayBackground(), kRed);
    EXPECT_TRUE(
        Control<QTableView>(window, "Grid")->styleSheet().contains("background-color: #ff0000"));
    // The track list takes the red, but the meters go to black, since red is one of the colours
    // they replace.
    EXPECT_EQ(Control<TLevelMeter>(window, "levelLeft")->BackgroundColor(), QColor(Qt::black));
    EXPECT_EQ(Control<TLevelMeter>(window, "levelRight")->BackgroundColor(), QColor(Qt::black));
    EXPECT_EQ(Control<QTableView>(window, "Grid")->font().pointSize(), size);
}

TEST_F(MainWindowTest, FontCommandCancelledChangesNothing) {
    const QString sheet = Control<QTableView>(window, "Grid")->styleSheet();
    platform.colorAnswers.push_back(kRed);
    ASSERT_TRUE(WithModal<TFormSelectFont>(
        [](TFormSelectFont* dialog) {
            // A colour is really picked before the cancel, which shows that the choice stays
            // inside the dialog until OK.
            dialog->pbBGClick();
            dialog->CancelClick();
        },
        [&] { window->miFontClick(); }));
    EXPECT_EQ(Control<QTableView>(window, "Grid")->styleSheet(), sheet);
    EXPECT_EQ(window->DisplayBackground(), QColor(Qt::black));
}

TEST_F(MainWindowTest, FontCommandTurnsABoldItalicTrackListNormal) {
    QFont font = window->DisplayFont();
    font.setBold(true);
    font.setItalic(true);
    window->ApplyDisplayFont(font, Qt::yellow, Qt::blue);
    // Makes sure that the list was italic to begin with; otherwise the check after the command
    // would prove nothing.
    ASSERT_TRUE(Control<QTableView>(window, "Grid")->font().italic());
    // OK is pressed with nothing changed in the dialog, and that alone clears bold and italic
    // while the yellow text colour stays.
    ASSERT_TRUE(WithModal<TFormSelectFont>([](TFormSelectFont* dialog) { dialog->OKClick(); },
                                           [&] { window->miFontClick(); }));
    EXPECT_FALSE(window->DisplayFont().bold());
    EXPECT_FALSE(window->DisplayFont().italic());
    EXPECT_FALSE(Control<QTableView>(window, "Grid")->font().italic());
    EXPECT_EQ(window->DisplayTextColour(), QColor(Qt::yellow));
}

TEST_F(MainWindowTest, MetersReplaceMaroonRedAndTealButTakeOtherColours) {
    // Each chosen colour is set as background and as text colour. The first drives the meters'
    // background, the second their bars. #800000, #ff0000 and #008080 turn into black and lime,
    // while blue and #123456 pass through unchanged.
    const struct {
        QColor chosen;
        QColor meterBackground;
        QColor bars;
    } cases[] = {
        {QColor(0x80, 0x00, 0x00), Qt::black, kLime},
        {kRed, Qt::black, kLime},
        {QColor(0x00, 0x80, 0x80), Qt::black, kLime},
        {QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x00, 0xFF)},
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)},
    };
    for (const auto& c : cases) {
        window->SetDisplayBackground(c.chosen);
        window->SetDisplayTextColour(c.chosen);
        EXPECT_EQ(Control<TLevelMeter>(window, "levelLeft")->BackgroundColor(), c.meterBackground)
            << c.chosen.name().toStdString();
        EXPECT_EQ(Control<TLevelMeter>(window, "levelRight")->BarColor(), c.bars)
            << c.chosen.name().toStdString();
        // The list has no such exceptions and shows even the replaced colours as chosen.
        EXPECT_TRUE(Control<QTableView>(window, "Grid")
                        ->styleSheet()
                        .contains("color: " + c.chosen.name()));
    }
}

TEST_F(MainWindowTest, ApplyDisplayFontMakesTextTheColourOfItsBackgroundLimeOnBlack) {
    QFont font = window->DisplayFont();
    font.setFamily("Serif");
    // Asks for a size 12 points above the current one. The family is taken over, but the list
    // keeps its size: with 9 points now, 21 are asked for and 9 remain.
    font.setPointSize(Control<QTableView>(window, "Grid")->font().pointSize() + 12);
    const int size = Control<QTableView>(window, "Grid")->font().pointSize();
    // White on white would be unreadable. Both colours are replaced, not just the text, so the
    // result does not depend on the background that was asked for.
    window->ApplyDisplayFont(font, Qt::white, Qt::white);
    EXPECT_EQ(window->DisplayTextColour(), kLime);
    EXPECT_EQ(window->DisplayBackground(), QColor(Qt::black));
    EXPECT_EQ(Control<QTableView>(window, "Grid")->font().family(), "Serif");
    EXPECT_EQ(Control<QLabel>(window, "lblTime")->font().family(), "Serif");
    EXPECT_EQ(Control<QTableView>(window, "Grid")->font().pointSize(), size);
}

} // namespace
