/*
 * Runs the one-shot recording schedule and the dialog that edits it. Two one-second timers drive
 * it: Timer compares the pickers' moments with the platform clock while the switch is on, and
 * CurrentTime only refreshes the display while the dialog is visible and no schedule is armed.
 * Changes of the switch go through cbTimerOnClick to SetScheduleRunning, which starts or stops
 * Timer, lets SyncClock settle the other timer and announces the new state. TimerStarted carries
 * the progress between ticks: false waits for the start moment, true waits for the stop moment.
 * Loading and saving pass the pickers' values through ToDays and FromDays, while FLoading holds
 * the announcement back until everything is read.
 */
#include "dialogs/TFormAudioTimer.h"

#include "controls/ControlNames.h"
#include "controls/TKVButton.h"
#include "controls/TKVHHCtrl.h"
#include "platform/Platform.h"
#include "settings/KVRegistry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <stdexcept>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegReadValue;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;

// Used when SaveTimer is called without a key; LoadTimer has no such default and takes its key
// from the caller.
const QString TFormAudioTimer::kTimerKey = "SOFTWARE\\Kavoth\\Kavoth Audio Recorder\\Timer";

namespace {

// Day zero of the stored date-time values and of CalendarMs, so both count from the same midnight.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// Moments compare as the local calendar shows them: a daylight-saving
// change must not move a schedule by an hour.
qint64 CalendarMs(const QDateTime& moment) {
    // Only the date and time fields count; the moment's time zone is ignored. That lets the
    // pickers' moments, labelled UTC, be compared with the platform's clock as it reads. One
    // second past midnight on 31 December 1899 gives 86400000 + 1000 = 86401000.
    return kDayZero.daysTo(moment.date()) * kMsPerDay + moment.time().msecsSinceStartOfDay();
}

} // namespace

// Both commands are checked before a control is built, so the click handlers and ticks can call
// them without a test. The options command may stay empty.
TFormAudioTimer::TFormAudioTimer(QWidget* owner, kavoth::Platform& platform, Command record,
                                 Command stop, Command options)
    : QDialog(owner), FPlatform(platform), FRecord(std::move(record)), FStop(std::move(stop)),
      FOptions(std::move(options)) {
    if (!FRecord || !FStop) {
        throw std::runtime_error(" Can not assign a recorder to the timer.");
    }
    setObjectName("FormAudioTimer");
    setWindowTitle("Kavoth Audio Recorder, Timer Recording");
    BuildForm();
    // Must follow BuildForm, since the control pointers are null until then.
    kavoth::controls::NameControls({{dtpStartDate, "dtpStartDate"},
                                    {dtpStartTime, "dtpStartTime"},
                                    {dtpStopDate, "dtpStopDate"},
                                    {dtpStopTime, "dtpStopTime"},
                                    {rbEUDateFormat, "rbEUDateFormat"},
                                    {rbUSDateFormat, "rbUSDateFormat"},
                                    {lblEUDateFormat, "lblEUDateFormat"},
                                    {lblUSDateFormat, "lblUSDateFormat"},
                                    {lblStartTime, "lblStartTime"},
                                    {lblCurrentDateTime, "lblCurrentDateTime"},
                                    {lblStopTime, "lblStopTime"},
                                    {cbTimerOn, "cbTimerOn"},
                                    {lblTimerRecording, "lblTimerRecording"},
                                    {pbRecord, "pbRecord"},
                                    {pbStop, "pbStop"},
                                    {pbDirectory, "pbDirectory"},
                                    {pbHelp, "pbHelp"}});

    // Both timers have to exist before the switch can toggle, because its handler reaches them
    // through SetScheduleRunning and SyncClock. Neither is started here.
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFormAudioTimer::TimerTimer);
    CurrentTime = new QTimer(this);
    CurrentTime->setInterval(1000);
    connect(CurrentTime, &QTimer::timeout, this, &TFormAudioTimer::CurrentTimeTimer);

    connect(pbRecord, &QPushButton::clicked, this, &TFormAudioTimer::pbRecordClick);
    connect(pbStop, &QPushButton::clicked, this, &TFormAudioTimer::pbStopClick);
    connect(pbDirectory, &QPushButton::clicked, this, &TFormAudioTimer::pbDirectoryClick);
    connect(pbHelp, &TKVButton::Clicked, this, [this] { KVButton1Click(); });
    connect(cbTimerOn, &QCheckBox::toggled, this, &TFormAudioTimer::cbTimerOnClick);
    connect(rbEUDateFormat, &QRadioButton::toggled, this,
            [this](bool checked) { SelectFormat(rbEUDateFormat, checked); });
    connect(rbUSDateFormat, &QRadioButton::toggled, this,
            [this](bool checked) { SelectFormat(rbUSDateFormat, checked); });
    // A click on the option itself keeps it chosen, as with any option
    // button; only its label can clear it.
    connect(rbEUDateFormat, &QRadioButton::clicked, this,
            [this] { rbEUDateFormat->setChecked(true); });
    connect(rbUSDateFormat, &QRadioButton::clicked, this,
            [this] { rbUSDateFormat->setChecked(true); });

    // Placeholder moments for a dialog whose settings hold none; LoadTimer passes whatever the
    // pickers show as the default for a missing value.
    const QDate builtInDate(2003, 6, 10);
    const QTime builtInTime(1, 15, 35);
    dtpStartDate->setDate(builtInDate);
    dtpStopDate->setDate(builtInDate);
    dtpStartTime->setTime(builtInTime);
    dtpStopTime->setTime(builtInTime);
    rbEUDateFormat->setChecked(true);
    // Set by hand because the switch begins unchecked: nothing toggles, so cbTimerOnClick has not
    // written the caption yet.
    cbTimerOn->setText("The timer is off");
    UpdateDisplay();
}

