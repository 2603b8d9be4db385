// The timer dialog's schedule on a scripted clock: every tick is called by
// the test, one a second, so a whole evening runs in milliseconds.

#include "dialogs/TFormAudioTimer.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"
#include "support/ScriptedPlatform.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;

namespace {

// Builds the moment in local time, which is what QDateTime assumes when no time zone is given.
QDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Runs the dialog against a clock that the test moves itself. The record and stop callbacks count
// their calls and note the clock's moment, while the dialog's own QTimer members are only checked
// for being active.
class AudioTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("XDG_CONFIG_DIRS", (config.path() + "/machine").toUtf8());
        // Built here and not as a plain member, so the settings folders are already redirected
        // when the dialog is constructed.
        timer = Make();
    }

    // Also used to make a second dialog in the reload test. All dialogs made here share the
    // platform, the counters and the noted moments.
    std::unique_ptr<TFormAudioTimer> Make() {
        return std::make_unique<TFormAudioTimer>(
            nullptr, platform,
            [this] {
                // Counted before the throw, so a failed attempt still counts but leaves
                // firstRecord empty.
                ++records;
                if (recordFails) {
                    throw std::runtime_error("no device");
                }
                // Keeps the first moment; a repeated call would show up in the count without
                // overwriting it.
                if (!firstRecord) {
                    firstRecord = platform.now;
                }
            },
            [this] {
                ++stops;
                if (!firstStop) {
                    firstStop = platform.now;
                }
            });
    }

    // Sets the two moments without switching the timer on.
    void Schedule(const QDateTime& start, const QDateTime& stop) {
        timer->SetStartMoment(start);
        timer->SetStopMoment(stop);
    }

    // One tick a second from the clock's moment until `until`.
    void RunUntil(const QDateTime& until) {
        // The clock moves before each tick, so the first tick comes one second after the present
        // moment and the last one at `until` itself. Nothing happens if the clock is already
        // there. Ticks are delivered even when the dialog has stopped its timer, which lets tests
        // check that it ignores them.
        while (platform.now < until) {
            platform.now = platform.now.addSecs(1);
            timer->TimerTimer();
        }
    }

    QTemporaryDir config;
    ScriptedPlatform platform;
    // Declared after the platform, so the dialog is destroyed before the platform it reads the
    // clock from.
    std::unique_ptr<TFormAudioTimer> timer;
    int records = 0;
    int stops = 0;
    bool recordFails = false;
    std::optional<QDateTime> firstRecord;
    std::optional<QDateTime> firstStop;
};

