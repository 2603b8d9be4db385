/*
 * Titles the window after the program name and keeps name and release unchanged.
 */
#include "dialogs/AboutKavoth.h"

TFormAboutKavoth::TFormAboutKavoth(QWidget* owner, const QString& programName,
                                   const QString& release)
    : QDialog(owner), FProgramName(programName), FRelease(release) {
    setWindowTitle("About " + programName);
}
