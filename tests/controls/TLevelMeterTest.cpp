#include "controls/TLevelMeter.h"

#include "audio/Connector.h"
#include "audio/LevelTap.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using kavoth::audio::Connector;
using kavoth::audio::LevelTap;

namespace {

class TLevelMeterTest : public ::testing::Test {
protected:
    TLevelMeterTest() {
        left.SetConnector(&connector);
        right.SetConnector(&connector);
        right.SetChannel(TLevelMeter::Channel::Right);
    }

    LevelTap tap;
    Connector connector;
    TLevelMeter left;
    TLevelMeter right;
};

TEST_F(TLevelMeterTest, ShowsEachChannelOfTheConnectorsInput) {
    EXPECT_EQ(left.Level(), 0);
    tap.publish(20000, 5000);
    left.Poll(); // no input yet: nothing shows, nothing is taken
    EXPECT_EQ(left.Level(), 0);

    connector.setInput(&tap);
    left.Poll();
    right.Poll();
    EXPECT_EQ(left.Level(), 20000);
    EXPECT_EQ(right.Level(), 5000);

    // Another input: the meters follow it.
    LevelTap other;
    connector.setInput(&other);
    other.publish(30000, 31000);
    left.Poll();
    right.Poll();
    EXPECT_EQ(left.Level(), 30000);
    EXPECT_EQ(right.Level(), 31000);

    // No input: empty at once, without falling.
    connector.setInput(nullptr);
    left.Poll();
    EXPECT_EQ(left.Level(), 0);
    left.SetConnector(nullptr);
    left.Poll();
    EXPECT_EQ(left.Level(), 0);
}

TEST_F(TLevelMeterTest, RisesAtOnceAndFallsGently) {
    connector.setInput(&tap);
    left.SetDecay(1000);
    tap.publish(10000, 0);
    left.Poll();
    EXPECT_EQ(left.Level(), 10000);

    tap.publish(0, 0); // a silent buffer
    left.Poll();
    EXPECT_EQ(left.Level(), 9000);
    tap.publish(7500, 0); // below the falling bar: it keeps falling
    left.Poll();
    EXPECT_EQ(left.Level(), 8000);
    tap.publish(12000, 0);
    left.Poll();
    EXPECT_EQ(left.Level(), 12000);

    for (int i = 0; i < 20; ++i) {
        tap.publish(0, 0);
        left.Poll();
    }
    EXPECT_EQ(left.Level(), 0);
}

// A source that hands over a buffer every 46 ms, looked at every 33 ms: a
// look that finds no buffer keeps the bar, so a steady sound shows steady.
// A source that stops lets the bar fall after a few empty looks.
TEST_F(TLevelMeterTest, HoldsTheBarBetweenBuffersAndFallsWhenTheyStop) {
    connector.setInput(&tap);
    left.SetDecay(1000);
    for (int look = 0; look < 11; ++look) {
        if (look % 3 != 2) {
            tap.publish(10000, 0);
        }
        left.Poll();
        EXPECT_EQ(left.Level(), 10000) << "look " << look;
    }
    for (int look = 1; look < TLevelMeter::HoldPolls; ++look) {
        left.Poll();
        EXPECT_EQ(left.Level(), 10000);
    }
    left.Poll();
    EXPECT_EQ(left.Level(), 9000);
    left.Poll();
    EXPECT_EQ(left.Level(), 8000);
}

// The timer looks only while the meter is shown: hidden, the peak waits in
// the tap for the first look after it is shown again.
TEST_F(TLevelMeterTest, ItsTimerReadsTheConnectorWhileShown) {
    EXPECT_EQ(TLevelMeter::RefreshIntervalMs, 33);
    connector.setInput(&tap);
    tap.publish(16000, 0);
    QTest::qWait(5 * TLevelMeter::RefreshIntervalMs);
    EXPECT_EQ(left.Level(), 0);

    left.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return left.Level() > 0; }, 2000));
    EXPECT_LE(left.Level(), 16000);

    left.hide();
    tap.publish(30000, 0);
    QTest::qWait(5 * TLevelMeter::RefreshIntervalMs);
    EXPECT_LE(left.Level(), 16000);
}

