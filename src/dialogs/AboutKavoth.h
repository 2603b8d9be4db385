#pragma once
// The about box: the program's name, release, web links and credits.

#include <QDialog>
#include <QString>

class TFormAboutKavoth : public QDialog {
    Q_OBJECT
public:
    TFormAboutKavoth(QWidget* owner, const QString& programName, const QString& release);

    QString ProgramName() const { return FProgramName; }
    QString Release() const { return FRelease; }

private:
    QString FProgramName;
    QString FRelease;
};
