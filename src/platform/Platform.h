#pragma once
// Everything the program asks the user or reaches outside for goes through
// this interface, so tests answer it without a person: message boxes, the
// file, folder and colour dialogs, opening documents and web addresses,
// starting and waiting for programs, probing libraries, and the clock.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kavoth {

enum class MsgKind { Information, Warning, Error, Confirmation };

enum MsgButton : int {
    mbOK = 1,
    mbYes = 2,
    mbNo = 4,
    mbCancel = 8,
};

class Platform {
public:
    virtual ~Platform() = default;

    // Shows a modal message box with the given buttons; returns the button
    // pressed (mbCancel when the box was closed without one).
    virtual int MessageBox(QWidget* parent, MsgKind kind, const QString& text, int buttons) = 0;

    // File-save dialog; the chosen path, or empty when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter) = 0;
    // Folder chooser; the chosen folder, or empty when cancelled.
    virtual QString ExistingFolder(QWidget* parent, const QString& caption,
                                   const QString& startFolder) = 0;
    // Asks for a whole number between `minimum` and `maximum`, offering
    // `value`; nothing when cancelled.
    virtual std::optional<int> Integer(QWidget* parent, const QString& caption,
                                       const QString& label, int value, int minimum,
                                       int maximum) = 0;
    // The system colour dialog; false when cancelled.
    virtual bool ChooseColor(QWidget* parent, QColor& color) = 0;

    // Opens a document, folder or web address with the desktop's handler.
    virtual bool ShellOpen(const QString& documentOrUrl) = 0;

    // Starts a program and waits for it to end while the window stays
    // painted but takes no input. Returns the exit code, or -1 when the
    // program could not be started or crashed.
    virtual int RunAndWait(QWidget* window, const QString& program, const QStringList& arguments,
                           const QString& workingFolder) = 0;

    // Loads `library` and looks up `symbols` in it: nothing when it does not
    // load, otherwise the symbols it lacks, in the order given. A library
    // that has them all stays loaded until the program ends; any other is
    // unloaded again.
    virtual std::optional<QStringList> ProbeLibrary(const QString& library,
                                                    const QStringList& symbols) = 0;

    // Local date and time.
    virtual QDateTime Now() = 0;
};

} // namespace kavoth
