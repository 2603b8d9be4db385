#pragma once
// Timer recording: records between a start and a stop moment.

#include <QDialog>

class TFormAudioTimer : public QDialog {
    Q_OBJECT
public:
    explicit TFormAudioTimer(QWidget* owner = nullptr);
};
