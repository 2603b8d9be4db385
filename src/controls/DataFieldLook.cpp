#include "controls/DataFieldLook.h"

#include <QString>
#include <QWidget>

namespace kavoth::controls {

void ApplyDataFieldLook(std::initializer_list<QWidget*> fields, const QFont& font,
                        const QColor& text, const QColor& background, FieldSize size) {
    // The colours go in a style sheet, which the desktop's style cannot
    // override as it can a palette; the font is the widget's own, so that
    // what a field reports is what it shows.
    const QString sheet =
        QString("color: %1; background-color: %2;").arg(text.name(), background.name());
    for (QWidget* field : fields) {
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
    }
}

} // namespace kavoth::controls