TFormAudioTimer::~TFormAudioTimer() = default;

void TFormAudioTimer::BuildForm() {
    // The size is fixed before the move below, which needs the final width and height to centre
    // the window: half of 435 by 259 is an offset of 217 by 129.
    setFixedSize(435, 259);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    auto* outer = new QVBoxLayout(this);
    auto* panels = new QHBoxLayout;
    outer->addLayout(panels);

    auto* left = new QVBoxLayout;
    panels->addLayout(left);
    // The pickers come in as references to the pointer fields, so each call fills one date field
    // and one time field of the dialog. The box and its captions also get the event filter, which
    // makes a click on them re-apply the switch.
    auto addPair = [this, left](const QString& caption, QDateEdit*& date, QTimeEdit*& time) {
        auto* box = new QGroupBox(caption, this);
        auto* grid = new QGridLayout(box);
        auto* dateCaption = new QLabel("Date", box);
        auto* timeCaption = new QLabel("Time", box);
        date = new QDateEdit(box);
        date->setCalendarPopup(true);
        date->setDisplayFormat("yyyy-MM-dd");
        // FromDays lets through values of up to 3,000,000 days, which lies past the year 9999; the
        // picker holds such a date at its maximum, so the year stays within four digits.
        date->setMaximumDate(QDate(9999, 12, 31));
        time = new QTimeEdit(box);
        time->setDisplayFormat("HH:mm:ss");
        grid->addWidget(dateCaption, 0, 0);
        grid->addWidget(date, 0, 1);
        grid->addWidget(timeCaption, 1, 0);
        grid->addWidget(time, 1, 1);
        dateCaption->installEventFilter(this);
        timeCaption->installEventFilter(this);
        box->installEventFilter(this);
        left->addWidget(box);
    };
    addPair("Start", dtpStartDate, dtpStartTime);
    addPair("Stop", dtpStopDate, dtpStopTime);

    auto* right = new QGridLayout;
    panels->addLayout(right);
    rbEUDateFormat = new QRadioButton(this);
    rbUSDateFormat = new QRadioButton(this);
    // With Qt's own exclusivity one of the two would have to stay checked, and a label click could
    // not clear its option. SelectFormat does the excluding instead.
    rbEUDateFormat->setAutoExclusive(false);
    rbUSDateFormat->setAutoExclusive(false);
    lblEUDateFormat = new QLabel("YYYY-MM-DD HH:MM:SS", this);
    lblUSDateFormat = new QLabel("MM/DD/YYYY HH:MM:SS", this);
    lblEUDateFormat->installEventFilter(this);
    lblUSDateFormat->installEventFilter(this);
    right->addWidget(rbEUDateFormat, 0, 0);
    right->addWidget(lblEUDateFormat, 0, 1);
    right->addWidget(rbUSDateFormat, 1, 0);
    right->addWidget(lblUSDateFormat, 1, 1);

    const char* captions[] = {"Start", "Now", "Stop"};
    // Addresses of the label fields, so the loop creates each label straight into its field. Index
    // 0 lands in grid row 2, index 2 in row 4, below the two format options.
    QLabel** values[] = {&lblStartTime, &lblCurrentDateTime, &lblStopTime};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(captions[i], this);
        caption->installEventFilter(this);
        *values[i] = new QLabel(this);
        (*values[i])->setStyleSheet("background-color: black; color: lime;");
        right->addWidget(caption, 2 + i, 0);
        right->addWidget(*values[i], 2 + i, 1);
    }
    cbTimerOn = new QCheckBox(this);
    lblTimerRecording = new QLabel("Timer Recording", this);
    lblTimerRecording->installEventFilter(this);
    right->addWidget(lblTimerRecording, 5, 0);
    right->addWidget(cbTimerOn, 5, 1);

    auto* buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    pbRecord = new QPushButton("Record", this);
    pbStop = new QPushButton("Stop", this);
    pbDirectory = new QPushButton("Options", this);
    pbHelp = new TKVButton("Help", this);
    for (QPushButton* b : {pbRecord, pbStop, pbDirectory}) {
        // In a QDialog an auto-default button answers the Enter key; without this, Enter in a
        // picker could start a recording.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addWidget(pbHelp);
}