// Shown, the meter looks when its connector announces new peaks, and its
// timer keeps back while they come; with nothing that can move the bar, the
// timer rests until news comes.
TEST_F(TLevelMeterTest, LooksAtNewsAndRestsWhenNothingCanChange) {
    left.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&left));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !left.Looking(); }, 2000))
        << "no input and an empty bar: nothing to look for";

    connector.setInput(&tap); // a new input is news
    EXPECT_TRUE(left.Looking());
    tap.publish(12000, 0);
    connector.announce(&tap);
    EXPECT_EQ(left.Level(), 12000) << "looked at once";

    // Another tap's news is not this input's.
    LevelTap other;
    tap.publish(20000, 0);
    connector.announce(&other);
    EXPECT_EQ(left.Level(), 12000);
    connector.announce(&tap);
    EXPECT_EQ(left.Level(), 20000);

    // Hidden, news is not looked at.
    left.hide();
    tap.publish(30000, 0);
    connector.announce(&tap);
    EXPECT_EQ(left.Level(), 20000);
    EXPECT_FALSE(left.Looking());

    // The source stops: the bar falls to nothing, then the timer rests.
    left.show();
    left.SetDecay(TLevelMeter::FullScale / 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return left.Level() == 0 && !left.Looking(); }, 5000))
        << "level " << left.Level();
}

// News that comes steadily, as the recorder reads its input about every
// 90 ms, keeps the meter's own timer from waking the window between news;
// when it stops, the timer looks again and the bar falls.
TEST_F(TLevelMeterTest, ItsTimerSleepsBetweenSteadyNews) {
    left.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&left));
    connector.setInput(&tap);
    auto* timer = left.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    int looks = 0;
    QObject::connect(timer, &QTimer::timeout, &left, [&] { ++looks; });
    for (int news = 0; news < 12; ++news) {
        tap.publish(15000, 0);
        connector.announce(&tap);
        QTest::qWait(93);
    }
    EXPECT_LE(looks, 2) << "the timer looked between the news";
    EXPECT_EQ(left.Level(), 15000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return left.Level() < 15000; }, 2000))
        << "the bar did not fall once the news stopped";
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

TEST_F(TLevelMeterTest, RepaintsOnlyWhenTheBarMovesByAPixel) {
    // 100 pixels: one pixel is FullScale / 100, about 327.
    left.resize(100, 8);
    left.SetDecay(0);
    left.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&left));
    connector.setInput(&tap);
    tap.publish(16100, 0);
    left.Poll();
    QCoreApplication::sendPostedEvents();

    PaintCounter counter;
    left.installEventFilter(&counter);
    tap.publish(16300, 0); // the same 49 pixels
    left.Poll();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(left.Level(), 16300);
    EXPECT_EQ(counter.paints, 0);

    tap.publish(20000, 0); // 61 pixels
    left.Poll();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(left.grab().toImage().pixelColor(60, 4), QColor(0, 255, 0));
}

TEST_F(TLevelMeterTest, DrawsTheBarInItsColoursToTheLevel) {
    left.resize(100, 8);
    EXPECT_EQ(left.BarColor(), QColor(0, 255, 0));
    EXPECT_EQ(left.BackgroundColor(), QColor(Qt::black));
    connector.setInput(&tap);
    tap.publish(LevelTap::kFullScale / 2, 0);
    left.Poll();

    QImage image = left.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 4), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(49, 4), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(51, 4), QColor(Qt::black));

    left.SetBarColor(Qt::red);
    left.SetBackgroundColor(Qt::blue);
    image = left.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 4), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(90, 4), QColor(Qt::blue));
}

} // namespace