TEST_F(AudioTimerTest, AnEveningScheduleRecordsFromTheTickAfterStartToTheTickAfterStop) {
    Schedule(At(2026, 12, 14, 22, 0, 0), At(2026, 12, 14, 23, 0, 0));
    platform.now = At(2026, 12, 14, 21, 59, 0);
    timer->show();
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(true);
    // The two timers take turns: Timer runs while the schedule is armed, and CurrentTime runs
    // while it is not and the dialog is shown.
    EXPECT_TRUE(timer->Timer->isActive());
    EXPECT_FALSE(timer->CurrentTime->isActive());
    EXPECT_EQ(Control<QCheckBox>(timer, "cbTimerOn")->text(), "The timer is on");

    RunUntil(At(2026, 12, 14, 22, 0, 0));
    EXPECT_EQ(records, 0) << "a tick exactly at the start moment does not start";
    // Start and stop both need a tick strictly later than their moment, hence 22:00:01 and
    // 23:00:01. After the stop the dialog clears its own check box, so the remaining ticks up to
    // 23:30 must not record again.
    RunUntil(At(2026, 12, 14, 23, 30, 0));

    EXPECT_EQ(records, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(*firstRecord, At(2026, 12, 14, 22, 0, 1));
    EXPECT_EQ(*firstStop, At(2026, 12, 14, 23, 0, 1));
    EXPECT_FALSE(Control<QCheckBox>(timer, "cbTimerOn")->isChecked());
    EXPECT_EQ(Control<QCheckBox>(timer, "cbTimerOn")->text(), "The timer is off");
    EXPECT_FALSE(timer->Timer->isActive());
    EXPECT_TRUE(timer->CurrentTime->isActive());
    EXPECT_FALSE(timer->TimerStarted);
}

TEST_F(AudioTimerTest, TheClockTicksOnlyWhileTheDialogIsShown) {
    platform.now = At(2026, 1, 2, 3, 4, 5);
    EXPECT_FALSE(timer->CurrentTime->isActive());
    timer->show();
    EXPECT_TRUE(timer->CurrentTime->isActive());
    EXPECT_EQ(Control<QLabel>(timer, "lblCurrentDateTime")->text(), "2026-01-02 03:04:05");
    timer->hide();
    EXPECT_FALSE(timer->CurrentTime->isActive());

    // The armed schedule keeps its tick while hidden, and shows the time
    // again when the dialog opens.
    Schedule(At(2026, 1, 2, 22, 0, 0), At(2026, 1, 2, 23, 0, 0));
    // Armed while the dialog is hidden. The start at 22:00 is far off, so the tick below has
    // nothing to record.
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(true);
    platform.now = At(2026, 1, 2, 3, 4, 9);
    timer->TimerTimer();
    EXPECT_TRUE(timer->Timer->isActive());
    timer->show();
    EXPECT_FALSE(timer->CurrentTime->isActive());
    EXPECT_EQ(Control<QLabel>(timer, "lblCurrentDateTime")->text(), "2026-01-02 03:04:09");
    // Switching off while the dialog is visible hands the clock display back to CurrentTime.
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(false);
    EXPECT_TRUE(timer->CurrentTime->isActive());
}

// One schedule with the ticks at which it must act. The two expected moments are those of the
// ticks, which come at least a second after the scheduled ones.
struct ScheduleCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    QDateTime start;
    QDateTime stop;
    // The clock when the box is checked; the first tick follows one second later.
    QDateTime switchedOn;
    QDateTime expectRecord;
    QDateTime expectStop;
};

class ScheduleCases : public AudioTimerTest, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(ScheduleCases, RecordAndStopRunOnceAtTheExpectedTicks) {
    const ScheduleCase& c = GetParam();
    Schedule(c.start, c.stop);
    platform.now = c.switchedOn;
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(true);
    // Goes on for 120 more ticks after the expected stop, so a second recording or a second stop
    // would show in the counts.
    RunUntil(c.expectStop.addSecs(120));
    ASSERT_EQ(records, 1);
    ASSERT_EQ(stops, 1);
    EXPECT_EQ(*firstRecord, c.expectRecord);
    EXPECT_EQ(*firstStop, c.expectStop);
    EXPECT_FALSE(Control<QCheckBox>(timer, "cbTimerOn")->isChecked());
}

