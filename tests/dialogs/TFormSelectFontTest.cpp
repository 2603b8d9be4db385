// The font and colour dialog: the 16-colour palette comparison that refuses
// a choice, and what the dialog hands back.

#include "dialogs/TFormSelectFont.h"
#include "support/Control.h"
#include "support/ScriptedPlatform.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {

// Checks the font dialog in three ways: the static palette lookup, the verdict of OK on a pair of
// colours, and the round trip from ShowChoice through the controls to GetChoice. The tests call
// the click handlers directly, and a ScriptedPlatform supplies the colour answers and records the
// messages. ShowChoice comes before OKClick or GetChoice, because it fills in the state they work
// from. The named colours are palette positions 4, 14 and 9.
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kAqua(0x00, 0xFF, 0xFF);
const QColor kRed(0xFF, 0x00, 0x00);

TEST(SelectFontPalette, StandardColoursHaveTheirPositionAndOthersNone) {
    const struct {
        QColor colour;
        int position;
    } cases[] = {
        {QColor(0, 0, 0), 0},
        {QColor(0x80, 0, 0), 1},
        {kNavy, 4},
        {QColor(0x80, 0x80, 0x80), 8},
        {kRed, 9},
        {QColor(0, 0xFF, 0), 10},
        {kAqua, 14},
        {QColor(0xFF, 0xFF, 0xFF), 15},
        {QColor(0x12, 0x34, 0x56), -1},
        {QColor(0x00, 0x00, 0x81), -1},
    };
    // The match is exact, not nearest: 000081 is one step of blue away from navy at position 4 and
    // still gives -1.
    for (const auto& c : cases) {
        EXPECT_EQ(TFormSelectFont::PalettePosition(c.colour), c.position)
            << c.colour.name().toStdString();
    }
}

struct OkCase {
    // Becomes part of the generated test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    QColor text;
    QColor background;
    bool accepted;
};

class SelectFontOk : public ::testing::TestWithParam<OkCase> {};

// OK compares palette positions, not the colours themselves. Red and ABCDEF are 9 and -1, so they
// pass. 123456 and ABCDEF differ but are both -1, so they count as the same and are refused.
TEST_P(SelectFontOk, SamePalettePositionRefusesOkWithTheMessage) {
    const OkCase& c = GetParam();
    ScriptedPlatform platform;
    TFormSelectFont dialog(nullptr, platform, "::/Menus/fontbackground.htm");
    dialog.ShowChoice(QFont("Sans"), c.text, c.background);
    dialog.OKClick();
    EXPECT_EQ(dialog.Confirmed(), c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(platform.messages.isEmpty());
    } else {
        // Must be an ASSERT: front() on an empty list below would be undefined.
        ASSERT_EQ(platform.messages.size(), 1);
        EXPECT_EQ(platform.messages.front(),
                  "Can use the same color for foregraound and background");
        EXPECT_EQ(platform.kinds.front(), kavoth::MsgKind::Error);
    }
}

INSTANTIATE_TEST_SUITE_P(Font, SelectFontOk,
                         ::testing::Values(OkCase{"AquaOnNavy", kAqua, kNavy, true},
                                           OkCase{"NavyOnNavy", kNavy, kNavy, false},
                                           OkCase{"TwoNonStandard", QColor(0x12, 0x34, 0x56),
                                                  QColor(0xAB, 0xCD, 0xEF), false},
                                           OkCase{"StandardAndNonStandard", kRed,
                                                  QColor(0xAB, 0xCD, 0xEF), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SelectFont, StartsAquaOnNavyAndAColourChosenInTheColourDialogIsHandedBack) {
    ScriptedPlatform platform;
    TFormSelectFont dialog(nullptr, platform, "topic");
    EXPECT_EQ(dialog.ForegroundIndex(), 14);
    EXPECT_EQ(dialog.BackgroundIndex(), 4);

    dialog.ShowChoice(QFont("Sans"), kAqua, kNavy);
    // One answer is queued for two clicks. The background click uses it up, so the foreground
    // click gets no colour and counts as cancelled.
    platform.colorAnswers.push_back(kRed);
    dialog.pbBGClick();
    EXPECT_EQ(dialog.BackgroundIndex(), 9);
    dialog.pbFGClick(); // cancelled: nothing changes
    QFont font;
    QColor text;
    QColor background;
    dialog.GetChoice(font, text, background);
    EXPECT_EQ(background, kRed);
    EXPECT_EQ(text, kAqua);
    EXPECT_EQ(dialog.PreviewBackground(), kRed);
}

// The style list offers no match for bold and italic together, so it falls back to Normal.
// GetChoice returns the style that is shown, which means both flags are lost even if the user
// touches nothing.
TEST(SelectFont, BoldItalicShowsAsNormalAndComesBackNormal) {
    ScriptedPlatform platform;
    TFormSelectFont dialog(nullptr, platform, "topic");
    QFont boldItalic("Sans");
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    dialog.ShowChoice(boldItalic, kAqua, kNavy);
    EXPECT_EQ(Control<QComboBox>(&dialog, "cbStyles")->currentText(), "Normal");
    QFont font;
    QColor text;
    QColor background;
    dialog.GetChoice(font, text, background);
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());

    QFont bold("Sans");
    bold.setBold(true);
    // The same dialog and the same `font` are used again. `font` came back not bold above, so a
    // true here shows that GetChoice sets the flag as well as clearing it.
    dialog.ShowChoice(bold, kAqua, kNavy);
    EXPECT_EQ(Control<QComboBox>(&dialog, "cbStyles")->currentText(), "Bold");
    dialog.GetChoice(font, text, background);
    EXPECT_TRUE(font.bold());
}

TEST(SelectFont, ATypedTypefaceNameIsIgnoredUntilPickedFromTheList) {
    ScriptedPlatform platform;
    TFormSelectFont dialog(nullptr, platform, "topic");
    ASSERT_GT(Control<QComboBox>(&dialog, "cbNames")->count(), 0);
    // Installed typefaces differ between machines, so the name is taken from the list itself.
    const QString installed = Control<QComboBox>(&dialog, "cbNames")->itemText(0);
    dialog.ShowChoice(QFont(installed), kAqua, kNavy);
    // setEditText changes the text in the edit field but not the current item, so the dialog must
    // keep the typeface picked before.
    Control<QComboBox>(&dialog, "cbNames")->setEditText("No Such Typeface");
    QFont font;
    QColor text;
    QColor background;
    dialog.GetChoice(font, text, background);
    EXPECT_EQ(font.family(), installed);
    EXPECT_EQ(dialog.PreviewFont().family(), installed);
}

TEST(SelectFont, FontSizeIsNeverTouched) {
    ScriptedPlatform platform;
    TFormSelectFont dialog(nullptr, platform, "topic");
    QFont big("Sans");
    big.setPointSize(31);
    dialog.ShowChoice(big, kAqua, kNavy);
    QFont font;
    // GetChoice works on the caller's font. The 9 set here has to survive, although the font shown
    // had 31.
    font.setPointSize(9);
    QColor text;
    QColor background;
    dialog.GetChoice(font, text, background);
    EXPECT_EQ(font.pointSize(), 9);
}

} // namespace
