/*
 * Builds a frameless, fixed-size box from labels, three buttons and a credits banner, and opens
 * web addresses through the platform object. The constructor lays everything out in pixels, wires
 * the clicks and then lets the registry choose the banner's picture. The banner's address is read
 * only when it is clicked, so a changed registry value takes effect without reopening the box. The
 * platform is held by reference and must outlive the dialog.
 */
#include "dialogs/TFormAboutKavoth.h"

#include "controls/ControlNames.h"
#include "controls/TKVButton.h"
#include "platform/Platform.h"
#include "settings/KVRegistry.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <exception>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegReadValue;
using kavoth::settings::RegValue;

const QString TFormAboutKavoth::kCreditsKey = "Software\\Kavoth\\CreditsTo";
const QString TFormAboutKavoth::kFallbackHomePage = "https://www.example.com/kavoth/";

namespace {

// The width of 100 is provisional: CentreLabel() replaces it and keeps the top and height given
// here. The style sheet repeats the font because style sheet fonts take precedence over setFont().
QLabel* MakeLabel(QWidget* parent, const QString& text, int pixelSize, bool bold, int top,
                  int height) {
    auto* label = new QLabel(text, parent);
    QFont font("Times New Roman");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QString("QLabel { color: lime; background: transparent; "
                                 "font-family: \"Times New Roman\"; font-size: %1px; "
                                 "font-weight: %2; }")
                             .arg(pixelSize)
                             .arg(bold ? "bold" : "normal"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setGeometry(0, top, 100, height);
    return label;
}

} // namespace

TFormAboutKavoth::TFormAboutKavoth(QWidget* owner, kavoth::Platform& platform,
                                   const QString& programName, const QString& release,
                                   const QString& notice)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), FPlatform(platform),
      FHomePageUrl(kFallbackHomePage), FSupportUrl(kFallbackHomePage) {
    setObjectName("FormAboutKavoth");
    setWindowTitle("About " + programName);
    setFixedSize(515, 299);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Half the fixed size is taken off the centre of the usable screen area: 515 x 299 moves
        // the corner 257 left and 149 up.
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(0, 0, 515, 299);
    Background = new QWidget(panel);
    Background->setObjectName("Background");
    Background->setGeometry(4, 4, 507, 291);
    // The selector goes by object name, so the gradient stays off the labels and buttons inside;
    // it stops matching if the name set above changes.
    Background->setStyleSheet("QWidget#Background { background-color: qlineargradient("
                              "x1:0, y1:0, x2:0, y2:1, stop:0 #002000, stop:1 #000000); }");

    lblProgram = MakeLabel(Background, programName, 37, true, 30, 50);
    lblVersion = MakeLabel(Background, release, 16, true, 85, 24);
    lblFhGText = MakeLabel(Background, notice, 16, false, 115, 40);
    lblFhGText->setWordWrap(true);
    for (QLabel* label : {lblProgram, lblVersion, lblFhGText}) {
        CentreLabel(label);
    }

    pbHomepage = new TKVButton("Home Page", Background);
    // Three buttons of 120 with gaps of 20 run from 53 to 453, and the banner below spans the same
    // stretch.
    pbHomepage->setGeometry(53, 175, 120, 28);
    pbEmail = new TKVButton("Support", Background);
    pbEmail->setGeometry(193, 175, 120, 28);
    pbClose = new TKVButton("Close", Background);
    pbClose->setGeometry(333, 175, 120, 28);
    pbCredits = new QPushButton(Background);
    pbCredits->setObjectName("pbCredits");
    pbCredits->setGeometry(53, 225, 401, 33);
    pbCredits->setFlat(true);

    connect(pbHomepage, &TKVButton::Clicked, this, &TFormAboutKavoth::pbHomepageClick);
    connect(pbEmail, &TKVButton::Clicked, this, &TFormAboutKavoth::pbEmailClick);
    connect(pbCredits, &QPushButton::clicked, this, &TFormAboutKavoth::pbCreditsClick);
    connect(pbClose, &TKVButton::Clicked, this, &QDialog::accept);

    // Needs pbCredits to exist already, since it sets the button's state and icon.
    PrepareCredits();
    kavoth::controls::NameControls({{lblProgram, "lblProgram"},
                                    {lblVersion, "lblVersion"},
                                    {lblFhGText, "lblFhGText"},
                                    {pbClose, "pbClose"},
                                    {pbHomepage, "pbHomepage"},
                                    {pbEmail, "pbEmail"}});
}

QString TFormAboutKavoth::ProgramName() const {
    return lblProgram->text();
}

QString TFormAboutKavoth::Release() const {
    return lblVersion->text();
}

// Until this is called both links lead to kFallbackHomePage. The home page given here is also the
// banner's default address when the registry names none.
void TFormAboutKavoth::SetLinks(const QString& homePageUrl, const QString& supportUrl) {
    FHomePageUrl = homePageUrl;
    FSupportUrl = supportUrl;
}

// Changes only the left edge and width. With the background 507 wide the label gets 503, which
// leaves 2 pixels free on either side.
void TFormAboutKavoth::CentreLabel(QLabel* label) {
    const QRect picture = Background->geometry();
    // Labels sit on the picture itself, so its left edge is 0 here.
    label->setGeometry(2, label->y(), picture.width() - 4, label->height());
}

void TFormAboutKavoth::showEvent(QShowEvent* event) {
    for (QLabel* label : {lblProgram, lblVersion, lblFhGText}) {
        CentreLabel(label);
    }
    QDialog::showEvent(event);
}

void TFormAboutKavoth::PrepareCredits() {
    try {
        const QString logo =
            RegReadValue(HKEY_CURRENT_USER, kCreditsKey, "logo", RegValue("kavoth.bmp")).toString();
        // An empty name in the registry switches the banner off. A name whose picture cannot be
        // loaded leaves it clickable, just without an icon.
        if (logo.isEmpty()) {
            pbCredits->setEnabled(false);
            return;
        }
        pbCredits->setEnabled(true);
        // A bare name is looked for in the current folder.
        const QPixmap picture(logo);
        if (!picture.isNull()) {
            pbCredits->setIcon(picture);
            // Each side is limited on its own to the banner's 401 x 33: a picture of 800 x 20 gets
            // an icon size of 401 x 20, while a smaller one keeps its size.
            pbCredits->setIconSize(picture.size().boundedTo(QSize(401, 33)));
        }
    } catch (const std::exception&) {
        // The banner stays as it is.
    }
}

void TFormAboutKavoth::pbHomepageClick() {
    FPlatform.ShellOpen(FHomePageUrl);
}

void TFormAboutKavoth::pbEmailClick() {
    FPlatform.ShellOpen(FSupportUrl);
}

// Tries the registry's address first, or the home page when none is stored. An empty address, a
// failed open or an exception from the registry all leave `opened` false and lead to the fixed
// fallback page, whose own result is not checked.
void TFormAboutKavoth::pbCreditsClick() {
    bool opened = false;
    try {
        const QString address =
            RegReadValue(HKEY_CURRENT_USER, kCreditsKey, "homepage", RegValue(FHomePageUrl))
                .toString();
        opened = !address.isEmpty() && FPlatform.ShellOpen(address);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened) {
        FPlatform.ShellOpen(kFallbackHomePage);
    }
}
