/*
 * Paints the recorder's buttons, lamps, slider parts, tool glyphs, panel and application icon in
 * code, so no image files are needed. A public call picks a size and a cache key and hands a
 * painting function to Cached, which runs it only when the pixmap cache has no entry under that
 * key. Whatever changes the picture must therefore be part of the key or fixed for it. The
 * painters share the lime and metal colours and a few shape helpers, and they leave the painter's
 * pen and brush changed, so each shape sets its own. The pixmap cache ties all this to the
 * application's main thread.
 */
#include "controls/AudioGraphics.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

const QColor lime(0, 255, 0);
const QColor limeLight(170, 255, 140);
const QColor limeDark(0, 150, 0);
const QColor metalLight(240, 240, 240);
const QColor metalMid(150, 150, 150);
const QColor metalDark(50, 50, 50);
const QColor faceTop(58, 58, 58);
const QColor faceBottom(8, 8, 8);

// Sizes in pixels. The record button keys hold only the index, so these must stay constant while
// the program runs; a size that could vary would have to go into the key, as it does for the
// panel.
constexpr int transportSize = 44;
constexpr int playSize = 70;
constexpr int lampSize = 14;
constexpr QSize thumbSize(11, 21);
constexpr QSize trackSize(100, 7);
constexpr int glyphSize = 23;

using Painting = std::function<void(QPainter&, const QRectF&)>;

// Draws on a transparent pixmap once and keeps the result in the pixmap
// cache under `key`; a cache eviction only costs a redraw.
QPixmap Cached(const QString& key, QSize size, const Painting& paint) {
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    pixmap = QPixmap(size);
    // A new pixmap's contents are undefined, and the round shapes leave their corners unpainted.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the cache; a pixmap
        // should not be shared while a painter is still active on it.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QLinearGradient LimeFill(const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, limeLight);
    g.setColorAt(0.45, lime);
    g.setColorAt(1.0, limeDark);
    return g;
}