// Acts on the release of whichever mouse button, and only looks on: the event still goes to the
// base class and on to its widget. Every watched widget other than the two format labels takes the
// last branch, so a new one that needs another reaction must be tested for before it.
bool TFormAudioTimer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblEUDateFormat) {
            lblEUDateFormatClick();
        } else if (watched == lblUSDateFormat) {
            lblUSDateFormatClick();
        } else {
            // The captions re-apply the switch without toggling it.
            cbTimerOnClick();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Moments --------------------------------------------------------------

double TFormAudioTimer::ToDays(const QDateTime& moment) {
    // The whole part counts days and the fraction is the time of day: 10 June 2003 at 06:00 gives
    // 37782.25.
    return static_cast<double>(CalendarMs(moment)) / static_cast<double>(kMsPerDay);
}

// Reverse of ToDays, also for moments before day zero: -0.25 has the floor -1 and the remainder
// 0.75, which is 18:00 on 29 December 1899. Throws std::range_error for NaN, infinities and values
// beyond 3,000,000 days either way, so the conversion to whole days cannot overflow.
QDateTime TFormAudioTimer::FromDays(double days) {
    if (!std::isfinite(days) || std::abs(days) > 3.0e6) {
        throw std::range_error("The date-time value is out of range.");
    }
    const double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * static_cast<double>(kMsPerDay));
    // A fraction just below 1 can round up to 86400000 ms, which is no valid time of day; it is
    // held at the last millisecond of the same day.
    ms = std::min(ms, kMsPerDay - 1);
    return QDateTime(kDayZero.addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

// The UTC label keeps the picked time as it is. A local time could fall into the hour skipped by a
// daylight-saving change and be shifted.
QDateTime TFormAudioTimer::StartMoment() const {
    return QDateTime(dtpStartDate->date(), dtpStartTime->time(), Qt::UTC);
}

QDateTime TFormAudioTimer::StopMoment() const {
    return QDateTime(dtpStopDate->date(), dtpStopTime->time(), Qt::UTC);
}

// Takes the date and time as the moment shows them, without converting its time zone. The pickers
// are set one after the other, so between the two lines StartMoment mixes new and old parts.
void TFormAudioTimer::SetStartMoment(const QDateTime& moment) {
    dtpStartDate->setDate(moment.date());
    dtpStartTime->setTime(moment.time());
}

void TFormAudioTimer::SetStopMoment(const QDateTime& moment) {
    dtpStopDate->setDate(moment.date());
    dtpStopTime->setTime(moment.time());
}

// ---- Display --------------------------------------------------------------

QString TFormAudioTimer::FormatMoment(const QDateTime& moment, bool withSeconds) const {
    const QDate d = moment.date();
    const QTime t = moment.time();
    // Both options can be unchecked after a label click; the month-first form then applies, as it
    // does when the second option is chosen.
    if (rbEUDateFormat->isChecked()) {
        return QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", d.year(), d.month(), d.day(),
                                 t.hour(), t.minute(), t.second());
    }
    return QString::asprintf("%.2d/%.2d/%.2d %.2d:%.2d:%.2d", d.month(), d.day(), d.year(),
                             t.hour(), t.minute(), withSeconds ? t.second() : 0);
}

void TFormAudioTimer::UpdateDisplay() {
    try {
        lblCurrentDateTime->setText(FormatMoment(FPlatform.Now(), true));
        lblStartTime->setText(FormatMoment(StartMoment(), false));
        lblStopTime->setText(FormatMoment(StopMoment(), false));
    } catch (const std::exception&) {
        // The display catches up at the next tick.
    }
}

// Reacts only to an option being switched on. Clearing the other one raises its toggled signal
// with false, which ends here, so the two handlers cannot call each other endlessly.
void TFormAudioTimer::SelectFormat(QRadioButton* chosen, bool checked) {
    if (checked) {
        QRadioButton* other = chosen == rbEUDateFormat ? rbUSDateFormat : rbEUDateFormat;
        other->setChecked(false);
    }
}

void TFormAudioTimer::lblEUDateFormatClick() {
    rbEUDateFormat->setChecked(!rbEUDateFormat->isChecked());
}

void TFormAudioTimer::lblUSDateFormatClick() {
    rbUSDateFormat->setChecked(!rbUSDateFormat->isChecked());
}

// ---- Schedule -------------------------------------------------------------

bool TFormAudioTimer::ScheduleRunning() const {
    return Timer->isActive();
}

// Sole place that starts or stops Timer, and safe to repeat with the same value: the signal goes
// out only when the state differs from the one last reported.
void TFormAudioTimer::SetScheduleRunning(bool running) {
    if (running) {
        // Starting an active QTimer begins its interval anew, so repeated clicks on the captions
        // would keep putting off the next check.
        if (!Timer->isActive()) {
            Timer->start();
        }
    } else {
        Timer->stop();
    }
    // Before the signal, so that listeners find both timers already settled.
    SyncClock();
    if (!FLoading && FReportedRunning != running) {
        FReportedRunning = running;
        emit ScheduleRunningChanged(running);
    }
}

// Applies the switch's present state without changing it, which is why the toggled signal, the
// caption clicks and pbStopClick can all call it. The caption is taken from Timer after the change
// and so tells what really runs.
void TFormAudioTimer::cbTimerOnClick() {
    UpdateDisplay();
    SetScheduleRunning(cbTimerOn->isChecked());
    cbTimerOn->setText(Timer->isActive() ? "The timer is on" : "The timer is off");
}

void TFormAudioTimer::SyncClock() {
    // The clock ticks only while someone can see it, and an armed
    // schedule's own tick shows the time.
    const bool run = isVisible() && !Timer->isActive();
    if (!run) {
        CurrentTime->stop();
    } else if (!CurrentTime->isActive()) {
        CurrentTime->start();
    }
}

// The display is refreshed at once, as the first clock tick comes only a second later and the
// labels may be old from the time the dialog was hidden.
void TFormAudioTimer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdateDisplay();
    SyncClock();
}

