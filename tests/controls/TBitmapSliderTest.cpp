/*
 * Checks a slider of whole numbers: how its bounds and position hold each other, how values map to
 * fractions of the travel in linear and logarithmic mode, and how keys, mouse and wheel move it.
 * The first tests work on a bare slider set up by Arrange. The input tests share a fixture that
 * shows the slider with one pixel per value, so pixel distances can be read as value distances.
 * Signal spies are made after Arrange, because arranging can itself move the position and fire
 * Change.
 */
#include "controls/TBitmapSlider.h"
#include "controls/AudioGraphics.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Used both as a starting state and as an expected one. As a start it needs min <= position <=
// max, or Arrange cannot reproduce it.
struct Range {
    int min;
    int max;
    int position;
};

void ExpectRange(const TBitmapSlider& s, Range r) {
    EXPECT_EQ(s.MinValue(), r.min);
    EXPECT_EQ(s.MaxValue(), r.max);
    EXPECT_EQ(s.Position(), r.position);
}

// Bounds first wide open so that the position can be placed anywhere.
void Arrange(TBitmapSlider& s, Range r, bool logarithmic) {
    // The mode comes first, so that the final bounds are set under its rule that a logarithmic
    // range spans at least one value.
    s.SetLogarithmic(logarithmic);
    // Widening matters when a slider is arranged a second time: going from 1..3 to 20..200 at 199,
    // the position would otherwise be cut to 3. Starting positions must lie within -1000..1000.
    s.SetMinValue(-1000);
    s.SetMaxValue(1000);
    s.SetPosition(r.position);
    s.SetMinValue(r.min);
    s.SetMaxValue(r.max);
}

// Whether Change fires is decided after clamping: 500 becomes 400 and fires, while 401 also
// becomes 400 and does not.
TEST(TBitmapSlider, PositionIsClampedAndChangeFiresOnlyOnAChange) {
    TBitmapSlider s;
    Arrange(s, {25, 400, 100}, false);
    QSignalSpy changes(&s, &TBitmapSlider::Change);

    s.SetPosition(100);
    EXPECT_EQ(changes.count(), 0);
    s.SetPosition(500);
    EXPECT_EQ(s.Position(), 400);
    EXPECT_EQ(changes.count(), 1);
    s.SetPosition(401); // still 400
    EXPECT_EQ(changes.count(), 1);
    s.SetPosition(-7);
    EXPECT_EQ(s.Position(), 25);
    EXPECT_EQ(changes.count(), 2);
}

