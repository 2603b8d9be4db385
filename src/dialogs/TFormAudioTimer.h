#pragma once
// Timer recording: a one-shot schedule that runs the main window's Record at
// the first check after the start moment and its Stop at the first check
// after the stop moment, then switches itself off.
//
// Threads: UI thread only. Both 1000 ms timers tick there; tests call
// TimerTimer() and CurrentTimeTimer() directly with a scripted clock.

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QTime>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QTimeEdit;
class TKVButton;

namespace kavoth {
class Platform;
}

class TFormAudioTimer : public QDialog {
    Q_OBJECT
public:
    using Command = std::function<void()>;

    // `record` and `stop` are the main window's Record and Stop commands;
    // `options` opens the general options. Throws std::runtime_error when
    // Record or Stop is missing.
    TFormAudioTimer(QWidget* owner, kavoth::Platform& platform, Command record, Command stop,
                    Command options = {});
    ~TFormAudioTimer() override;

    // Reads the schedule from `keyPath` (HKEY_CURRENT_USER); missing values
    // leave their controls as they are. A switch stored as on arms the timer.
    void LoadTimer(const QString& keyPath);
    // Writes the schedule under the Timer key; `keyPath` names another key
    // for callers that keep their settings elsewhere.
    void SaveTimer();
    void SaveTimer(const QString& keyPath);

    void UpdateDisplay();

    // Handlers.
    void pbRecordClick();
    void pbStopClick();
    void pbDirectoryClick();
    void KVButton1Click();
    void cbTimerOnClick();
    void CurrentTimeTimer();
    void TimerTimer();
    void lblEUDateFormatClick();
    void lblUSDateFormatClick();

    // The start and stop moments: the date of the date picker with the time
    // of the time picker.
    QDateTime StartMoment() const;
    QDateTime StopMoment() const;
    void SetStartMoment(const QDateTime& moment);
    void SetStopMoment(const QDateTime& moment);

    // Armed or recording: the schedule check runs.
    bool ScheduleRunning() const;

    // Date-time values as the registry holds them: days since 30 December
    // 1899, the fraction being the time of day.
    static double ToDays(const QDateTime& moment);
    static QDateTime FromDays(double days);

    static const QString kTimerKey;

    bool TimerStarted = false;

    QTimer* Timer = nullptr;
    QTimer* CurrentTime = nullptr;

signals:
    // The schedule check was switched on (armed) or off.
    void ScheduleRunningChanged(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The controls; each one's object name is its field's name.
    QDateEdit* dtpStartDate = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QDateEdit* dtpStopDate = nullptr;
    QTimeEdit* dtpStopTime = nullptr;
    QRadioButton* rbEUDateFormat = nullptr;
    QRadioButton* rbUSDateFormat = nullptr;
    QLabel* lblEUDateFormat = nullptr;
    QLabel* lblUSDateFormat = nullptr;
    QLabel* lblStartTime = nullptr;
    QLabel* lblCurrentDateTime = nullptr;
    QLabel* lblStopTime = nullptr;
    QCheckBox* cbTimerOn = nullptr;
    QLabel* lblTimerRecording = nullptr;
    QPushButton* pbRecord = nullptr;
    QPushButton* pbStop = nullptr;
    QPushButton* pbDirectory = nullptr;
    TKVButton* pbHelp = nullptr;

    void BuildForm();
    void SetScheduleRunning(bool running);
    void SyncClock();
    void SelectFormat(QRadioButton* chosen, bool checked);
    QString FormatMoment(const QDateTime& moment, bool withSeconds) const;

    kavoth::Platform& FPlatform;
    Command FRecord;
    Command FStop;
    Command FOptions;
    bool FLoading = false;
    bool FReportedRunning = false;
};
