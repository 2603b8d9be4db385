#pragma once
// The edit-name dialog: one field holding a track's name. It opens with the
// name without its ".wav" (or ".flac") selected, so that typing replaces the name and the
// extension stays. OK, Enter and the close box keep the typed text; Cancel
// and Escape put back the text the field held when it was set or got the
// focus. The caller reads the result from the field, not from the dialog's
// result code. UI thread only.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class TKVButton;
class TKVEdit;

class TFormEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormEdit(QWidget* owner = nullptr, const QFont& font = QFont(),
                       const QColor& textColour = Qt::green, const QColor& colour = Qt::black);

    void SetEditText(const QString& text);
    QString EditText() const;
    // The field's text with `extension` (compared without regard to case)
    // at its end: the text unchanged when it already ends in it, otherwise
    // the text, a dot and the extension in small letters. Empty for an empty
    // field.
    QString NameWithExtension(const QString& extension) const;
    // Font name, style and text colour for the field (its size stays), and
    // its background colour.
    void ApplyLook(const QFont& font, const QColor& textColour, const QColor& colour);

    void pbOKClick();
    void pbCancelClick();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls; each one's object name is its field's name.
    TKVEdit* dfsEdit = nullptr;
    TKVButton* pbOK = nullptr;
    TKVButton* pbCancel = nullptr;
    TKVButton* pbHelp = nullptr;

    QString RestoreText;
};