// A lime symbol with a soft glow around it, as if lit from behind.
void DrawLitSymbol(QPainter& p, const QPainterPath& symbol) {
    // The glow is a wide translucent stroke laid down first. Half of its 3 pixels falls outside
    // the outline, and the opaque fill drawn afterwards covers the inner half, so only a soft edge
    // remains.
    QColor glow = lime;
    glow.setAlpha(70);
    p.setPen(QPen(glow, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(symbol);
    p.setPen(QPen(QColor(0, 90, 0), 0.8));
    p.setBrush(LimeFill(symbol.boundingRect()));
    p.drawPath(symbol);
}

// Round transport button: grey metal rim, black face, gloss on the upper
// half. Returns the face's rectangle for the symbol.
QRectF DrawButtonBody(QPainter& p, const QRectF& area) {
    const QRectF rim = area.adjusted(1, 1, -1, -1);
    QLinearGradient rimFill(rim.topLeft(), rim.bottomRight());
    rimFill.setColorAt(0.0, metalLight);
    rimFill.setColorAt(0.5, metalMid);
    rimFill.setColorAt(1.0, metalDark);
    p.setPen(QPen(QColor(10, 10, 10), 1.0));
    p.setBrush(rimFill);
    p.drawEllipse(rim);

    // The metal ring is 9 percent of the rim's width but at least 3 pixels. A 44 pixel button has
    // a 42 pixel rim, an inset of 3.78 and a face about 34.4 wide; the 70 pixel one gets an inset
    // of 6.12 and a face about 55.8 wide.
    const qreal inset = std::max<qreal>(3.0, rim.width() * 0.09);
    const QRectF face = rim.adjusted(inset, inset, -inset, -inset);
    QRadialGradient faceFill(face.center() - QPointF(0, face.height() * 0.2), face.width() * 0.7);
    faceFill.setColorAt(0.0, faceTop);
    faceFill.setColorAt(1.0, faceBottom);
    p.setPen(QPen(QColor(0, 0, 0), 1.0));
    p.setBrush(faceFill);
    p.drawEllipse(face);

    // Centred across the face (0.15 + 0.7 + 0.15) and ending at 0.04 + 0.45 = 0.49 of its height,
    // so the gloss stays above the middle.
    const QRectF gloss(face.left() + face.width() * 0.15, face.top() + face.height() * 0.04,
                       face.width() * 0.7, face.height() * 0.45);
    QLinearGradient glossFill(gloss.topLeft(), gloss.bottomLeft());
    glossFill.setColorAt(0.0, QColor(255, 255, 255, 55));
    glossFill.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glossFill);
    p.drawEllipse(gloss);
    return face;
}

QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

QPainterPath Bar(qreal x, qreal y, qreal w, qreal h) {
    QPainterPath path;
    // The corner radius follows the width alone. For the wide, low bar of Eject it exceeds half
    // the height, and Qt then limits the vertical radius to that half, which rounds off the ends
    // completely.
    path.addRoundedRect(QRectF(x, y, w, h), w * 0.2, w * 0.2);
    return path;
}

// Two arrow heads and a bar, pointing right; Previous mirrors it.
QPainterPath SkipSymbol(const QRectF& f, bool forward) {
    const qreal d = f.width();
    const QPointF c = f.center();
    const qreal h = d * 0.34;
    const qreal w = d * 0.2;
    const qreal bar = d * 0.07;
    // Two heads of 0.2 d and a bar of 0.07 d make 0.47 d in all, so the symbol starts 0.235 d left
    // of the centre. The tip of the first head touches the base of the second.
    const qreal left = c.x() - (2 * w + bar) / 2;
    QPainterPath path;
    for (int i = 0; i < 2; ++i) {
        const qreal x = left + i * w;
        path.addPath(
            Triangle(QPointF(x, c.y() - h / 2), QPointF(x, c.y() + h / 2), QPointF(x + w, c.y())));
    }
    path.addPath(Bar(left + 2 * w, c.y() - h / 2, bar, h));
    if (!forward) {
        // QTransform applies the last operation to a point first: x is negated, then moved by
        // twice the centre, giving 2c - x. With the centre at 22, x = 14 goes to 30. Without the
        // translation the symbol would land left of the pixmap.
        QTransform mirror;
        mirror.translate(2 * c.x(), 0);
        mirror.scale(-1, 1);
        path = mirror.map(path);
    }
    return path;
}

void PaintTransport(QPainter& p, const QRectF& area, int index) {
    const QRectF f = DrawButtonBody(p, area);
    const qreal d = f.width();
    const QPointF c = f.center();
    switch (index) {
    case AudioGraphics::Play:
        // The triangle reaches 0.28 d to the right but only 0.17 d to the left because its weight
        // lies near the base: its centroid is then just 0.02 d off the centre, and the symbol
        // looks centred.
        DrawLitSymbol(p, Triangle(QPointF(c.x() - d * 0.17, c.y() - d * 0.25),
                                  QPointF(c.x() - d * 0.17, c.y() + d * 0.25),
                                  QPointF(c.x() + d * 0.28, c.y())));
        break;
    case AudioGraphics::Stop:
        DrawLitSymbol(p, Bar(c.x() - d * 0.17, c.y() - d * 0.17, d * 0.34, d * 0.34));
        break;
    case AudioGraphics::Pause: {
        // The bars cover -0.17 d to -0.05 d and 0.05 d to 0.17 d, so the pair is as wide as the
        // Stop square, with a gap of 0.1 d. One path holds both, which makes the lime gradient run
        // over them together.
        QPainterPath bars = Bar(c.x() - d * 0.17, c.y() - d * 0.2, d * 0.12, d * 0.4);
        bars.addPath(Bar(c.x() + d * 0.05, c.y() - d * 0.2, d * 0.12, d * 0.4));
        DrawLitSymbol(p, bars);
        break;
    }
    case AudioGraphics::Next:
    case AudioGraphics::Previous:
        DrawLitSymbol(p, SkipSymbol(f, index == AudioGraphics::Next));
        break;
    case AudioGraphics::Eject: {
        QPainterPath eject =
            Triangle(QPointF(c.x() - d * 0.22, c.y() + d * 0.04),
                     QPointF(c.x() + d * 0.22, c.y() + d * 0.04), QPointF(c.x(), c.y() - d * 0.22));
        eject.addPath(Bar(c.x() - d * 0.22, c.y() + d * 0.11, d * 0.44, d * 0.08));
        DrawLitSymbol(p, eject);
        break;
    }
    case AudioGraphics::Record: {
        const qreal r = d * 0.22;
        // The bright spot sits up and to the left of the centre. On the far side the disc reaches
        // beyond the gradient's radius of 1.3 r, and there the last colour, dark red, simply
        // continues.
        QRadialGradient dot(c - QPointF(r * 0.35, r * 0.35), r * 1.3);
        dot.setColorAt(0.0, QColor(255, 150, 150));
        dot.setColorAt(0.35, QColor(235, 20, 20));
        dot.setColorAt(1.0, QColor(110, 0, 0));
        p.setPen(QPen(QColor(255, 40, 40, 80), 3.0));
        p.setBrush(dot);
        p.drawEllipse(c, r, r);
        break;
    }
    default:
        break;
    }
}

void PaintLamp(QPainter& p, const QRectF& area, bool on) {
    const QRectF lamp = area.adjusted(1, 1, -1, -1);
    QRadialGradient fill(lamp.center() - QPointF(lamp.width() * 0.15, lamp.height() * 0.15),
                         lamp.width() * 0.6);
    if (on) {
        fill.setColorAt(0.0, QColor(255, 190, 190));
        fill.setColorAt(0.4, QColor(255, 30, 30));
        fill.setColorAt(1.0, QColor(140, 0, 0));
    } else {
        fill.setColorAt(0.0, QColor(110, 50, 50));
        fill.setColorAt(1.0, QColor(40, 0, 0));
    }
    p.setPen(QPen(metalMid, 1.0));
    p.setBrush(fill);
    p.drawEllipse(lamp);
}

void PaintThumb(QPainter& p, const QRectF& area) {
    // Half a pixel in from the edge, a one-pixel outline falls on whole pixels instead of being
    // smeared over two; the glyph coordinates ending in .5 do the same.
    const QRectF body = area.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(body.topLeft(), body.topRight());
    fill.setColorAt(0.0, QColor(90, 90, 90));
    fill.setColorAt(0.35, metalLight);
    fill.setColorAt(0.7, QColor(160, 160, 160));
    fill.setColorAt(1.0, QColor(60, 60, 60));
    p.setPen(QPen(QColor(20, 20, 20), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(body, 2.0, 2.0);
    // Puts the line on a pixel's centre whatever the width: 11 pixels give a body centre of 5.5
    // and x = 5.5, while 12 would give 6 and x = 6.5.
    const qreal x = std::floor(body.center().x()) + 0.5;
    p.setPen(QPen(lime, 1.0));
    p.drawLine(QPointF(x, body.top() + 5), QPointF(x, body.bottom() - 5));
}

void PaintTrack(QPainter& p, const QRectF& area) {
    const QRectF groove = area.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(groove.topLeft(), groove.bottomLeft());
    fill.setColorAt(0.0, QColor(0, 0, 0));
    fill.setColorAt(1.0, QColor(45, 45, 45));
    // Dark above and light below, the reverse of a raised edge, makes the groove look sunken.
    QLinearGradient rim(groove.topLeft(), groove.bottomLeft());
    rim.setColorAt(0.0, QColor(15, 15, 15));
    rim.setColorAt(1.0, QColor(120, 120, 120));
    p.setPen(QPen(QBrush(rim), 1.0));
    p.setBrush(fill);
    const qreal radius = groove.height() / 2;
    p.drawRoundedRect(groove, radius, radius);
    const qreal y = std::floor(groove.center().y()) + 0.5;
    p.setPen(QPen(QColor(0, 110, 0), 1.0));
    // The line stops one radius short of either end, where the rounded caps begin. For a track of
    // 100 by 7 the radius is 3 and the line runs from 3.5 to 96.5.
    p.drawLine(QPointF(groove.left() + radius, y), QPointF(groove.right() - radius, y));
}

// Glyphs are drawn on a 23 x 23 grid with a one-pixel margin for the
// button's flat frame.
void PaintNew(QPainter& p) {
    QPainterPath page;
    page.moveTo(5.5, 2.5);
    page.lineTo(13.5, 2.5);
    page.lineTo(17.5, 6.5);
    page.lineTo(17.5, 20.5);
    page.lineTo(5.5, 20.5);
    page.closeSubpath();
    QLinearGradient fill(QPointF(5, 2), QPointF(17, 20));
    fill.setColorAt(0.0, metalLight);
    fill.setColorAt(1.0, metalMid);
    p.setPen(QPen(QColor(20, 20, 20), 1.0));
    p.setBrush(fill);
    p.drawPath(page);
    p.setBrush(metalDark);
    p.drawPath(Triangle(QPointF(13.5, 2.5), QPointF(13.5, 6.5), QPointF(17.5, 6.5)));
    // A lime spark: the page starts afresh.
    QPainterPath spark;
    const QPointF c(16, 16);
    // Eight points, 45 degrees apart, alternate between radius 5 and 1.5, which gives a star with
    // four rays along the axes. Around (16, 16) they reach from 11 to 21 and stay inside the grid.
    for (int i = 0; i < 8; ++i) {
        const qreal angle = i * std::numbers::pi / 4;
        const qreal r = (i % 2 == 0) ? 5.0 : 1.5;
        const QPointF pt = c + QPointF(r * std::cos(angle), r * std::sin(angle));
        i == 0 ? spark.moveTo(pt) : spark.lineTo(pt);
    }
    spark.closeSubpath();
    DrawLitSymbol(p, spark);
}

void PaintFont(QPainter& p) {
    // A stroked letter A, so the glyph needs no installed font.
    QPainterPath letter;
    letter.moveTo(4.5, 16.5);
    letter.lineTo(11.5, 2.5);
    letter.lineTo(18.5, 16.5);
    // Starts a second subpath, so no line is drawn from the right foot to the crossbar. At y =
    // 11.5 the legs are at x = 7 and 16; the bar ends just within them, under the thick stroke.
    letter.moveTo(7.3, 11.5);
    letter.lineTo(15.7, 11.5);
    p.setBrush(Qt::NoBrush);
    QColor glow = lime;
    glow.setAlpha(70);
    p.setPen(QPen(glow, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(letter);
    p.setPen(QPen(lime, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(letter);
    // The colour half of the command: a strip of swatches.
    const QColor swatches[] = {QColor(230, 30, 30), lime, QColor(40, 110, 255),
                               QColor(255, 220, 0)};
    // Four swatches of 4 pixels starting at 3.5 end at 19.5, exactly the frame drawn over them
    // below; a change in their number or width has to be made there too.
    for (int i = 0; i < 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(swatches[i]);
        p.drawRect(QRectF(3.5 + i * 4, 18.5, 4, 3));
    }
    p.setPen(QPen(metalMid, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3.5, 18.5, 16, 3));
}

void PaintBrowser(QPainter& p) {
    QLinearGradient metal(QPointF(0, 3), QPointF(0, 21));
    metal.setColorAt(0.0, metalLight);
    metal.setColorAt(1.0, metalMid);
    p.setPen(QPen(QColor(20, 20, 20), 1.0));
    p.setBrush(metal);
    p.drawRect(QRectF(5.5, 10.5, 12, 10));
    QPainterPath roof = Triangle(QPointF(2.5, 11.5), QPointF(11.5, 2.5), QPointF(20.5, 11.5));
    DrawLitSymbol(p, roof);
    // DrawLitSymbol left its own pen and brush set, so the door needs both again. The roof comes
    // after the wall because it overlaps the wall's top by a pixel.
    p.setPen(QPen(QColor(20, 20, 20), 1.0));
    p.setBrush(QColor(10, 10, 10));
    p.drawRect(QRectF(9.5, 14.5, 4, 6));
}

void PaintEmail(QPainter& p) {
    const QRectF envelope(2.5, 5.5, 18, 12);
    QLinearGradient metal(envelope.topLeft(), envelope.bottomLeft());
    metal.setColorAt(0.0, metalLight);
    metal.setColorAt(1.0, metalMid);
    p.setPen(QPen(QColor(20, 20, 20), 1.0));
    p.setBrush(metal);
    p.drawRect(envelope);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    flap.lineTo(envelope.center().x(), envelope.top() + 7);
    flap.lineTo(envelope.topRight());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 70, 70), 1.0));
    // The lower folds are drawn before the flap so that its thick stroke covers their inner ends:
    // the left one stops at (9.5, 10.5), where the flap's edge runs at about y = 10.9.
    p.drawLine(envelope.bottomLeft(), QPointF(envelope.left() + 7, envelope.top() + 5));
    p.drawLine(envelope.bottomRight(), QPointF(envelope.right() - 7, envelope.top() + 5));
    p.setPen(QPen(limeDark, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(flap);
    p.setPen(QPen(lime, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(flap);
}

void PaintHelp(QPainter& p) {
    const QRectF disc(2.5, 2.5, 18, 18);
    QRadialGradient fill(disc.center() - QPointF(3, 3), 12);
    fill.setColorAt(0.0, limeLight);
    fill.setColorAt(0.5, lime);
    fill.setColorAt(1.0, limeDark);
    p.setPen(QPen(QColor(0, 70, 0), 1.0));
    p.setBrush(fill);
    p.drawEllipse(disc);
    // A stroked question mark, so the glyph needs no installed font.
    QPainterPath mark;
    mark.arcMoveTo(QRectF(8, 5.5, 7, 6.5), 160);
    // Qt counts angles anticlockwise from three o'clock. From 160 degrees, at the upper left, a
    // sweep of -250 goes clockwise over the top and right to -90, the bottom of the ellipse at
    // (11.5, 12). The stem therefore continues straight down from there without a kink.
    mark.arcTo(QRectF(8, 5.5, 7, 6.5), 160, -250);
    mark.lineTo(11.5, 14);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(5, 25, 5), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(5, 25, 5));
    p.drawEllipse(QPointF(11.5, 17.0), 1.4, 1.4);
}

void PaintPanel(QPainter& p, const QRectF& area) {
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    fill.setColorAt(0.0, QColor(40, 40, 40));
    fill.setColorAt(0.12, QColor(24, 24, 24));
    fill.setColorAt(1.0, QColor(8, 8, 8));
    p.fillRect(area, fill);
    // Fine horizontal brushing in a fixed pattern, lighter and darker lines.
    p.setRenderHint(QPainter::Antialiasing, false);
    const int height = static_cast<int>(area.height());
    // Every second row keeps the plain gradient, and the first and last rows are left for the edge
    // lines below.
    for (int y = 1; y < height - 1; y += 2) {
        // For y = 1, 3, 5, 7, 9 this gives 2, 1, 0, 4, 3 and then repeats. Values 0 and 1 become
        // faint white lines (alpha 5 and 7), the others black ones (alpha 18, 21 and 24). Having
        // no random part, the pattern is the same after a redraw.
        const int shade = (y * 37) % 5;
        p.setPen(shade < 2 ? QColor(255, 255, 255, 5 + shade * 2)
                           : QColor(0, 0, 0, 12 + shade * 3));
        p.drawLine(0, y, static_cast<int>(area.width()), y);
    }
    p.setPen(QColor(85, 85, 85));
    p.drawLine(0, 0, static_cast<int>(area.width()), 0);
    p.setPen(QColor(0, 0, 0));
    p.drawLine(0, height - 1, static_cast<int>(area.width()), height - 1);
}

void PaintIcon(QPainter& p, const QRectF& area) {
    const qreal s = area.width();
    const QRectF body = area.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient rim(body.topLeft(), body.bottomRight());
    rim.setColorAt(0.0, metalLight);
    rim.setColorAt(0.5, metalMid);
    rim.setColorAt(1.0, metalDark);
    p.setPen(QPen(QColor(10, 10, 10), 1.0));
    p.setBrush(rim);
    p.drawRoundedRect(body, s * 0.18, s * 0.18);
    // Lengths scale with the icon, with lower limits so that small icons stay legible: at 16
    // pixels 7 percent would be 1.12 and the inset is 1.5, at 256 it is 17.92.
    const qreal inset = std::max<qreal>(1.5, s * 0.07);
    const QRectF face = body.adjusted(inset, inset, -inset, -inset);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(5, 5, 5));
    p.drawRoundedRect(face, s * 0.13, s * 0.13);

    // A burst of sound: a sine under a bell-shaped envelope.
    QPainterPath wave;
    const int steps = 64;
    for (int i = 0; i <= steps; ++i) {
        const qreal t = static_cast<qreal>(i) / steps;
        // The envelope peaks at t = 0.45 and has fallen to about 0.015 at the left end and 0.002
        // at the right, so the wave fades into a nearly flat line. The sine runs through three and
        // a half periods.
        const qreal envelope = std::exp(-std::pow((t - 0.45) / 0.22, 2));
        const qreal y = face.center().y() -
                        face.height() * 0.32 * envelope * std::sin(t * 7 * std::numbers::pi);
        const QPointF pt(face.left() + face.width() * (0.06 + 0.88 * t), y);
        i == 0 ? wave.moveTo(pt) : wave.lineTo(pt);
    }
    QColor glow = lime;
    glow.setAlpha(80);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(glow, std::max<qreal>(2.0, s * 0.07), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
    p.setPen(QPen(lime, std::max<qreal>(1.0, s * 0.03), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);

    const qreal r = s * 0.13;
    // The record dot's centre lies 1.3 r from the right and bottom of the face, leaving a gap of
    // 0.3 r. It is drawn last and so covers the wave where they meet.
    const QPointF c(face.right() - r * 1.3, face.bottom() - r * 1.3);
    QRadialGradient dot(c - QPointF(r * 0.35, r * 0.35), r * 1.3);
    dot.setColorAt(0.0, QColor(255, 150, 150));
    dot.setColorAt(0.35, QColor(235, 20, 20));
    dot.setColorAt(1.0, QColor(110, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(c, r, r);
}

} // namespace

QSize AudioGraphics::RecordButtonSize(int index) {
    switch (index) {
    case Play:
        return QSize(playSize, playSize);
    case Eject:
    case Next:
    case Previous:
    case Record:
    case Pause:
    case Stop:
        return QSize(transportSize, transportSize);
    case LampOn:
    case LampOff:
        return QSize(lampSize, lampSize);
    case SliderThumb:
        return thumbSize;
    case SliderTrack:
        return trackSize;
    default:
        // An index without a picture gets an invalid size, which counts as empty; RecordButton
        // relies on this to return a null pixmap without painting or caching anything.
        return QSize();
    }
}

QPixmap AudioGraphics::RecordButton(int index) {
    const QSize size = RecordButtonSize(index);
    if (size.isEmpty()) {
        return QPixmap();
    }
    return Cached(QStringLiteral("kavoth-record-button-%1").arg(index), size,
                  [index](QPainter& p, const QRectF& area) {
                      switch (index) {
                      case LampOn:
                      case LampOff:
                          PaintLamp(p, area, index == LampOn);
                          break;
                      case SliderThumb:
                          PaintThumb(p, area);
                          break;
                      case SliderTrack:
                          PaintTrack(p, area);
                          break;
                      // Only the transport buttons arrive here, since an index without a size has
                      // returned above.
                      default:
                          PaintTransport(p, area, index);
                          break;
                      }
                  });
}

QPixmap AudioGraphics::ToolGlyph(ToolGlyphKind kind) {
    return Cached(QStringLiteral("kavoth-tool-glyph-%1").arg(static_cast<int>(kind)),
                  QSize(glyphSize, glyphSize), [kind](QPainter& p, const QRectF&) {
                      switch (kind) {
                      case ToolGlyphKind::New:
                          PaintNew(p);
                          break;
                      case ToolGlyphKind::Font:
                          PaintFont(p);
                          break;
                      case ToolGlyphKind::Browser:
                          PaintBrowser(p);
                          break;
                      case ToolGlyphKind::Email:
                          PaintEmail(p);
                          break;
                      case ToolGlyphKind::Help:
                          PaintHelp(p);
                          break;
                      }
                  });
}

QPixmap AudioGraphics::PanelBackground(QSize size) {
    if (size.isEmpty()) {
        return QPixmap();
    }
    // Both dimensions are in the key, so a panel that is resized gets an entry for each size it
    // passes through; old ones are left to the cache to evict.
    return Cached(QStringLiteral("kavoth-panel-%1x%2").arg(size.width()).arg(size.height()), size,
                  PaintPanel);
}

QIcon AudioGraphics::AppIcon() {
    QIcon icon;
    // Each size is painted for itself and not scaled down from a large one, which lets the lower
    // limits in PaintIcon take effect.
    for (int s : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(Cached(QStringLiteral("kavoth-app-icon-%1").arg(s), QSize(s, s), PaintIcon));
    }
    return icon;
}
