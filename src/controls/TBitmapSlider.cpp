/*
 * Maps an integer range onto the thumb's travel in pixels and back, linearly or by equal ratios.
 * Mouse, wheel and keys all end in SetPosition, the one place that changes the position, asks for
 * a repaint and emits Change. FractionOf and ValueAt are inverses up to rounding: painting goes
 * from position to pixels through the first, and dragging goes from pixels to position through the
 * second.
 */
#include "controls/TBitmapSlider.h"

#include "controls/AudioGraphics.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int wheelNotch = 120; // angle delta of one wheel step
constexpr double pageFraction = 0.1;
constexpr int preferredWidth = 150;

QPixmap Thumb() {
    return AudioGraphics::RecordButton(AudioGraphics::SliderThumb);
}

QPixmap Track() {
    return AudioGraphics::RecordButton(AudioGraphics::SliderTrack);
}

} // namespace

TBitmapSlider::TBitmapSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TBitmapSlider::SetMinValue(int value) {
    // Capped so that adding the gap below cannot overflow. In logarithmic mode, a lower bound of
    // 20 over an upper bound of 10 gives the range 20 to 21.
    FMinValue = std::min(value, INT_MAX - MinGap());
    FMaxValue = std::max(FMaxValue, FMinValue + MinGap());
    KeepRange();
}

void TBitmapSlider::SetMaxValue(int value) {
    FMaxValue = std::max(value, FMinValue + MinGap());
    KeepRange();
}

void TBitmapSlider::SetLogarithmic(bool value) {
    FLogarithmic = value;
    // Turning the mode on widens an empty range: 5 to 5 becomes 5 to 6, so the ratio of the ends
    // is above 1.
    FMinValue = std::min(FMinValue, INT_MAX - MinGap());
    FMaxValue = std::max(FMaxValue, FMinValue + MinGap());
    KeepRange();
}

void TBitmapSlider::SetPosition(int value) {
    const int clamped = std::clamp(value, FMinValue, FMaxValue);
    // Stopping here keeps Change silent for an unchanged value, so a handler that sets the same
    // position again does not loop.
    if (clamped == FPosition) {
        return;
    }
    FPosition = clamped;
    update();
    emit Change();
}

void TBitmapSlider::KeepRange() {
    // The thumb moves with the range even when the value stays.
    update();
    SetPosition(FPosition);
}

double TBitmapSlider::FractionOf(int value) const {
    const int v = std::clamp(value, FMinValue, FMaxValue);
    // An empty range would divide zero by zero.
    if (FMaxValue == FMinValue) {
        return 0.0;
    }
    if (!FLogarithmic) {
        return (static_cast<double>(v) - FMinValue) / (static_cast<double>(FMaxValue) - FMinValue);
    }
    // Ratios need a positive lower end: a range reaching zero or below is
    // shifted so that it starts at 1.
    const double shift = FMinValue > 0 ? 0.0 : 1.0 - FMinValue;
    // For 0 to 99 the shift is 1, so the ends become 1 and 100, and value 9 gives log(10) /
    // log(100) = 0.5.
    const double low = FMinValue + shift;
    const double high = FMaxValue + shift;
    return std::log((v + shift) / low) / std::log(high / low);
}

int TBitmapSlider::ValueAt(double fraction) const {
    const double f = std::clamp(fraction, 0.0, 1.0);
    double value = 0;
    if (!FLogarithmic) {
        value = FMinValue + f * (static_cast<double>(FMaxValue) - FMinValue);
    } else {
        const double shift = FMinValue > 0 ? 0.0 : 1.0 - FMinValue;
        const double low = FMinValue + shift;
        const double high = FMaxValue + shift;
        // Undoes FractionOf: for 0 to 99 at 0.5 this is 1 * 100^0.5 - 1 = 9.
        value = low * std::pow(high / low, f) - shift;
    }
    // Clamped after rounding, because floating-point error could carry the result past a bound and
    // out of int's range.
    const double rounded = std::round(value);
    return static_cast<int>(
        std::clamp(rounded, static_cast<double>(FMinValue), static_cast<double>(FMaxValue)));
}

QSize TBitmapSlider::sizeHint() const {
    return QSize(preferredWidth, std::max(Thumb().height(), Track().height()));
}

QSize TBitmapSlider::minimumSizeHint() const {
    // Three thumb widths leave the thumb two widths of travel.
    return QSize(Thumb().width() * 3, std::max(Thumb().height(), Track().height()));
}

