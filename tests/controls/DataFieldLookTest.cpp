// The data fields' look: typeface, style and colours always follow the
// chosen look; the size only where the fields do not keep their own.

#include "controls/DataFieldLook.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

using kavoth::controls::ApplyDataFieldLook;
using kavoth::controls::FieldSize;

// Both sizes run on fresh widgets, so nothing the first pass sets can satisfy the second.
TEST(DataFieldLook, FieldsTakeTypefaceStyleAndColoursAndTheSizeOnlyWhenAsked) {
    for (const FieldSize size : {FieldSize::Chosen, FieldSize::Own}) {
        SCOPED_TRACE(size == FieldSize::Chosen ? "chosen size" : "own size");
        QLineEdit edit;
        QComboBox list;
        // Read before the look is applied. The look is 9 points larger, which makes a kept size
        // and a taken size clearly different. The combo box is held to the same number, so both
        // widgets must start with the same default size.
        const qreal ownSize = edit.font().pointSizeF();
        QFont look("Serif");
        look.setPointSizeF(ownSize + 9);
        look.setBold(true);
        look.setItalic(true);
        look.setUnderline(true);
        look.setStrikeOut(true);
        ApplyDataFieldLook({&edit, &list}, look, QColor(0x00, 0xFF, 0x00), Qt::black, size);
        for (const QWidget* field : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&list)}) {
            const QFont shown = field->font();
            EXPECT_EQ(shown.family().toStdString(), "Serif");
            EXPECT_TRUE(shown.bold());
            EXPECT_TRUE(shown.italic());
            EXPECT_TRUE(shown.underline());
            EXPECT_TRUE(shown.strikeOut());
            EXPECT_EQ(shown.pointSizeF(), size == FieldSize::Chosen ? ownSize + 9 : ownSize);
            // This text would also match inside "background-color: #00ff00", so the two colours
            // must differ for the check to prove anything about the text colour.
            EXPECT_TRUE(field->styleSheet().contains("color: #00ff00"));
            EXPECT_TRUE(field->styleSheet().contains("background-color: #000000"));
        }
    }
}

// The windows' own sheets give every widget a typeface and size; the
// fields' look must win over them.
TEST(DataFieldLook, TheLookWinsOverTheWindowsSheet) {
    QWidget window;
    window.setStyleSheet("QWidget { font-family: \"Sans\"; font-size: 11px; }");
    auto* edit = new QLineEdit(&window);
    auto* list = new QComboBox(&window);
    QFont look("Serif");
    look.setPointSize(17);
    ApplyDataFieldLook({edit, list}, look, Qt::yellow, Qt::blue);
    auto* own = new QLineEdit(&window);
    // Size left to the field: the window's 11 pixels should remain while the typeface still comes
    // from the look.
    ApplyDataFieldLook({own}, look, Qt::yellow, Qt::blue, FieldSize::Own);
    // The window is not shown here, so the sheets' fonts have to be applied by polishing it and
    // its children explicitly.
    window.ensurePolished();
    for (const QWidget* field : {static_cast<QWidget*>(edit), static_cast<QWidget*>(list)}) {
        EXPECT_EQ(field->font().family().toStdString(), "Serif");
        EXPECT_EQ(field->font().pointSize(), 17);
    }
    EXPECT_EQ(own->font().family().toStdString(), "Serif");
    EXPECT_EQ(own->font().pixelSize(), 11);
}

TEST(DataFieldLook, APlainLookUndoesAnEarlierStyle) {
    QLineEdit edit;
    QFont styled("Serif");
    styled.setBold(true);
    styled.setItalic(true);
    ApplyDataFieldLook({&edit}, styled, Qt::yellow, Qt::blue);
    // The second sheet has to replace the first. Were it appended, the text would start with
    // yellow, #ffff00, and not with white.
    ApplyDataFieldLook({&edit}, QFont("Sans"), Qt::white, Qt::black);
    EXPECT_FALSE(edit.font().bold());
    EXPECT_FALSE(edit.font().italic());
    EXPECT_TRUE(edit.styleSheet().startsWith("color: #ffffff; background-color: #000000;"));
}

} // namespace
