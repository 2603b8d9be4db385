/*
 * Turns the program's questions and outside requests into Qt calls and their answers back into the
 * interface's terms. The class holds no data, so calls may come in any order; dialogs and
 * processes live on the stack of their call. Cancel or failure comes back as an empty value,
 * false, mbCancel or -1 rather than as an exception. The dialogs and the wait for a program run
 * nested event loops, so timers and other handlers can fire before a call returns.
 */
#include "platform/DesktopPlatform.h"

#include <QMessageBox>

namespace kavoth {

int DesktopPlatform::MessageBox(QWidget* parent, MsgKind kind, const QString& text, int buttons) {
    QMessageBox box(parent);
    box.setWindowTitle("Kavoth Audio Recorder");
    box.setText(text);
    switch (kind) {
    case MsgKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    struct Map {
        int ours;
        QMessageBox::StandardButton qt;
    };
    // One table serves both directions: bits in `buttons` pick Qt buttons, and the pressed Qt
    // button becomes its bit again. A value of 6 (mbYes + mbNo) shows Yes and No.
    const Map map[] = {{mbOK, QMessageBox::Ok},
                       {mbYes, QMessageBox::Yes},
                       {mbNo, QMessageBox::No},
                       {mbCancel, QMessageBox::Cancel}};
    QMessageBox::StandardButtons qtButtons;
    for (const Map& m : map) {
        if (buttons & m.ours) {
            qtButtons |= m.qt;
        }
    }
    // With none of the four bits set the box still gets an OK button, and pressing it returns
    // mbOK.
    box.setStandardButtons(qtButtons ? qtButtons : QMessageBox::Ok);
    const int pressed = box.exec();
    for (const Map& m : map) {
        if (pressed == m.qt) {
            return m.ours;
        }
    }
    return mbCancel;
}

} // namespace kavoth

#include <QColorDialog>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLibrary>
#include <QProcess>
#include <QUrl>
#include <QWidget>

namespace kavoth {

QString DesktopPlatform::SaveFileName(QWidget* parent, const QString& caption,
                                      const QString& startPath, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
}

QString DesktopPlatform::ExistingFolder(QWidget* parent, const QString& caption,
                                        const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, caption, startFolder);
}

std::optional<int> DesktopPlatform::Integer(QWidget* parent, const QString& caption,
                                            const QString& label, int value, int minimum,
                                            int maximum) {
    // The flag is what tells a cancelled dialog from an accepted one, as the returned number alone
    // cannot.
    bool ok = false;
    const int chosen =
        QInputDialog::getInt(parent, caption, label, value, minimum, maximum, 1, &ok);
    return ok ? std::optional<int>(chosen) : std::nullopt;
}

bool DesktopPlatform::ChooseColor(QWidget* parent, QColor& color) {
    const QColor chosen = QColorDialog::getColor(color, parent);
    // Cancelling yields an invalid colour; `color` then keeps the caller's value.
    if (!chosen.isValid()) {
        return false;
    }
    color = chosen;
    return true;
}

bool DesktopPlatform::ShellOpen(const QString& documentOrUrl) {
    // Text without a scheme is taken for a local file, not guessed to be a web host.
    const QUrl url = QUrl::fromUserInput(documentOrUrl, QString(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

int DesktopPlatform::RunAndWait(QWidget* window, const QString& program,
                                const QStringList& arguments, const QString& workingFolder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty()) {
        process.setWorkingDirectory(workingFolder);
    }
    process.start();
    if (!process.waitForStarted(10000)) {
        return -1;
    }
    // Keep painting while the program runs, but take no input: the window
    // waits for the program as a modal dialog would.
    if (window) {
        window->setEnabled(false);
    }
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The program may already have ended before the connection was made; without this test the
    // loop would wait for a signal that has already gone by.
    if (process.state() != QProcess::NotRunning) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (window) {
        window->setEnabled(true);
    }
    // The exit code has a meaning only after a normal end: 3 comes back as 3, a crash as -1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::optional<QStringList> DesktopPlatform::ProbeLibrary(const QString& library,
                                                         const QStringList& symbols) {
    QLibrary lib(library);
    if (!lib.load()) {
        return std::nullopt;
    }
    QStringList missing;
    for (const QString& symbol : symbols) {
        // The search goes on after a missing symbol, so the result names all that are lacking; an
        // empty list means full success.
        if (lib.resolve(symbol.toLatin1().constData()) == nullptr) {
            missing << symbol;
        }
    }
    // Destroying the QLibrary object leaves the library loaded.
    if (!missing.isEmpty()) {
        lib.unload();
    }
    return missing;
}

QDateTime DesktopPlatform::Now() {
    return QDateTime::currentDateTime();
}

} // namespace kavoth
