/*
 * Draws a track's peak envelope with its marks and play position, and turns mouse presses into
 * frames. SetTrack starts FLoader, whose Loaded signal brings the summary to ShowSummary;
 * SetSummary takes one directly. Painting reduces the summary to one peak per pixel column and
 * keeps the result in FColumns until the summary or the width changes. FrameAt and ColumnOf
 * convert between pixels and frames for the mouse, the marks and the partial repaints.
 */
#include "controls/TWaveformView.h"

#include <QLine>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

using kavoth::engine::Peak;

TWaveformView::TWaveformView(QWidget* parent, PeakLoader::Compute compute)
    : QWidget(parent), FLoader(new PeakLoader(this, std::move(compute))) {
    // paintEvent fills the area it is given before drawing anything else, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(FLoader, &PeakLoader::ProgressChanged, this, [this] { update(); });
    connect(FLoader, &PeakLoader::Loaded, this,
            [this](const QString& path, const Summary& summary) {
                // The summary is in place before the signal goes out, so listeners already see the
                // new track.
                ShowSummary(summary);
                emit TrackLoaded(path);
            });
    connect(FLoader, &PeakLoader::Failed, this, [this](const QString& path, const QString& error) {
        update();
        emit TrackFailed(path, error);
    });
}

void TWaveformView::SetTrack(const QString& path) {
    if (path.isEmpty()) {
        Clear();
        return;
    }
    // The old envelope goes at once, so the progress display can take its place. The position and
    // marks stay; only Clear resets them.
    ShowSummary(nullptr);
    FTrack = path;
    FLoader->Load(path);
}

void TWaveformView::SetSummary(Summary summary) {
    FLoader->Cancel();
    FTrack.clear();
    ShowSummary(std::move(summary));
}

void TWaveformView::Clear() {
    FLoader->Cancel();
    FTrack.clear();
    FPosition = NoFrame;
    FMarks.clear();
    FUserMark = NoFrame;
    ShowSummary(nullptr);
}

void TWaveformView::ShowSummary(Summary summary) {
    FSummary = std::move(summary);
    // FColumns still holds the previous summary's peaks, and a matching width alone would let
    // EnsureColumns keep them.
    FColumnsValid = false;
    update();
}

void TWaveformView::SetPosition(qint64 frame) {
    if (frame == FPosition) {
        return;
    }
    // The old column is repainted to remove the line, the new one to draw it; the rest of the
    // envelope is left alone.
    UpdateColumn(FPosition);
    FPosition = frame;
    UpdateColumn(FPosition);
}

void TWaveformView::SetMarks(std::vector<qint64> frames) {
    FMarks = std::move(frames);
    update();
}

void TWaveformView::SetUserMark(qint64 frame) {
    if (frame == FUserMark) {
        return;
    }
    UpdateColumn(FUserMark);
    FUserMark = frame;
    UpdateColumn(FUserMark);
}

qint64 TWaveformView::FrameAt(int x) const {
    if (width() <= 0) {
        return 0;
    }
    // Multiplying first keeps the precision. With 1000 frames over 100 pixels, x = 50 gives frame
    // 500, and x = 250 is held to 99 and gives 990.
    return Frames() * std::clamp(x, 0, width() - 1) / width();
}

int TWaveformView::ColumnOf(qint64 frame) const {
    const qint64 frames = Frames();
    if (frames <= 0 || width() <= 0) {
        return 0;
    }
    return static_cast<int>(
        std::min<qint64>(std::clamp<qint64>(frame, 0, frames) * width() / frames, width() - 1));
}

void TWaveformView::UpdateColumn(qint64 frame) {
    if (frame != NoFrame && FSummary) {
        // One spare pixel on each side of the line is repainted too. Without a summary no marks
        // are drawn, so there is nothing to refresh.
        update(ColumnOf(frame) - 1, 0, 3, height());
    }
}

// Needs a summary: paintEvent returns before this call when there is none.
void TWaveformView::EnsureColumns() {
    if (FColumnsValid && static_cast<int>(FColumns.size()) == width()) {
        return;
    }
    FSummary->Reduce(width(), FColumns);
    FColumnsValid = true;
    ++FReductions;
}

void TWaveformView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, QColor::fromRgb(BackgroundColor));
    const int middle = height() / 2;

    if (!FSummary) {
        // No track, or one being read: a flat line, and the progress.
        painter.setPen(QColor::fromRgb(EnvelopeColor).darker(300));
        painter.drawLine(area.left(), middle, area.right(), middle);
        if (FLoader->Busy()) {
            const double progress = FLoader->Progress();
            const QColor envelope = QColor::fromRgb(EnvelopeColor);
            painter.fillRect(0, height() - 4, static_cast<int>(std::lround(width() * progress)), 4,
                             envelope);
            painter.setPen(envelope);
            // Rounding down keeps the text from reading 100 early: 0.999 shows as 99.
            painter.drawText(
                rect(), Qt::AlignCenter,
                tr("Reading the track... %1 %").arg(static_cast<int>(std::floor(progress * 100))));
        }
        return;
    }

    EnsureColumns();
    // Fits a span of 65536 levels into the height. At 101 pixels the middle is 50, so a maximum of
    // 32767 reaches row 0 and a minimum of -32768 reaches row 100.
    const double scale = (height() - 1) / 65536.0;
    std::vector<QLine> lines;
    lines.reserve(static_cast<std::size_t>(area.width()));
    // Only columns inside the area to repaint are drawn, which keeps a moving position line cheap.
    const int last = std::min(area.right(), static_cast<int>(FColumns.size()) - 1);
    for (int x = std::max(area.left(), 0); x <= last; ++x) {
        const Peak& peak = FColumns[static_cast<std::size_t>(x)];
        const int top = middle - static_cast<int>(std::lround(peak.max * scale));
        const int bottom = middle - static_cast<int>(std::lround(peak.min * scale));
        lines.emplace_back(x, top, x, bottom);
    }
    painter.setPen(QColor::fromRgb(EnvelopeColor));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));

    const auto drawMark = [&](qint64 frame, QRgb color, Qt::PenStyle style) {
        if (frame == NoFrame) {
            return;
        }
        const int x = ColumnOf(frame);
        if (x < area.left() || x > area.right()) {
            return;
        }
        painter.setPen(QPen(QColor::fromRgb(color), 1, style));
        painter.drawLine(x, 0, x, height() - 1);
    };
    // Later lines cover earlier ones, so the position stays visible where it meets a mark.
    for (const qint64 mark : FMarks) {
        drawMark(mark, MarkColor, Qt::DashLine);
    }
    drawMark(FUserMark, UserMarkColor, Qt::SolidLine);
    drawMark(FPosition, PositionColor, Qt::SolidLine);
}

void TWaveformView::mousePressEvent(QMouseEvent* event) {
    // Without frames there is nothing to point at, so the press gets QWidget's default handling.
    if (!FSummary || Frames() == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const qint64 frame = FrameAt(static_cast<int>(event->position().x()));
    const bool marking =
        event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ShiftModifier));
    if (marking) {
        SetUserMark(frame);
        emit UserMarkChanged(frame);
    } else if (event->button() == Qt::LeftButton) {
        // FPosition is not moved here; the line follows when SetPosition is called.
        emit PlayFrom(frame);
    }
    event->accept();
}
