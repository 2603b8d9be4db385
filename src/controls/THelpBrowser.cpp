#include "controls/THelpBrowser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
QPointer<THelpBrowser>& Window() {
    static QPointer<THelpBrowser> window;
    return window;
}
} // namespace

THelpBrowser* THelpBrowser::Instance() {
    if (!Window()) {
        Window() = new THelpBrowser();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, Window().data(),
                         &QObject::deleteLater);
    }
    return Window();
}

THelpBrowser* THelpBrowser::Existing() {
    return Window();
}

THelpBrowser::THelpBrowser() {
    setObjectName("HelpBrowser");
    // The program ends with its main window, help open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle("Kavoth Audio Recorder Help");
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    auto* back = new QPushButton("&Back", this);
    auto* contents = new QPushButton("&Contents", this);
    back->setObjectName("Back");
    contents->setObjectName("Contents");
    bar->addWidget(back);
    bar->addWidget(contents);
    bar->addStretch(1);
    layout->addLayout(bar);
    FText = new QTextBrowser(this);
    FText->setOpenExternalLinks(true);
    layout->addWidget(FText, 1);
    connect(back, &QPushButton::clicked, FText, &QTextBrowser::backward);
    connect(FText, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    back->setEnabled(false);
    connect(contents, &QPushButton::clicked, this,
            [this] { FText->setSource(FText->source().resolved(QUrl("index.html"))); });
}

void THelpBrowser::ShowPage(const QUrl& page, QWidget* over) {
    // A modal dialog blocks every window but its own: asked from within one,
    // the help window becomes the dialog's window so that it can be read,
    // scrolled and followed while the dialog waits. Otherwise it stands on
    // its own, so that it is never blocked by the main window's state.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == this) {
        owner = nullptr;
    }
    if (parentWidget() != owner) {
        const QRect placed = geometry();
        const bool shown = isVisible();
        setParent(owner, Qt::Window);
        if (shown) {
            setGeometry(placed);
        }
    }
    if (!isVisible() && over) {
        move(over->window()->geometry().topLeft() + QPoint(40, 40));
    }
    FText->setSource(page);
    show();
    raise();
    activateWindow();
}

QUrl THelpBrowser::Page() const {
    return FText->source();
}

QString THelpBrowser::PageText() const {
    return FText->toPlainText();
}
