#include "controls/DataFieldLook.h"

#include <QString>
#include <QWidget>

namespace kavoth::controls {

namespace {

// The look as style-sheet declarations. The fields sit in windows whose
// own sheets set a typeface and size for every widget; only the field's
// own sheet wins over those, a font set on the widget does not.
QString LookSheet(const QFont& font, const QColor& text, const QColor& background, FieldSize size) {
    QString sheet =
        QString("color: %1; background-color: %2; font-family: \"%3\"; "
                "font-weight: %4; font-style: %5; text-decoration: %6;")
            .arg(text.name(), background.name(), font.family(), font.bold() ? "bold" : "normal",
                 font.italic() ? "italic" : "normal",
                 font.underline() ? "underline" : (font.strikeOut() ? "line-through" : "none"));
    if (size == FieldSize::Chosen) {
        if (font.pointSizeF() > 0) {
            sheet += QString(" font-size: %1pt;").arg(font.pointSizeF());
        } else if (font.pixelSize() > 0) {
            sheet += QString(" font-size: %1px;").arg(font.pixelSize());
        }
    }
    return sheet;
}

} // namespace

void ApplyDataFieldLook(std::initializer_list<QWidget*> fields, const QFont& font,
                        const QColor& text, const QColor& background, FieldSize size) {
    const QString sheet = LookSheet(font, text, background, size);
    for (QWidget* field : fields) {
        // The font too, for the attributes a sheet cannot carry alongside
        // underline (strike-out) and for fields not yet polished.
        QFont own = field->font();
        own.setFamily(font.family());
        own.setBold(font.bold());
        own.setItalic(font.italic());
        own.setUnderline(font.underline());
        own.setStrikeOut(font.strikeOut());
        if (size == FieldSize::Chosen) {
            if (font.pointSizeF() > 0) {
                own.setPointSizeF(font.pointSizeF());
            } else if (font.pixelSize() > 0) {
                own.setPixelSize(font.pixelSize());
            }
        }
        field->setFont(own);
        field->setStyleSheet(sheet);
        // Polished now, so that font() answers the new look at once.
        field->ensurePolished();
    }
}

} // namespace kavoth::controls
