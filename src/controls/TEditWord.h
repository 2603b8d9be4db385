#pragma once
// A single-line field that holds a whole number from 0 to 65535. The number
// lives only in the text: every read parses it again and checks the range,
// so the user may type anything and learns about it when the value is used.
// It takes the focus as the desktop's standard field does (see TFieldEntry).
// UI thread only.

#include "controls/TFieldEntry.h"

#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace kavoth {
class Platform;

// A text that is not a whole number; the message names the text.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& text);
};
} // namespace kavoth

class TEditWord : public QLineEdit {
    Q_OBJECT
public:
    // Range messages go through `platform`, which must outlive the field.
    explicit TEditWord(kavoth::Platform& platform, QWidget* parent = nullptr);

    // Empty text reads 0 silently. A number outside 0..65535 shows "Value
    // out of range" and reads 0; the text stays as typed. A text that is not
    // a number throws kavoth::EConvertError.
    virtual std::uint16_t GetValue() const;
    // Writes the number in plain decimal.
    virtual void SetValue(std::uint16_t value);

    std::uint16_t Value() const { return GetValue(); }

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    kavoth::Platform& FPlatform;
    TFieldEntry FEntry;
};
