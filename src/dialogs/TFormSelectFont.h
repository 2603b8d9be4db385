#pragma once
// The font and colour dialog: text colour, background colour, typeface and
// bold or normal style of the track list display. It stores nothing; the
// caller applies the choice.
//
// Threads: UI thread only.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class TKVButton;

namespace kavoth {
class Platform;
}

class TFormSelectFont : public QDialog {
    Q_OBJECT
public:
    TFormSelectFont(QWidget* owner, kavoth::Platform& platform, const QString& helpTopic);

    bool Confirmed() const { return FConfirmed; }
    void SetConfirmed(bool confirmed) { FConfirmed = confirmed; }

    // Fills `font` with the preview's typeface and the chosen style and
    // gives the text and background colours.
    void GetChoice(QFont& font, QColor& textColour, QColor& background) const;
    // Shows the pair everywhere in the dialog.
    void ShowChoice(const QFont& font, const QColor& textColour, const QColor& background);
    // Shows the dialog modally; true when OK closed it.
    bool Execute();

    // Position among the 16 standard colours (black, maroon, green, olive,
    // navy, purple, teal, silver, grey, red, lime, yellow, blue, fuchsia,
    // aqua, white), or -1 for any other colour.
    static int PalettePosition(const QColor& colour);

    // Handlers.
    void UpdateClick();
    void pbBGClick();
    void pbFGClick();
    void OKClick();
    void CancelClick();

    // The palette positions of the two colours as the dialog holds them.
    int ForegroundIndex() const { return FForegroundIndex; }
    int BackgroundIndex() const { return FBackgroundIndex; }
    QColor PreviewText() const { return FPreviewText; }
    QColor PreviewBackground() const { return FPreviewBackground; }
    QFont PreviewFont() const { return FPreviewFont; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The controls; each one's object name is its field's name.
    QComboBox* cbNames = nullptr;
    QComboBox* cbStyles = nullptr;
    QPushButton* pbBG = nullptr;
    QPushButton* pbFG = nullptr;
    QPlainTextEdit* Memo = nullptr;
    TKVButton* pbOK = nullptr;
    TKVButton* pbCancel = nullptr;
    TKVButton* pbHelp = nullptr;

    void BuildForm();
    void RestylePreview();
    void ChooseColour(bool background);

    kavoth::Platform& FPlatform;
    QString FHelpTopic;
    bool FConfirmed = false;
    QColor FSwatchBackground{0x00, 0x00, 0x80};
    QColor FSwatchText{0x00, 0xFF, 0xFF};
    QColor FPreviewBackground{0x00, 0x00, 0x80};
    QColor FPreviewText{0x00, 0xFF, 0xFF};
    QFont FPreviewFont;
    int FForegroundIndex = 14;
    int FBackgroundIndex = 4;
};