TEST(TBitmapSlider, BoundsKeepTheRangeAndPullThePosition) {
    struct Case {
        const char* name;
        Range start;
        bool logarithmic;
        std::function<void(TBitmapSlider&)> act;
        Range end;
        // Counts the signals sent while act runs, without those from the setup.
        int changes;
    };
    // A lower bound that passes the upper one pushes it up; an upper bound set below the lower one
    // stops at it. In logarithmic mode it stops one higher: 10 against a lower bound of 20 gives
    // 21.
    const std::vector<Case> cases = {
        {"lower bound below the position",
         {1, 180, 132},
         false,
         [](TBitmapSlider& s) { s.SetMinValue(10); },
         {10, 180, 132},
         0},
        {"upper bound below the position",
         {1, 180, 132},
         false,
         [](TBitmapSlider& s) { s.SetMaxValue(60); },
         {1, 60, 60},
         1},
        {"lower bound above the position",
         {1, 180, 132},
         false,
         [](TBitmapSlider& s) { s.SetMinValue(150); },
         {150, 180, 150},
         1},
        {"lower bound above the upper bound, then a smaller upper bound",
         {1, 180, 132},
         false,
         [](TBitmapSlider& s) {
             // 200 lies above the upper bound of 180 and takes both that bound and the position to
             // 200. The 60 is then raised to 200, so the second call changes nothing and the
             // single signal comes from the first.
             s.SetMinValue(200);
             s.SetMaxValue(60);
         },
         {200, 200, 200},
         1},
        {"upper bound below the lower bound",
         {10, 20, 15},
         false,
         [](TBitmapSlider& s) { s.SetMaxValue(5); },
         {10, 10, 10},
         1},
        {"logarithmic: upper bound at least one more",
         {20, 200, 132},
         true,
         [](TBitmapSlider& s) { s.SetMaxValue(10); },
         {20, 21, 21},
         1},
        {"logarithmic: lower bound above the upper bound",
         {20, 200, 132},
         true,
         [](TBitmapSlider& s) { s.SetMinValue(300); },
         {300, 301, 300},
         1},
        {"switching to logarithmic widens an empty range",
         {5, 5, 5},
         false,
         [](TBitmapSlider& s) { s.SetLogarithmic(true); },
         {5, 6, 5},
         0},
        {"an intermediate range pulls the position for good",
         {2, 20, 8},
         false,
         [](TBitmapSlider& s) {
             // 30 pushes the upper bound from 20 to 30 and the position from 8 to 30. Going back
             // to 2 restores the lower bound alone, so the order in which a caller moves two
             // bounds matters.
             s.SetMinValue(30);
             s.SetMinValue(2);
         },
         {2, 30, 30},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmapSlider s;
        Arrange(s, c.start, c.logarithmic);
        // Checking the start separately keeps a failed setup from looking like a failure of the
        // action.
        ExpectRange(s, c.start);
        QSignalSpy changes(&s, &TBitmapSlider::Change);
        c.act(s);
        ExpectRange(s, c.end);
        EXPECT_EQ(changes.count(), c.changes);
    }
}

TEST(TBitmapSlider, LogarithmicTravelGivesEqualRatios) {
    // 1..2 is the narrowest logarithmic range. The ranges starting at -5 and 0 have no usable
    // ratio between their ends, yet must meet the same demands.
    for (Range r : {Range{20, 200, 20}, Range{1, 2, 1}, Range{-5, 100, 0}, Range{0, 1000, 0}}) {
        SCOPED_TRACE(testing::Message() << r.min << ".." << r.max);
        TBitmapSlider s;
        Arrange(s, r, true);
        EXPECT_EQ(s.ValueAt(0.0), r.min);
        EXPECT_EQ(s.ValueAt(1.0), r.max);
        EXPECT_DOUBLE_EQ(s.FractionOf(r.min), 0.0);
        EXPECT_DOUBLE_EQ(s.FractionOf(r.max), 1.0);
        // A value turned into a fraction and back must stay the same, or redrawing and reading the
        // thumb could drift. ASSERT stops at the first mismatch.
        for (int v = r.min; v <= r.max; ++v) {
            ASSERT_EQ(s.ValueAt(s.FractionOf(v)), v);
        }
        // Equal neighbours are allowed: 1..2 has two values for 1001 sample points. Falling back
        // is not.
        int previous = s.ValueAt(0.0);
        for (int i = 1; i <= 1000; ++i) {
            const int value = s.ValueAt(i / 1000.0);
            ASSERT_GE(value, previous) << i;
            previous = value;
        }
    }

    TBitmapSlider noiseGate;
    Arrange(noiseGate, {20, 200, 132}, true);
    // Halfway along a 20..200 travel is the geometric mean, about 63.
    EXPECT_EQ(noiseGate.ValueAt(0.5), 63);
    // 63 is the rounded mean of 63.2, so the halves are not quite equal: about 0.498 and 0.502 of
    // the travel, well inside the tolerance.
    EXPECT_NEAR(noiseGate.FractionOf(63) - noiseGate.FractionOf(20),
                noiseGate.FractionOf(200) - noiseGate.FractionOf(63), 0.01);

    TBitmapSlider linear;
    // Linear for contrast: halfway is 2 + 18 / 2 = 11, and 8 lies (8 - 2) / 18 = 1/3 along.
    Arrange(linear, {2, 20, 8}, false);
    EXPECT_EQ(linear.ValueAt(0.5), 11);
    EXPECT_DOUBLE_EQ(linear.FractionOf(8), 1.0 / 3.0);
}

class TBitmapSliderInput : public ::testing::Test {
protected:
    void SetUp() override {
        Arrange(slider, {0, 200, 100}, false);
        // Travel of exactly 200 pixels: one pixel per value.
        slider.resize(200 + AudioGraphics::RecordButtonSize(AudioGraphics::SliderThumb).width(),
                      slider.sizeHint().height());
        slider.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    }

    // Valid for the fixture's range only, where the position is also the x of the thumb's left
    // edge.
    int ThumbMiddle() const { return slider.Position() + thumbWidth / 2; }

    TBitmapSlider slider;
    const int thumbWidth = AudioGraphics::RecordButtonSize(AudioGraphics::SliderThumb).width();
};

TEST_F(TBitmapSliderInput, KeysMoveByStepPageAndToTheEnds) {
    QSignalSpy changes(&slider, &TBitmapSlider::Change);
    const struct {
        Qt::Key key;
        int position;
    } steps[] = {
        {Qt::Key_Right, 101},  {Qt::Key_Left, 100},     {Qt::Key_Up, 101},  {Qt::Key_Down, 100},
        {Qt::Key_PageUp, 120}, {Qt::Key_PageDown, 100}, {Qt::Key_End, 200}, {Qt::Key_Right, 200},
        {Qt::Key_Home, 0},     {Qt::Key_Left, 0},
    };
    int expectedChanges = 0;
    int previous = slider.Position();
    for (const auto& step : steps) {
        QTest::keyClick(&slider, step.key);
        EXPECT_EQ(slider.Position(), step.position) << step.key;
        // Steps against an end do not count: Right at 200 and Left at 0 leave 8 changes from 10
        // keys.
        expectedChanges += step.position != previous ? 1 : 0;
        previous = step.position;
    }
    EXPECT_EQ(changes.count(), expectedChanges);
}

// A page on 0..200 is 20 values. The same share of 1..3 is less than one value, yet the key must
// still move the thumb.
TEST_F(TBitmapSliderInput, PageStepMovesAtLeastOneValue) {
    Arrange(slider, {1, 3, 2}, false);
    QTest::keyClick(&slider, Qt::Key_PageUp);
    EXPECT_EQ(slider.Position(), 3);
    Arrange(slider, {20, 200, 199}, true);
    QTest::keyClick(&slider, Qt::Key_PageDown);
    EXPECT_LT(slider.Position(), 199);
}

TEST_F(TBitmapSliderInput, MouseClickAndDragMoveThePosition) {
    QSignalSpy changes(&slider, &TBitmapSlider::Change);
    const int y = slider.height() / 2;

    // A click beside the thumb brings the thumb's middle there.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(30 + thumbWidth / 2, y));
    EXPECT_EQ(slider.Position(), 30);
    // The right edge asks for a position at or past the end, which is cut to 200.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 1, y));
    EXPECT_EQ(slider.Position(), 200);
    EXPECT_EQ(changes.count(), 2);

    // Dragging keeps the grab point under the mouse.
    const QPoint grab(slider.Position() + 2, y);
    // Pressing on the thumb itself must not centre it under the mouse; the 2 pixels between its
    // edge and the pointer are kept, so 50 pixels to the left give 150.
    QTest::mousePress(&slider, Qt::LeftButton, {}, grab);
    EXPECT_EQ(slider.Position(), 200);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab.x() - 50, y),
                     slider.mapToGlobal(QPointF(grab.x() - 50, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    EXPECT_EQ(slider.Position(), 150);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(grab.x() - 50, y));
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(TBitmapSliderInput, WheelStepsByNotches) {
    QSignalSpy changes(&slider, &TBitmapSlider::Change);
    const QPointF at(ThumbMiddle(), slider.height() / 2);
    const auto wheel = [&](int delta) {
        // A wheel notch is 120 units, so 240 is two steps in one event and one Change. The two
        // halves of -60 add up to a single step back.
        QWheelEvent event(at, slider.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &event);
    };
    wheel(240);
    EXPECT_EQ(slider.Position(), 102);
    wheel(-60); // half a notch: nothing yet
    EXPECT_EQ(slider.Position(), 102);
    wheel(-60);
    EXPECT_EQ(slider.Position(), 101);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(TBitmapSliderInput, ThumbIsDrawnAtThePosition) {
    // The thumb's lime middle line marks where it is drawn.
    const auto limeAt = [this](int x) {
        const QColor c = slider.grab().toImage().pixelColor(x, slider.height() / 2);
        return c.green() > 200 && c.red() < 100 && c.blue() < 100;
    };
    for (int position : {0, 100, 200}) {
        slider.SetPosition(position);
        EXPECT_TRUE(limeAt(position + thumbWidth / 2)) << position;
        // The second spot is 100 for positions 0 and 200, and 0 for position 100. A thumb left
        // behind there, or lime drawn all over, would fail.
        EXPECT_FALSE(limeAt((position + 100) % 200 + thumbWidth / 2)) << position;
    }
}

} // namespace
