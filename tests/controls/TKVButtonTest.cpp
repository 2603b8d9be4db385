/*
 * Checks a button that moves one pixel right and down while it is pressed and back when it is
 * released. Left and right presses both shift it, but Clicked needs a left press that is released
 * over the button. Handlers set from outside take the place of the shift.
 */
#include "controls/TKVButton.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class KVButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.resize(200, 100);
        // The form owns the button and deletes it. The positions expected in the tests start from
        // the 10, 20 set here.
        button = new TKVButton("OK", &form);
        button->move(10, 20);
        form.show();
    }
    QWidget form;
    TKVButton* button = nullptr;
};

TEST_F(KVButtonTest, PressShiftsOnePixelAndReleaseMovesBack) {
    QSignalSpy clicks(button, &TKVButton::Clicked);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(button->pos(), QPoint(11, 21));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(button->pos(), QPoint(10, 20));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(KVButtonTest, AnyMouseButtonShiftsButOnlyTheLeftOneClicks) {
    QSignalSpy clicks(button, &TKVButton::Clicked);
    QTest::mousePress(button, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(button->pos(), QPoint(11, 21));
    QTest::mouseRelease(button, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(button->pos(), QPoint(10, 20));
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(KVButtonTest, ReleaseOutsideDoesNotClick) {
    QSignalSpy clicks(button, &TKVButton::Clicked);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The point is relative to the button and lies outside it. The shift must be undone even
    // though no click results.
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(button->pos(), QPoint(10, 20));
}

TEST_F(KVButtonTest, FormHandlersReplaceTheShift) {
    int downs = 0;
    int ups = 0;
    button->SetOnMouseDown([&downs](QMouseEvent*) { ++downs; });
    button->SetOnMouseUp([&ups](QMouseEvent*) { ++ups; });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Checked while still pressed, since after the release an undone shift would look the same as
    // none.
    EXPECT_EQ(button->pos(), QPoint(10, 20));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(button->pos(), QPoint(10, 20));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

} // namespace
