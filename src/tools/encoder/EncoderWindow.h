#pragma once
// The encoder's small window: the track being encoded with its progress,
// the progress of the whole session, and Cancel. When every track is done
// it lists what was made and what failed and why, and Cancel becomes Close.
// When every track was made the window closes by itself after a short
// countdown (the program ends with it, which ends the recorder's wait)
// unless the user asks to keep it open; when anything failed it stays until
// closed, so the reasons are read. All the work is in EncodeJob; this class
// only polls it. UI thread.

#include "EncodeJob.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kavoth::encoder {

class EncoderWindow : public QWidget {
    Q_OBJECT
public:
    EncoderWindow(std::vector<EncodeTask> tasks, int workers, QWidget* parent = nullptr);
    ~EncoderWindow() override;

    void Start();
    bool JobFinished() const { return done_; }

    // Seconds the finished window stays open when every track was made.
    static constexpr int kAutoCloseSeconds = 10;
    void setAutoCloseSeconds(int seconds) { autoCloseSeconds_ = seconds; }
    const EncodeJob& Job() const { return *job_; }

    QLabel* fileLabel() const { return fileLabel_; }
    QProgressBar* fileBar() const { return fileBar_; }
    QProgressBar* overallBar() const { return overallBar_; }
    QPushButton* button() const { return button_; }
    QPushButton* keepOpenButton() const { return keepOpen_; }
    QLabel* summaryLabel() const { return summary_; }
    QListWidget* resultList() const { return results_; }

signals:
    void jobFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Poll();
    void ButtonClicked();
    void ShowResults();
    void CountDown();
    void KeepOpen();

    std::unique_ptr<EncodeJob> job_;
    bool done_ = false;
    QLabel* fileLabel_;
    QProgressBar* fileBar_;
    QProgressBar* overallBar_;
    QPushButton* button_;
    QPushButton* keepOpen_;
    QLabel* summary_;
    QListWidget* results_;
    QTimer* timer_;
    QTimer* closeTimer_;
    QString summaryText_;
    int autoCloseSeconds_ = kAutoCloseSeconds;
    int secondsLeft_ = 0;
};

} // namespace kavoth::encoder
