#pragma once
// A plain single-line text field; a class of its own so that forms can name
// it and attach their handlers.

#include <QLineEdit>

class TKVEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};
