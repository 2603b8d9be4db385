#pragma once
// A plain single-line text field; a class of its own so that forms can name
// it and attach their handlers. It takes the focus as the desktop's standard
// field does (see TFieldEntry).

#include "controls/TFieldEntry.h"

#include <QLineEdit>

class TKVEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    TFieldEntry FEntry;
};
