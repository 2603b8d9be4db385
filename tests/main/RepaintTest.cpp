// What the window repaints while it records: each counter tick repaints the
// read-outs and the track's row, not the panels behind them, and asks for no
// new layout.

#include "MainWindowFixture.h"
#include "TestSignal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace {

// Counts the paint and layout requests each named widget receives.
class EventCounter : public QObject {
public:
    int paints(const QString& name) const { return paints_.value(name); }
    int layoutRequests(const QString& name) const { return layouts_.value(name); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints_[object->objectName()];
        } else if (event->type() == QEvent::LayoutRequest) {
            ++layouts_[object->objectName()];
        }
        return false;
    }

private:
    QHash<QString, int> paints_;
    QHash<QString, int> layouts_;
};

} // namespace

class RepaintTest : public MainWindowTest {};

TEST_F(RepaintTest, ACounterTickRepaintsTheReadOutsAlone) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    // One recorder buffer (8096 bytes) of a steady signal.
    const std::vector<std::uint8_t> tone = kavoth::audio::test::TestSignal::bytes(8096 / 4);
    ASSERT_TRUE(sound.feed(tone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->CounterTimer()->isActive(); }, 5000));
    // The look of a running recording is in place; what follows is ticks.
    QTest::qWait(300);

    EventCounter counter;
    qApp->installEventFilter(&counter);
    // A tick is a change of the shown time.
    const QLabel* time = Control<QLabel>(window, "lblTime");
    int ticks = 0;
    QString shown = time->text();
    while (ticks < 20) {
        ASSERT_TRUE(sound.feed(tone));
        QTest::qWait(46);
        if (time->text() != shown) {
            shown = time->text();
            ++ticks;
        }
    }
    qApp->removeEventFilter(&counter);

    EXPECT_GE(counter.paints("lblTime"), ticks / 2);
    EXPECT_GE(counter.paints("lblSize"), ticks / 2);
    EXPECT_GE(counter.paints("qt_scrollarea_viewport"), ticks / 2);
    // The recording LED blinks about once a second and uncovers the panel
    // beneath it; nothing else of the panels is repainted.
    for (const char* panel :
         {"FormAudioRecorderMain", "Panel1", "PanelButtons", "PanelGrid", "Grid"}) {
        EXPECT_LE(counter.paints(panel), ticks / 4) << panel;
        EXPECT_LE(counter.layoutRequests(panel), ticks / 4) << panel;
    }
}

// The shown time follows the recorded sound, about ten steps for each second
// of it, however fast the buffers come: the data event runs the counters'
// tick, and the timer does not wake the window while buffers keep coming.
TEST_F(RepaintTest, TheCountersStepWithTheRecordedSound) {
    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    int taken = 0;
    QObject::connect(&window->Controller().Recorder(), &kavoth::audio::TrackRecorder::bufferFilled,
                     window.get(), [&] { ++taken; });
    int timerTicks = 0;
    QObject::connect(window->CounterTimer(), &QTimer::timeout, window.get(), [&] { ++timerTicks; });
    const QLabel* time = Control<QLabel>(window, "lblTime");
    QStringList shown;
    // 20 buffers of 2024 frames at 44.1 kHz: 0.92 s of sound, handed over
    // as fast as the recorder takes them.
    const std::vector<std::uint8_t> tone = kavoth::audio::test::TestSignal::bytes(8096 / 4);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(sound.feed(tone));
        ASSERT_TRUE(QTest::qWaitFor([&] { return taken >= i; }, 5000));
        if (shown.isEmpty() || shown.back() != time->text()) {
            shown << time->text();
        }
    }
    EXPECT_GE(shown.size(), 9) << shown.join(' ').toStdString();
    // 0.92 s recorded: the last step shows at most a step less.
    ASSERT_TRUE(shown.back().startsWith("0:00:00:")) << shown.back().toStdString();
    EXPECT_GE(shown.back().right(2).toInt(), 82) << shown.join(' ').toStdString();
    // The timer may have fired in a gap of more than a tick between two
    // buffers (a slow machine), never more often than that.
    EXPECT_LE(timerTicks, clock.elapsed() / 97) << clock.elapsed() << " ms";
}

// Until a track starts the counters have nothing to count: their timer does
// not tick.
TEST_F(RepaintTest, TheCounterTimerDoesNotTickBeforeATrackStarts) {
    window->show();
    int ticks = 0;
    QObject::connect(window->CounterTimer(), &QTimer::timeout, window.get(), [&] { ++ticks; });
    QTest::qWait(500);
    EXPECT_EQ(ticks, 0);
}
