#pragma once
// The real desktop behind the platform interface: Qt's dialogs and message
// boxes, the desktop's document handler, real processes and libraries, and
// the system clock.

#include "platform/Platform.h"

namespace kavoth {

class DesktopPlatform : public Platform {
public:
    int MessageBox(QWidget* parent, MsgKind kind, const QString& text, int buttons) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                         const QString& filter) override;
    std::optional<int> Integer(QWidget* parent, const QString& caption, const QString& label,
                               int value, int minimum, int maximum) override;
    QString ExistingFolder(QWidget* parent, const QString& caption,
                           const QString& startFolder) override;
    bool ChooseColor(QWidget* parent, QColor& color) override;
    bool ShellOpen(const QString& documentOrUrl) override;
    int RunAndWait(QWidget* window, const QString& program, const QStringList& arguments,
                   const QString& workingFolder) override;
    std::optional<QStringList> ProbeLibrary(const QString& library,
                                            const QStringList& symbols) override;
    QDateTime Now() override;
};

} // namespace kavoth
