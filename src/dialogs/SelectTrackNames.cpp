/*
 * Titles the dialog and prefixes counter texts: "007" gives "Track007".
 */
#include "dialogs/SelectTrackNames.h"

TFormTrackNames::TFormTrackNames(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Track Names");
}

QString TFormTrackNames::TrackNameFor(const QString& counterText) {
    return "Track" + counterText;
}
