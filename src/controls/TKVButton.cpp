/*
 * Draws a clickable widget and turns mouse presses and releases into a one-pixel shift and a
 * Clicked signal. A press sets FPressed and runs the form's handler or ShiftDown; the release runs
 * its own handler or ShiftBack, then decides whether it was a click. Click sends made-up events
 * through the same two methods, so both routes behave alike.
 */
#include "controls/TKVButton.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

TKVButton::TKVButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // FPicture is still null here, so the starting size is 75 by 25. SetPicture does not resize;
    // paintEvent stretches the picture to the widget's rectangle.
    resize(sizeHint());
}

TKVButton::TKVButton(const QString& caption, QWidget* parent) : TKVButton(parent) {
    SetCaption(caption);
}

void TKVButton::SetCaption(const QString& caption) {
    FCaption = caption;
    // Assistive tools get the caption without its mnemonic mark: "&Play" becomes "Play".
    setAccessibleName(QString(caption).remove('&'));
    update();
}

void TKVButton::SetPicture(const QPixmap& picture) {
    FPicture = picture;
    update();
}

void TKVButton::ShiftDown(QMouseEvent*) {
    move(x() + 1, y() + 1);
}

void TKVButton::ShiftBack(QMouseEvent*) {
    move(x() - 1, y() - 1);
}

void TKVButton::mousePressEvent(QMouseEvent* event) {
    FPressed = true;
    if (FOnMouseDown) {
        FOnMouseDown(event);
    } else {
        ShiftDown(event);
    }
}

void TKVButton::mouseReleaseEvent(QMouseEvent* event) {
    if (FOnMouseUp) {
        FOnMouseUp(event);
    } else {
        ShiftBack(event);
    }
    // The shift moved the widget, so test the release point against the
    // widget's own rectangle before the move, which the event still uses.
    const bool inside = rect().adjusted(-1, -1, 1, 1).contains(event->position().toPoint());
    // A press of any button shifts the widget, but only a left release counts as a click. FPressed
    // is cleared first, so slots run with the press already over.
    if (FPressed && inside && event->button() == Qt::LeftButton) {
        FPressed = false;
        emit Clicked();
    }
    FPressed = false;
}

void TKVButton::Click() {
    const QPointF centre(width() / 2.0, height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&release);
}

QSize TKVButton::sizeHint() const {
    if (!FPicture.isNull()) {
        return FPicture.size();
    }
    return {75, 25};
}

void TKVButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    if (!FPicture.isNull()) {
        p.drawPixmap(r, FPicture);
    } else {
        QLinearGradient plate(r.topLeft(), r.bottomLeft());
        plate.setColorAt(0, QColor(96, 96, 96));
        plate.setColorAt(1, QColor(24, 24, 24));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 160, 0), 1));
        p.setBrush(plate);
        // Half a pixel inwards keeps the one-pixel outline whole at the widget's edge.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    p.setPen(isEnabled() ? QColor(Qt::white) : QColor(Qt::gray));
    p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, FCaption);
}
