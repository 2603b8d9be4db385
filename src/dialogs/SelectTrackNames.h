#pragma once
// Track names: the rule that names each new track.

#include <QDialog>
#include <QString>

class TFormTrackNames : public QDialog {
    Q_OBJECT
public:
    explicit TFormTrackNames(QWidget* owner = nullptr);

    // The name (without folder or extension) of the track whose counter text
    // is `counterText` (at least three digits).
    QString TrackNameFor(const QString& counterText);
};
