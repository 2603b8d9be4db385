/*
 * Edits one line of text and can put back what stood there before. The field itself is the result
 * and RestoreText is the way back: SetEditText and each focus gain fill it, while pbCancelClick
 * and reject copy it into the field. OK, Enter and Cancel all end through close() and closeEvent,
 * so they share one result code; Escape goes through reject instead. Set the text before the
 * dialog is shown, because showEvent chooses the selection from the text it finds.
 */
#include "dialogs/TFormEdit.h"

#include "controls/ControlNames.h"
#include "controls/DataFieldLook.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include "controls/TStringFunc.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

TFormEdit::TFormEdit(QWidget* owner, const QFont& font, const QColor& textColour,
                     const QColor& colour)
    : QDialog(owner) {
    setObjectName("FormEdit");
    setWindowTitle("Edit Track Name");
    setFixedSize(397, 72);

    dfsEdit = new TKVEdit(this);
    dfsEdit->setObjectName("dfsEdit");
    dfsEdit->setFixedWidth(382);
    dfsEdit->installEventFilter(this);
    pbOK = new TKVButton("OK", this);
    pbCancel = new TKVButton("Cancel", this);
    pbHelp = new TKVButton("Help", this);
    pbHelp->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbOK);
    buttons->addWidget(pbCancel);
    buttons->addWidget(pbHelp);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(dfsEdit);
    layout->addLayout(buttons);

    connect(pbOK, &TKVButton::Clicked, this, &TFormEdit::pbOKClick);
    connect(pbCancel, &TKVButton::Clicked, this, &TFormEdit::pbCancelClick);
    connect(dfsEdit, &QLineEdit::returnPressed, this, &TFormEdit::pbOKClick);

    // The field starts bold whatever weight the given font has; a later ApplyLook call takes its
    // font as it is.
    QFont bold = font;
    bold.setBold(true);
    ApplyLook(bold, textColour, colour);
    kavoth::controls::NameControls({{pbOK, "pbOK"}, {pbCancel, "pbCancel"}, {pbHelp, "pbHelp"}});
}

void TFormEdit::SetEditText(const QString& text) {
    dfsEdit->setText(text);
    RestoreText = text;
}

QString TFormEdit::EditText() const {
    return dfsEdit->text();
}

QString TFormEdit::NameWithExtension(const QString& extension) const {
    const QString text = dfsEdit->text();
    if (text.isEmpty()) {
        return text;
    }
    // The extension is passed without its dot. With "wav", "Song.WAV" comes back unchanged, "Song"
    // becomes "Song.wav" and "Song.mp3" becomes "Song.mp3.wav".
    const QString wanted = TStringFunc::LowerText(extension);
    const TStringFunc::Split parts = TStringFunc::SplitAtLastDot(text);
    // Only a real extension counts: a name "wav" without a dot is a name.
    if (parts.hasDot && TStringFunc::LowerText(parts.extension) == wanted) {
        return text;
    }
    return text + "." + wanted;
}

void TFormEdit::ApplyLook(const QFont& font, const QColor& textColour, const QColor& colour) {
    kavoth::controls::ApplyDataFieldLook({dfsEdit}, font, textColour, colour,
                                         kavoth::controls::FieldSize::Own);
}

void TFormEdit::pbOKClick() {
    close();
}

void TFormEdit::pbCancelClick() {
    dfsEdit->setText(RestoreText);
    close();
}

void TFormEdit::reject() {
    // Escape: the text as it was.
    dfsEdit->setText(RestoreText);
    QDialog::done(QDialog::Rejected);
}

void TFormEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // What a file manager offers for renaming: the name before the extension.
    const QString text = dfsEdit->text();
    const TStringFunc::Split parts = TStringFunc::SplitAtLastDot(text);
    const QString extension = TStringFunc::LowerText(parts.extension);
    // For "Take.1.wav" the selection covers the six characters "Take.1". Any other ending counts
    // as part of the name and is selected with it.
    if (parts.hasDot && (extension == "wav" || extension == "flac")) {
        dfsEdit->setSelection(0, static_cast<int>(parts.base.size()));
    } else {
        dfsEdit->selectAll();
    }
}

// The base class is not called: its closeEvent runs reject(), which would put the old text back.
void TFormEdit::closeEvent(QCloseEvent* event) {
    // The close box keeps the typed text, as OK does.
    event->accept();
    QDialog::done(QDialog::Accepted);
}

bool TFormEdit::eventFilter(QObject* watched, QEvent* event) {
    // The text is noted before the field handles the focus, and the event still goes on to the
    // field.
    if (watched == dfsEdit && event->type() == QEvent::FocusIn) {
        RestoreText = dfsEdit->text();
    }
    return QDialog::eventFilter(watched, event);
}
