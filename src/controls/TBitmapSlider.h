#pragma once
// A horizontal slider drawn from the slider track and thumb pictures. Its
// position is an integer always inside [MinValue, MaxValue]. In logarithmic
// mode equal thumb travel changes the value by equal ratios, from MinValue at
// the left end to MaxValue at the right end.
//
// Change() is emitted whenever the position changes: by the mouse (drag or
// click on the track), the wheel, the arrow, Page, Home and End keys, by
// SetPosition, and by a bound setter that pulls the position into the new
// range. It is not emitted when the position stays. UI thread only.

#include <QWidget>

class TBitmapSlider : public QWidget {
    Q_OBJECT

public:
    explicit TBitmapSlider(QWidget* parent = nullptr);

    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    int Position() const { return FPosition; }
    bool Logarithmic() const { return FLogarithmic; }

    // A lower bound above the upper one raises the upper bound to it (to one
    // more in logarithmic mode); an upper bound below the lower one is
    // raised the same way. The position follows into the range.
    void SetMinValue(int value);
    void SetMaxValue(int value);
    // Clamped to the range.
    void SetPosition(int value);
    void SetLogarithmic(bool value);

    // The thumb's travel, 0 at the left end and 1 at the right end, that
    // shows `value`; and the value shown at a travel.
    double FractionOf(int value) const;
    int ValueAt(double fraction) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int MinGap() const { return FLogarithmic ? 1 : 0; }
    void KeepRange();
    int ThumbLeft() const;
    int Travel() const;
    double FractionAtThumbLeft(double left) const;
    // One tenth of the thumb's travel, and at least one step.
    void StepPage(int direction);

    int FMinValue = 0;
    int FMaxValue = 10;
    int FPosition = 0;
    bool FLogarithmic = false;
    bool FDragging = false;
    double FGrabOffset = 0; // from the thumb's left edge to the mouse
    int FWheelRemainder = 0;
};