// A tick either starts or stops, not both. In BothPast the box is checked at 20:00:00, the tick at
// 20:00:01 records and the one at 20:00:02 stops. In StopBeforeStart the stop at 21:00 is long
// past at 21:59:50, but it has no effect until the recording has begun at 22:00:01.
INSTANTIATE_TEST_SUITE_P(Timer, ScheduleCases,
                         ::testing::Values(
                             // Both moments past: a track of about one second.
                             ScheduleCase{"BothPast", At(2026, 12, 14, 8, 0, 0),
                                          At(2026, 12, 14, 9, 0, 0), At(2026, 12, 14, 20, 0, 0),
                                          At(2026, 12, 14, 20, 0, 1), At(2026, 12, 14, 20, 0, 2)},
                             ScheduleCase{"StopBeforeStart", At(2026, 12, 14, 22, 0, 0),
                                          At(2026, 12, 14, 21, 0, 0), At(2026, 12, 14, 21, 59, 50),
                                          At(2026, 12, 14, 22, 0, 1), At(2026, 12, 14, 22, 0, 2)},
                             // Across midnight: the date picker counts.
                             ScheduleCase{"OverMidnight", At(2026, 12, 14, 23, 59, 58),
                                          At(2026, 12, 15, 0, 0, 3), At(2026, 12, 14, 23, 59, 50),
                                          At(2026, 12, 14, 23, 59, 59), At(2026, 12, 15, 0, 0, 4)},
                             // Days past 4 June 2079 are ordinary days.
                             ScheduleCase{"After2079", At(2080, 1, 1, 0, 0, 10),
                                          At(2080, 1, 1, 0, 1, 0), At(2079, 12, 31, 23, 59, 0),
                                          At(2080, 1, 1, 0, 0, 11), At(2080, 1, 1, 0, 1, 1)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTimerTest, ASwitchedOffTimerNeverActsAndTheSwitchStaysOffWithoutTicks) {
    Schedule(At(2026, 12, 14, 8, 0, 0), At(2026, 12, 14, 9, 0, 0));
    // Called by hand with the box unchecked: the tick itself must check the switch and not rely on
    // the timer being stopped.
    timer->TimerTimer();
    EXPECT_EQ(records, 0);
    EXPECT_FALSE(timer->Timer->isActive());
}

TEST_F(AudioTimerTest, AFailingRecordStillEndsWithStopAfterTheStopMoment) {
    recordFails = true;
    Schedule(At(2026, 12, 14, 20, 0, 5), At(2026, 12, 14, 20, 0, 10));
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(true);
    // The first tick after the start moment comes at 20:00:06 and its record attempt throws. The
    // exception must not leave TimerTimer, since nothing here catches it, and TimerStarted must be
    // set all the same. That flag prevents another attempt at the next tick and lets the stop
    // follow.
    RunUntil(At(2026, 12, 14, 20, 0, 6));
    EXPECT_EQ(records, 1);
    EXPECT_TRUE(timer->TimerStarted);
    RunUntil(At(2026, 12, 14, 20, 0, 20));
    EXPECT_EQ(records, 1) << "Record runs once even when it failed";
    EXPECT_EQ(stops, 1);
}

TEST_F(AudioTimerTest, UncheckingWhileRecordingKeepsTheRecordingAndRecheckingStopsOnTime) {
    Schedule(At(2026, 12, 14, 20, 0, 5), At(2026, 12, 14, 20, 1, 0));
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(true);
    RunUntil(At(2026, 12, 14, 20, 0, 10));
    ASSERT_TRUE(timer->TimerStarted);
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(false);
    EXPECT_FALSE(timer->Timer->isActive());
    EXPECT_TRUE(timer->TimerStarted);
    // These ticks pass the stop moment of 20:01:00 while the box is clear, so they must be
    // ignored.
    RunUntil(At(2026, 12, 14, 20, 2, 0));
    EXPECT_EQ(stops, 0) << "no checks while switched off";
    // TimerStarted is still set from before. The next tick therefore looks at the stop moment,
    // which is already past, and stops at once without recording again.
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(true);
    timer->TimerTimer();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(records, 1);
}

TEST_F(AudioTimerTest, TheDialogsRecordButtonWhileOffStartsButNoTickStops) {
    timer->pbRecordClick();
    EXPECT_EQ(records, 1);
    EXPECT_TRUE(timer->TimerStarted);
    // Both moments are set in the past, so a tick that ignored the switch would stop the recording
    // here.
    Schedule(At(2026, 12, 14, 8, 0, 0), At(2026, 12, 14, 9, 0, 0));
    timer->TimerTimer();
    EXPECT_EQ(stops, 0);
    timer->pbStopClick();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(timer->TimerStarted);
}

TEST_F(AudioTimerTest, ScheduleRunningIsAnnouncedWhenArmedAndWhenSwitchedOff) {
    // The spy is connected before the box is checked. Signals reach it directly, so no event loop
    // is needed.
    QSignalSpy spy(timer.get(), &TFormAudioTimer::ScheduleRunningChanged);
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(true);
    timer->cbTimerOnClick(); // a caption click re-applies without a new announcement
    // Stopping by the button also disarms the schedule, which gives the second announcement, this
    // time with false.
    timer->pbStopClick();
    // Ends the test on a wrong count, because the lines below index the first two announcements.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
}

TEST_F(AudioTimerTest, DisplayFormats) {
    Schedule(At(2005, 3, 2, 7, 5, 9), At(2031, 11, 30, 23, 59, 58));
    platform.now = At(2026, 1, 2, 3, 4, 5);
    timer->UpdateDisplay();
    EXPECT_EQ(Control<QLabel>(timer, "lblStartTime")->text(), "2005-03-02 07:05:09");
    EXPECT_EQ(Control<QLabel>(timer, "lblStopTime")->text(), "2031-11-30 23:59:58");
    EXPECT_EQ(Control<QLabel>(timer, "lblCurrentDateTime")->text(), "2026-01-02 03:04:05");

    // The two radio buttons exclude each other, so checking one clears the other. The labels are
    // compared after the next clock tick has redrawn them.
    Control<QRadioButton>(timer, "rbUSDateFormat")->setChecked(true);
    EXPECT_FALSE(Control<QRadioButton>(timer, "rbEUDateFormat")->isChecked());
    timer->CurrentTimeTimer();
    // In US format the scheduled moments show their seconds as 00, so 07:05:09 reads 07:05:00,
    // while the current time keeps its real seconds.
    EXPECT_EQ(Control<QLabel>(timer, "lblStartTime")->text(), "03/02/2005 07:05:00");
    EXPECT_EQ(Control<QLabel>(timer, "lblStopTime")->text(), "11/30/2031 23:59:00");
    EXPECT_EQ(Control<QLabel>(timer, "lblCurrentDateTime")->text(), "01/02/2026 03:04:05");
}

TEST_F(AudioTimerTest, FormatLabelsToggleTheirOptionAndCanLeaveNeitherChecked) {
    Schedule(At(2005, 3, 2, 7, 5, 9), At(2005, 3, 2, 8, 0, 0));
    // EU is checked at the start, so a click on its label clears it and does not check US in its
    // place. With neither checked, the labels use the US format.
    timer->lblEUDateFormatClick();
    EXPECT_FALSE(Control<QRadioButton>(timer, "rbEUDateFormat")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(timer, "rbUSDateFormat")->isChecked());
    timer->CurrentTimeTimer();
    EXPECT_EQ(Control<QLabel>(timer, "lblStartTime")->text(), "03/02/2005 07:05:00");

    timer->lblEUDateFormatClick();
    // The previous click checked EU again; checking US through its label now clears EU.
    timer->lblUSDateFormatClick();
    EXPECT_FALSE(Control<QRadioButton>(timer, "rbEUDateFormat")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(timer, "rbUSDateFormat")->isChecked());
}

TEST_F(AudioTimerTest, SavedScheduleLoadsBackAndAnArmedSwitchArmsAgain) {
    Schedule(At(2081, 7, 4, 22, 30, 15), At(2081, 7, 5, 1, 0, 45));
    Control<QRadioButton>(timer, "rbUSDateFormat")->setChecked(true);
    Control<QCheckBox>(timer, "cbTimerOn")->setChecked(true);
    timer->SaveTimer();

    // A second dialog reading the same settings, so its values come from what SaveTimer wrote. The
    // spy is attached before LoadTimer because the announcement is made during loading.
    auto reloaded = Make();
    QSignalSpy spy(reloaded.get(), &TFormAudioTimer::ScheduleRunningChanged);
    reloaded->LoadTimer(TFormAudioTimer::kTimerKey);
    // Compared with the first dialog's moments, so seconds such as 22:30:15 must come through
    // storing and loading unchanged.
    EXPECT_EQ(reloaded->StartMoment(), timer->StartMoment());
    EXPECT_EQ(reloaded->StopMoment(), timer->StopMoment());
    EXPECT_FALSE(Control<QRadioButton>(reloaded, "rbEUDateFormat")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(reloaded, "rbUSDateFormat")->isChecked());
    EXPECT_TRUE(reloaded->Timer->isActive());
    // The reloaded dialog has not been shown and its schedule is armed, so its clock display has
    // no reason to run.
    EXPECT_FALSE(reloaded->CurrentTime->isActive());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
}

TEST_F(AudioTimerTest, NothingStoredKeepsTheBuiltInScheduleAndBothFormatsOffShowUS) {
    timer->LoadTimer(TFormAudioTimer::kTimerKey);
    // Given in UTC, unlike the moments from At(). QDateTime compares instants, so the same digits
    // in local time would be unequal wherever local time differs from UTC.
    EXPECT_EQ(timer->StartMoment(), QDateTime(QDate(2003, 6, 10), QTime(1, 15, 35), Qt::UTC));
    EXPECT_EQ(timer->StopMoment(), timer->StartMoment());
    EXPECT_TRUE(Control<QRadioButton>(timer, "rbEUDateFormat")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(timer, "cbTimerOn")->isChecked());

    RegWriteValue(HKEY_CURRENT_USER, TFormAudioTimer::kTimerKey, "rbEUDateFormat.Checked",
                  RegValue(false));
    RegWriteValue(HKEY_CURRENT_USER, TFormAudioTimer::kTimerKey, "rbUSDateFormat.Checked",
                  RegValue(false));
    // Loading both options as false is accepted as it stands. The label falls back to the US
    // format, and the 35 seconds of the built-in start show as 00.
    timer->LoadTimer(TFormAudioTimer::kTimerKey);
    EXPECT_FALSE(Control<QRadioButton>(timer, "rbEUDateFormat")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(timer, "rbUSDateFormat")->isChecked());
    EXPECT_EQ(Control<QLabel>(timer, "lblStartTime")->text(), "06/10/2003 01:15:00");
}

TEST_F(AudioTimerTest, AnUnreadableStoredMomentStopsLoadingWithAMessageKeepingWhatWasRead) {
    const QString key = TFormAudioTimer::kTimerKey;
    RegWriteValue(HKEY_CURRENT_USER, key, "cbTimerOn.Checked", RegValue(true));
    RegWriteValue(HKEY_CURRENT_USER, key, "StartDate",
                  RegValue::dateTime(TFormAudioTimer::ToDays(At(2027, 5, 6, 0, 0, 0))));
    // A count of days far beyond what QDateTime can represent, so the start time cannot be
    // converted.
    RegWriteValue(HKEY_CURRENT_USER, key, "StartTime", RegValue::dateTime(1e300));
    RegWriteValue(HKEY_CURRENT_USER, key, "StopDate",
                  RegValue::dateTime(TFormAudioTimer::ToDays(At(2027, 5, 7, 0, 0, 0))));
    // The switch and the start date are read before the bad value and stay applied, so the
    // schedule is armed. The start time keeps its built-in 01:15:35. The stop date, although
    // stored correctly, is not reached. The failure is shown as one message and not thrown to the
    // caller.
    timer->LoadTimer(key);
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.kinds.front(), kavoth::MsgKind::Error);
    EXPECT_TRUE(Control<QCheckBox>(timer, "cbTimerOn")->isChecked());
    EXPECT_TRUE(timer->Timer->isActive());
    EXPECT_EQ(Control<QDateEdit>(timer, "dtpStartDate")->date(), QDate(2027, 5, 6));
    EXPECT_EQ(Control<QTimeEdit>(timer, "dtpStartTime")->time(), QTime(1, 15, 35));
    EXPECT_EQ(Control<QDateEdit>(timer, "dtpStopDate")->date(), QDate(2003, 6, 10))
        << "reading stopped before it";
}

TEST_F(AudioTimerTest, DaysConvertBothWaysAroundTheRegistryEpoch) {
    EXPECT_DOUBLE_EQ(TFormAudioTimer::ToDays(At(1899, 12, 30, 0, 0, 0)), 0.0);
    // Whole days count from 30 December 1899 and the fraction is the time of day: 1 January 1900
    // is two days later, and 18:00 adds 18/24, or 0.75.
    EXPECT_DOUBLE_EQ(TFormAudioTimer::ToDays(At(1900, 1, 1, 18, 0, 0)), 2.75);
    // Day 65536 is one more than 16 bits can hold, so a day count cut to 16 bits would fall back
    // to 1899. The half day is noon.
    EXPECT_EQ(TFormAudioTimer::FromDays(65536.5).date(), QDate(2079, 6, 5));
    EXPECT_EQ(TFormAudioTimer::FromDays(65536.5).time(), QTime(12, 0, 0));
    // A value that is not a number is refused with an exception and not turned into an invalid
    // date.
    EXPECT_THROW(TFormAudioTimer::FromDays(std::nan("")), std::range_error);
}

// Uses no fixture, because the constructor must throw before there is a dialog to work with. An
// empty function stands for the missing record action, and FAIL reports the case where
// construction succeeds.
TEST(AudioTimerCreation, WithoutRecordOrStopItRefusesToExist) {
    ScriptedPlatform platform;
    try {
        TFormAudioTimer timer(nullptr, platform, {}, [] {});
        FAIL() << "created without Record";
    } catch (const std::runtime_error& e) {
        // The leading space is part of the message, and the comparison is exact.
        EXPECT_STREQ(e.what(), " Can not assign a recorder to the timer.");
    }
}

} // namespace