void TFormAudioTimer::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    SyncClock();
}

void TFormAudioTimer::CurrentTimeTimer() {
    UpdateDisplay();
}

// Each tick performs one of the two commands at most. Both comparisons are strict: with a start at
// 01:15:35.000, a tick at exactly that moment waits, and one at 01:15:35.400 records. If both
// moments have passed when the schedule is armed, Record runs on one tick and Stop on a later one.
void TFormAudioTimer::TimerTimer() {
    try {
        const qint64 start = CalendarMs(StartMoment());
        const qint64 stop = CalendarMs(StopMoment());
        if (isVisible()) {
            UpdateDisplay();
        }
        const qint64 now = CalendarMs(FPlatform.Now());
        if (!cbTimerOn->isChecked()) {
            return;
        }
        // Record pressed by hand in this dialog sets the flag too, so a schedule armed afterwards
        // does not record again and only waits for its stop moment.
        if (!TimerStarted) {
            if (start < now) {
                pbRecordClick();
            }
        } else if (now > stop) {
            pbStopClick();
        }
    } catch (const std::exception&) {
        // The next tick tries again.
    }
}

void TFormAudioTimer::pbRecordClick() {
    // Set even when Record failed, so that the stop moment still ends
    // whatever the main window does.
    struct MarkStarted {
        bool& flag;
        // A destructor runs on a normal return and while an exception unwinds, so the flag is set
        // either way without catching the exception here.
        ~MarkStarted() { flag = true; }
    } mark{TimerStarted};
    FRecord();
}

// Ends the recording and disarms the schedule, by hand or from a tick. Stop comes first: if it
// throws, the switch and TimerStarted stay as they were, and the next tick past the stop moment
// tries again.
void TFormAudioTimer::pbStopClick() {
    FStop();
    cbTimerOn->setChecked(false);
    // The line above raises toggled only if the switch was on; this call brings the timers and
    // caption up to date when it was off already.
    cbTimerOnClick();
    // Without this a schedule armed later would skip Record and go straight to waiting for its
    // stop moment.
    TimerStarted = false;
    SetScheduleRunning(false);
}

void TFormAudioTimer::KVButton1Click() {
    // The "::/" separates the help file from the page inside it, as HTML Help addresses do.
    TKVHHCtrl::ShowTopic(window(), TKVHHCtrl::ApplicationHelpFile() + "::/Menus/timer.htm");
}

