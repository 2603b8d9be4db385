/*
 * Passes the owner to QDialog and adds no controls itself.
 */
#include "dialogs/EditFieldForm.h"

TFormEdit::TFormEdit(QWidget* owner) : QDialog(owner) {}
