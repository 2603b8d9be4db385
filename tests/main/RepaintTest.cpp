// What the window repaints while it records: each counter tick repaints the
// read-outs and the track's row, not the panels behind them, and asks for no
// new layout.

#include "MainWindowFixture.h"
#include "TestSignal.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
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
    ASSERT_TRUE(window->WaveRecorder->isRecording());
    // One recorder buffer (8096 bytes) of a steady signal.
    const std::vector<std::uint8_t> tone = kavoth::audio::test::TestSignal::bytes(8096 / 4);
    ASSERT_TRUE(sound.feed(tone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Timer->isActive(); }, 5000));
    // The look of a running recording is in place; what follows is ticks.
    QTest::qWait(300);

    EventCounter counter;
    qApp->installEventFilter(&counter);
    int ticks = 0;
    QObject::connect(window->Timer, &QTimer::timeout, window.get(), [&] { ++ticks; });
    while (ticks < 20) {
        ASSERT_TRUE(sound.feed(tone));
        QTest::qWait(46);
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

// Until a track starts the counters have nothing to count: their timer does
// not tick.
TEST_F(RepaintTest, TheCounterTimerDoesNotTickBeforeATrackStarts) {
    window->show();
    int ticks = 0;
    QObject::connect(window->Timer, &QTimer::timeout, window.get(), [&] { ++ticks; });
    QTest::qWait(500);
    EXPECT_EQ(ticks, 0);
}
