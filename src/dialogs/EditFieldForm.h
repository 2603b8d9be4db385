#pragma once
// The edit-name dialog: edits one track's name.

#include <QDialog>

class TFormEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormEdit(QWidget* owner = nullptr);
};
