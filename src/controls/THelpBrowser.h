#pragma once
// The program's help window: one per process, created on first use, showing
// one help page at a time with its links followed inside the window.
//
// It never keeps the program running once the main window has closed, and
// opened from a modal dialog it belongs to that dialog, so that it takes
// input while the dialog waits. UI thread only.

#include <QUrl>
#include <QWidget>

class QTextBrowser;

class THelpBrowser : public QWidget {
    Q_OBJECT
public:
    // The window, created hidden on the first call and freed when the
    // application quits.
    static THelpBrowser* Instance();
    // The window when it exists, else null.
    static THelpBrowser* Existing();

    // Shows `page` and raises the window; `over` only places the first
    // showing near the window that asked.
    void ShowPage(const QUrl& page, QWidget* over);
    QUrl Page() const;
    QString PageText() const;

private:
    THelpBrowser();

    QTextBrowser* FText = nullptr;
};
