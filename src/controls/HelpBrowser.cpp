/*
 * Keeps one shared help window and shows pages in it. Instance makes the window on first use,
 * Existing only looks it up and may give null, and ShowPage loads a page and brings the window to
 * the front.
 */
#include "controls/HelpBrowser.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// The QPointer turns null when the window is deleted, so Instance then builds a new one instead of
// returning a dangling pointer.
QPointer<THelpBrowser>& Window() {
    static QPointer<THelpBrowser> window;
    return window;
}
} // namespace

THelpBrowser* THelpBrowser::Instance() {
    if (!Window()) {
        Window() = new THelpBrowser();
        // The window has no parent that would delete it.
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
    setWindowTitle("Kavoth Audio Recorder Help");
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    auto* back = new QPushButton("&Back", this);
    auto* contents = new QPushButton("&Contents", this);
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
    // Resolving against the current page finds the index.html in that page's own folder.
    connect(contents, &QPushButton::clicked, this,
            [this] { FText->setSource(FText->source().resolved(QUrl("index.html"))); });
}

void THelpBrowser::ShowPage(const QUrl& page, QWidget* over) {
    // Only a hidden window is placed, so one already open stays where the user put it.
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