void TFormAudioTimer::pbDirectoryClick() {
    if (FOptions) {
        FOptions();
    }
}

// ---- Settings -------------------------------------------------------------

void TFormAudioTimer::LoadTimer(const QString& keyPath) {
    // Setting the switch below already starts Timer through its toggled signal; the flag only
    // keeps ScheduleRunningChanged from going out while the old moments are still in the pickers.
    FLoading = true;
    try {
        auto readBool = [&keyPath](const QString& name, bool current) {
            return RegReadValue(HKEY_CURRENT_USER, keyPath, name, RegValue(current)).toBool();
        };
        // The current moment serves as the default, converted to days and back. A stored value out
        // of range makes FromDays throw, which ends the load.
        auto readDays = [&keyPath](const QString& name, const QDateTime& current) {
            return FromDays(
                RegReadValue(HKEY_CURRENT_USER, keyPath, name, RegValue::dateTime(ToDays(current)))
                    .toDouble());
        };
        rbEUDateFormat->setChecked(readBool("rbEUDateFormat.Checked", rbEUDateFormat->isChecked()));
        // Read second, so if both options are stored as checked, this one clears the first.
        rbUSDateFormat->setChecked(readBool("rbUSDateFormat.Checked", rbUSDateFormat->isChecked()));
        cbTimerOn->setChecked(readBool("cbTimerOn.Checked", cbTimerOn->isChecked()));
        // Only the date part of this value is used, and only the time part of the next one, since
        // each picker is stored on its own.
        const QDateTime startDate = readDays("StartDate", StartMoment());
        dtpStartDate->setDate(startDate.date());
        const QDateTime startTime = readDays("StartTime", StartMoment());
        dtpStartTime->setTime(startTime.time());
        const QDateTime stopDate = readDays("StopDate", StopMoment());
        dtpStopDate->setDate(stopDate.date());
        const QDateTime stopTime = readDays("StopTime", StopMoment());
        dtpStopTime->setTime(stopTime.time());
    } catch (const std::exception& e) {
        FLoading = false;
        // Values read before the failure stay in their controls, and a schedule armed by then is
        // still announced below.
        FPlatform.MessageBox(this, kavoth::MsgKind::Error,
                             QString("Unable to load the timer options: %1").arg(e.what()),
                             kavoth::mbOK);
    }
    FLoading = false;
    // Announced once the whole schedule is read, so that whoever checks an
    // armed schedule sees its real moments.
    SetScheduleRunning(Timer->isActive());
    UpdateDisplay();
}

void TFormAudioTimer::SaveTimer() {
    SaveTimer(kTimerKey);
}

void TFormAudioTimer::SaveTimer(const QString& keyPath) {
    try {
        // TimerStarted is not stored, so a newly created dialog that loads an armed schedule
        // begins by waiting for its start moment. Values written before a failure remain in the
        // registry.
        RegWriteValue(HKEY_CURRENT_USER, keyPath, "rbEUDateFormat.Checked",
                      RegValue(rbEUDateFormat->isChecked()));
        RegWriteValue(HKEY_CURRENT_USER, keyPath, "rbUSDateFormat.Checked",
                      RegValue(rbUSDateFormat->isChecked()));
        RegWriteValue(HKEY_CURRENT_USER, keyPath, "cbTimerOn.Checked",
                      RegValue(cbTimerOn->isChecked()));
        // Each picker keeps its own part of the moment; the other part is
        // written as it stands so a reader gets whole date-time values.
        RegWriteValue(
            HKEY_CURRENT_USER, keyPath, "StartDate",
            RegValue::dateTime(ToDays(QDateTime(dtpStartDate->date(), QTime(0, 0), Qt::UTC))));
        // Day zero as the date leaves just the fraction: 06:00 is stored as 0.25, while the date
        // value above is a whole number.
        RegWriteValue(
            HKEY_CURRENT_USER, keyPath, "StartTime",
            RegValue::dateTime(ToDays(QDateTime(kDayZero, dtpStartTime->time(), Qt::UTC))));
        RegWriteValue(
            HKEY_CURRENT_USER, keyPath, "StopDate",
            RegValue::dateTime(ToDays(QDateTime(dtpStopDate->date(), QTime(0, 0), Qt::UTC))));
        RegWriteValue(
            HKEY_CURRENT_USER, keyPath, "StopTime",
            RegValue::dateTime(ToDays(QDateTime(kDayZero, dtpStopTime->time(), Qt::UTC))));
    } catch (const std::exception&) {
        FPlatform.MessageBox(this, kavoth::MsgKind::Error, "Unable to save the timer options!",
                             kavoth::mbOK);
    }
}
