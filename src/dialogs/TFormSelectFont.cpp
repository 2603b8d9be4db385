/*
 * Lets the user pick a typeface, normal or bold, and two colours, shown live on a sample text. The
 * choice is held twice: the swatch colours are what GetChoice returns, while the preview colours
 * and FPreviewFont drive the sample. A pick in a list runs UpdateClick, which rebuilds the preview
 * from the swatches and lists and hands it to ShowChoice; that restyles the controls and records
 * both palette positions. A colour pick goes the other way, through ShowChoice first. OKClick
 * compares the positions, and Execute reports whether OK was accepted.
 */
#include "dialogs/TFormSelectFont.h"

#include "controls/ControlNames.h"
#include "controls/TKVButton.h"
#include "controls/TKVHHCtrl.h"
#include "platform/Platform.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <array>

namespace {

// The index in this table is the palette position, so reordering entries changes what
// PalettePosition returns and the starting indexes in the header: 0x000080 sits at 4 and 0x00FFFF
// at 14.
const std::array<QRgb, 16> kStandardColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Bold together with italic, underline or strike-out does not count, because the style list can
// only express plain bold.
bool ExactlyBold(const QFont& font) {
    return font.bold() && !font.italic() && !font.underline() && !font.strikeOut();
}

// CSS text for the font without its size. Underline wins when strike-out is set too. All four
// values go in with a single arg call, so a percent sign in a family name is not taken for a
// placeholder.
QString FontSheet(const QFont& font) {
    return QString("font-family: \"%1\"; font-weight: %2; font-style: %3; text-decoration: %4;")
        .arg(font.family(), font.bold() ? "bold" : "normal", font.italic() ? "italic" : "normal",
             font.underline() ? "underline" : (font.strikeOut() ? "line-through" : "none"));
}

} // namespace

