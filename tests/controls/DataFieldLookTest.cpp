// The data fields' look: typeface, style and colours always follow the
// chosen look; the size only where the fields do not keep their own.

#include "controls/DataFieldLook.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

using kavoth::controls::ApplyDataFieldLook;
using kavoth::controls::FieldSize;

TEST(DataFieldLook, FieldsTakeTypefaceStyleAndColoursAndTheSizeOnlyWhenAsked) {
    for (const FieldSize size : {FieldSize::Chosen, FieldSize::Own}) {
        SCOPED_TRACE(size == FieldSize::Chosen ? "chosen size" : "own size");
        QLineEdit edit;
        QComboBox list;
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
            EXPECT_EQ(shown.family(), "Serif");
            EXPECT_TRUE(shown.bold());
            EXPECT_TRUE(shown.italic());
            EXPECT_TRUE(shown.underline());
            EXPECT_TRUE(shown.strikeOut());
            EXPECT_EQ(shown.pointSizeF(), size == FieldSize::Chosen ? ownSize + 9 : ownSize);
            EXPECT_TRUE(field->styleSheet().contains("color: #00ff00"));
            EXPECT_TRUE(field->styleSheet().contains("background-color: #000000"));
        }
    }
}

TEST(DataFieldLook, APlainLookUndoesAnEarlierStyle) {
    QLineEdit edit;
    QFont styled("Serif");
    styled.setBold(true);
    styled.setItalic(true);
    ApplyDataFieldLook({&edit}, styled, Qt::yellow, Qt::blue);
    ApplyDataFieldLook({&edit}, QFont("Sans"), Qt::white, Qt::black);
    EXPECT_FALSE(edit.font().bold());
    EXPECT_FALSE(edit.font().italic());
    EXPECT_EQ(edit.styleSheet(), "color: #ffffff; background-color: #000000;");
}

} // namespace
