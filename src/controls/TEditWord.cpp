/*
 * Parses and checks the field's text on each read, and passes show and focus events to a
 * TFieldEntry that decides about selecting the text.
 */
#include "controls/TEditWord.h"

#include "platform/Platform.h"

#include <QFocusEvent>
#include <QShowEvent>

namespace kavoth {
EConvertError::EConvertError(const QString& text)
    : std::runtime_error(QString("'%1' is not a valid integer value").arg(text).toStdString()) {}
} // namespace kavoth

TEditWord::TEditWord(kavoth::Platform& platform, QWidget* parent)
    : QLineEdit(parent), FPlatform(platform) {
    SetValue(0);
}

std::uint16_t TEditWord::GetValue() const {
    const QString t = text();
    if (t.isEmpty()) {
        return 0;
    }
    // Plain decimal with an optional sign; anything else, blanks and numbers
    // beyond 32 bits included, is not a number.
    bool ok = false;
    const int number = t.toInt(&ok, 10);
    // toInt skips surrounding blanks, so the trimmed comparison is what rejects " 12".
    if (!ok || t.trimmed() != t) {
        throw kavoth::EConvertError(t);
    }
    // Reached only by real numbers: 70000 or -5 brings the message, while "abc" has already
    // thrown.
    if (number < 0 || number > 65535) {
        FPlatform.MessageBox(const_cast<TEditWord*>(this), kavoth::MsgKind::Error,
                             "Value out of range", kavoth::mbOK);
        return 0;
    }
    return static_cast<std::uint16_t>(number);
}

void TEditWord::SetValue(std::uint16_t value) {
    setText(QString::number(value));
}

void TEditWord::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    // Noted at show time, so that the focus-in caused by the window opening counts as an entry.
    FEntry.Shown();
}

void TEditWord::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    FEntry.FocusIn(*this, event->reason());
}