int TFormSelectFont::PalettePosition(const QColor& colour) {
    // QColor::rgb sets the top byte to 0xFF, while the table has none. Masking turns 0xFF000080
    // into 0x000080, which matches entry 4.
    const QRgb rgb = colour.rgb() & 0xFFFFFF;
    for (std::size_t i = 0; i < kStandardColours.size(); ++i) {
        if (kStandardColours[i] == rgb) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TFormSelectFont::TFormSelectFont(QWidget* owner, kavoth::Platform& platform,
                                 const QString& helpTopic)
    : QDialog(owner), FPlatform(platform), FHelpTopic(helpTopic) {
    setObjectName("FormSelectFont");
    setWindowTitle("Font & Color Dialog");
    BuildForm();
    kavoth::controls::NameControls({{cbNames, "cbNames"},
                                    {cbStyles, "cbStyles"},
                                    {pbBG, "pbBG"},
                                    {pbFG, "pbFG"},
                                    {Memo, "Memo"},
                                    {pbOK, "pbOK"},
                                    {pbCancel, "pbCancel"},
                                    {pbHelp, "pbHelp"}});
    cbNames->addItems(QFontDatabase::families());
    cbStyles->addItems({"Normal", "Bold"});
    // Taken before any restyling, so the preview keeps the sample box's own font size; later steps
    // replace only the family and the style attributes.
    FPreviewFont = Memo->font();
    cbNames->setCurrentText(FPreviewFont.family());
    cbStyles->setCurrentIndex(0);
    // Filling the boxes from code does not emit activated, so the first styling has to be asked
    // for here. It uses the swatch colours set in the header.
    UpdateClick();
}

void TFormSelectFont::BuildForm() {
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    auto* namesCaption = new QLabel("&Font", this);
    cbNames = new QComboBox(this);
    cbNames->setEditable(true);
    // Text typed into the box and confirmed with Enter is not added to the list of families.
    cbNames->setInsertPolicy(QComboBox::NoInsert);
    namesCaption->setBuddy(cbNames);
    auto* stylesCaption = new QLabel("&Style", this);
    cbStyles = new QComboBox(this);
    cbStyles->setEditable(true);
    cbStyles->setInsertPolicy(QComboBox::NoInsert);
    stylesCaption->setBuddy(cbStyles);
    pbBG = new QPushButton(this);
    pbFG = new QPushButton(this);
    pbBG->setFixedSize(40, 20);
    pbFG->setFixedSize(40, 20);
    grid->addWidget(namesCaption, 0, 0);
    grid->addWidget(cbNames, 0, 1);
    grid->addWidget(stylesCaption, 1, 0);
    grid->addWidget(cbStyles, 1, 1);
    grid->addWidget(new QLabel("Background Color", this), 2, 0);
    grid->addWidget(pbBG, 2, 1);
    grid->addWidget(new QLabel("Foreground Color", this), 3, 0);
    grid->addWidget(pbFG, 3, 1);

    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setPlainText("Example of text.\nABCDEFGHIJKLMNOPQRSTUVXYZ\nabcdefghijklmnopqrstuvz\n"
                       "0123456789\n!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\n"
                       "\u00A7 \u00B0 \u00B1 \u00B5 \u00A3 \u20AC \u00A9 \u00AE \u00AB\u00BB");
    Memo->setFixedHeight(110);
    outer->addWidget(Memo);

    auto* buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    buttons->addStretch();
    pbOK = new TKVButton("OK", this);
    pbCancel = new TKVButton("Cancel", this);
    pbHelp = new TKVButton("Help", this);
    for (TKVButton* b : {pbOK, pbCancel, pbHelp}) {
        buttons->addWidget(b);
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The size must be settled before centring, since width and height are not yet those of
        // the finished layout.
        adjustSize();
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    // Only a name picked from the list takes effect; typing alone does not.
    connect(cbNames, &QComboBox::activated, this, &TFormSelectFont::UpdateClick);
    connect(cbStyles, &QComboBox::activated, this, &TFormSelectFont::UpdateClick);
    connect(pbBG, &QPushButton::clicked, this, &TFormSelectFont::pbBGClick);
    connect(pbFG, &QPushButton::clicked, this, &TFormSelectFont::pbFGClick);
    connect(pbOK, &TKVButton::Clicked, this, &TFormSelectFont::OKClick);
    connect(pbCancel, &TKVButton::Clicked, this, &TFormSelectFont::CancelClick);
    // The topic is appended directly to the help file name, so FHelpTopic has to bring its own
    // separator.
    connect(pbHelp, &TKVButton::Clicked, this,
            [this] { TKVHHCtrl::ShowTopic(this, TKVHHCtrl::ApplicationHelpFile() + FHelpTopic); });
}

void TFormSelectFont::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    pbFG->setFocus();
}

void TFormSelectFont::RestylePreview() {
    Memo->setStyleSheet(
        QString("QPlainTextEdit { color: %1; background-color: %2; %3 }")
            .arg(FPreviewText.name(), FPreviewBackground.name(), FontSheet(FPreviewFont)));
}

// Safe to call with the dialog's own preview members, as UpdateClick and ChooseColour do: the font
// is copied in full before FPreviewFont is overwritten.
void TFormSelectFont::ShowChoice(const QFont& font, const QColor& textColour,
                                 const QColor& background) {
    FSwatchBackground = background;
    FSwatchText = textColour;
    FPreviewBackground = background;
    // The selector relies on the object name set in the constructor and keeps this background off
    // the child controls, which get sheets of their own below.
    setStyleSheet(
        QString("QDialog#FormSelectFont { background-color: %1; }").arg(background.name()));
    FBackgroundIndex = PalettePosition(background);
    FForegroundIndex = PalettePosition(textColour);

    // Starting from the current preview font keeps its size; the size of the font passed in is
    // ignored.
    QFont preview = FPreviewFont;
    preview.setFamily(font.family());
    preview.setBold(font.bold());
    preview.setItalic(font.italic());
    preview.setUnderline(font.underline());
    preview.setStrikeOut(font.strikeOut());
    FPreviewFont = preview;
    FPreviewText = textColour;
    RestylePreview();
    const QString lists = QString("QComboBox { color: %1; background-color: %2; %3 }")
                              .arg(textColour.name(), background.name(), FontSheet(preview));
    cbNames->setStyleSheet(lists);
    cbStyles->setStyleSheet(lists);
    pbBG->setStyleSheet(QString("QPushButton { background-color: %1; %2 }")
                            .arg(background.name(), FontSheet(preview)));
    pbFG->setStyleSheet(QString("QPushButton { background-color: %1; %2 }")
                            .arg(textColour.name(), FontSheet(preview)));

    // Setting the texts does not emit activated, so this cannot loop back into UpdateClick. A bold
    // italic font shows as "Normal" here although the sample displays both attributes.
    cbNames->setCurrentText(font.family());
    cbStyles->setCurrentText(ExactlyBold(font) ? "Bold" : "Normal");
}

// Rebuilds the preview from the swatches and the two lists. Preview colours not yet passed through
// ShowChoice are overwritten, and italic, underline and strike-out are dropped.
void TFormSelectFont::UpdateClick() {
    FPreviewBackground = FSwatchBackground;
    FPreviewText = FSwatchText;
    QFont preview = FPreviewFont;
    preview.setFamily(cbNames->currentText());
    preview.setBold(cbStyles->currentText() == "Bold");
    preview.setItalic(false);
    preview.setUnderline(false);
    preview.setStrikeOut(false);
    FPreviewFont = preview;
    RestylePreview();
    ShowChoice(FPreviewFont, FPreviewText, FPreviewBackground);
}

void TFormSelectFont::ChooseColour(bool background) {
    // Works on a local copy, so a dismissed colour dialog leaves swatches and preview unchanged.
    QColor colour = background ? FSwatchBackground : FSwatchText;
    if (!FPlatform.ChooseColor(this, colour)) {
        return;
    }
    if (background) {
        FPreviewBackground = colour;
    } else {
        FPreviewText = colour;
    }
    // ShowChoice must come first: it copies the new colour into the swatch, from which UpdateClick
    // then refills the preview. Swapped, the old swatch colour would replace the one just picked.
    ShowChoice(FPreviewFont, FPreviewText, FPreviewBackground);
    UpdateClick();
}

void TFormSelectFont::pbBGClick() {
    ChooseColour(true);
}

void TFormSelectFont::pbFGClick() {
    ChooseColour(false);
}

// Changes only the family and style attributes of the font, so the caller's size survives.
void TFormSelectFont::GetChoice(QFont& font, QColor& textColour, QColor& background) const {
    background = FSwatchBackground;
    textColour = FSwatchText;
    font.setFamily(FPreviewFont.family());
    // The style list offers bold or nothing: a font with any other style
    // attribute shows as "Normal" and comes back normal.
    font.setBold(ExactlyBold(FPreviewFont));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
}

bool TFormSelectFont::Execute() {
    // Cleared first so that an OK from an earlier run is not reported when the dialog is closed by
    // other means.
    FConfirmed = false;
    exec();
    return FConfirmed;
}

void TFormSelectFont::OKClick() {
    // Compares the palette positions last recorded by ShowChoice. On a match the dialog stays open
    // for another pick.
    if (FForegroundIndex == FBackgroundIndex) {
        FPlatform.MessageBox(this, kavoth::MsgKind::Error,
                             "Can use the same color for foregraound and background", kavoth::mbOK);
        return;
    }
    FConfirmed = true;
    accept();
}

void TFormSelectFont::CancelClick() {
    FConfirmed = false;
    reject();
}