int TBitmapSlider::Travel() const {
    // The thumb stays wholly inside the widget, so its left edge can move only this far; a widget
    // narrower than the thumb has no travel.
    return std::max(0, width() - Thumb().width());
}

int TBitmapSlider::ThumbLeft() const {
    return static_cast<int>(std::lround(FractionOf(FPosition) * Travel()));
}

double TBitmapSlider::FractionAtThumbLeft(double left) const {
    // May fall outside 0 to 1 when the mouse leaves the slider; ValueAt clamps it.
    const int travel = Travel();
    return travel > 0 ? left / travel : 0.0;
}

void TBitmapSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!isEnabled()) {
        p.setOpacity(0.45);
    }
    const QPixmap track = Track();
    const QPixmap thumb = Thumb();
    const int cap = AudioGraphics::SliderTrackCap;
    const int trackTop = (height() - track.height()) / 2;
    const int middle = track.width() - 2 * cap;
    // Stretch only the middle of the track so its rounded ends keep shape.
    p.drawPixmap(QRect(0, trackTop, cap, track.height()), track, QRect(0, 0, cap, track.height()));
    p.drawPixmap(QRect(cap, trackTop, std::max(0, width() - 2 * cap), track.height()), track,
                 QRect(cap, 0, middle, track.height()));
    p.drawPixmap(QRect(width() - cap, trackTop, cap, track.height()), track,
                 QRect(track.width() - cap, 0, cap, track.height()));

    p.drawPixmap(ThumbLeft(), (height() - thumb.height()) / 2, thumb);

    if (hasFocus()) {
        p.setPen(QPen(QColor(0, 160, 0), 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is
        // shrunk to stay visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    const int left = ThumbLeft();
    const int thumbWidth = Thumb().width();
    // A press beside the thumb moves the thumb's middle there; either way
    // the thumb then follows the mouse from where it was grabbed.
    FGrabOffset = (x >= left && x < left + thumbWidth) ? x - left : thumbWidth / 2.0;
    FDragging = true;
    // With a thumb 20 pixels wide, a press beside it at 100 sets the offset to 10 and asks for a
    // left edge at 90.
    SetPosition(ValueAt(FractionAtThumbLeft(x - FGrabOffset)));
    event->accept();
}

void TBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    SetPosition(ValueAt(FractionAtThumbLeft(event->position().x() - FGrabOffset)));
    event->accept();
}

void TBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FDragging) {
        FDragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TBitmapSlider::wheelEvent(QWheelEvent* event) {
    // High-resolution wheels send parts of a notch: keep the rest for later.
    FWheelRemainder += event->angleDelta().y() + event->angleDelta().x();
    // Division drops the fraction towards zero in both directions: three deltas of 50 make 150,
    // which gives one step and leaves 30, while -50 gives none and stays.
    const int steps = FWheelRemainder / wheelNotch;
    FWheelRemainder -= steps * wheelNotch;
    if (steps != 0) {
        // Added in a wider type, since the position may lie at the end of int's range.
        const long long target = static_cast<long long>(FPosition) + steps;
        SetPosition(static_cast<int>(std::clamp<long long>(target, INT_MIN, INT_MAX)));
    }
    event->accept();
}

void TBitmapSlider::StepPage(int direction) {
    // Paging moves by travel, not by value: on a logarithmic 1 to 100, a page up from 10 goes from
    // 0.5 to 0.6 and lands on 16.
    const int target = ValueAt(FractionOf(FPosition) + direction * pageFraction);
    if (target != FPosition) {
        // On a short range a tenth can round back to the same value: on 0 to 3, a page up from 0
        // gives 0.3, so the branches below move by one.
        SetPosition(target);
    } else if (direction > 0 && FPosition < FMaxValue) {
        SetPosition(FPosition + 1);
    } else if (direction < 0 && FPosition > FMinValue) {
        SetPosition(FPosition - 1);
    }
}

void TBitmapSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        // Checked before subtracting, so the position cannot overflow when the bound is the
        // smallest int.
        if (FPosition > FMinValue) {
            SetPosition(FPosition - 1);
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        if (FPosition < FMaxValue) {
            SetPosition(FPosition + 1);
        }
        break;
    case Qt::Key_PageDown:
        StepPage(-1);
        break;
    case Qt::Key_PageUp:
        StepPage(1);
        break;
    case Qt::Key_Home:
        SetPosition(FMinValue);
        break;
    case Qt::Key_End:
        SetPosition(FMaxValue);
        break;
    default:
        // Other keys go on to the base class, and the return skips the accept below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
