#pragma once
// The envelope of one whole track, left to right across the widget, with
// the playing position, the suggested cut marks and the user's own mark.
//
// Showing a track:
//   SetTrack(path)      reads the track's summary from its cache beside the
//                       track, or computes it on a worker thread (and caches
//                       it); a bar shows the progress meanwhile. Another
//                       SetTrack, SetSummary or Clear stops that work.
//   SetSummary(summary) shows a summary the caller already has (the one the
//                       recorder builds while it records).
//   Clear()             the empty look: no track.
// Marks, all in frames of the track:
//   SetPosition(frame)  the playing position; NoFrame hides it.
//   SetMarks(frames)    suggested cut points, drawn as dashed lines.
//   SetUserMark(frame)  the user's mark (NoFrame for none), also set by the
//                       user: right-click or Shift+click; UserMarkChanged
//                       tells of it.
// A plain click emits PlayFrom(frame) for the frame under the pointer.
//
// The envelope of both channels together (the lowest and highest sample of
// either) is drawn: the channels of a record or a tape differ little, and
// one envelope uses the whole height. Painting uses columns reduced from the
// summary once per width and summary, so a 3-hour track costs no more to
// repaint than a short one; moving the position repaints only the two
// columns concerned.
//
// UI thread only.

#include "controls/PeakLoader.h"
#include "engine/PeakSummary.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class TWaveformView : public QWidget {
    Q_OBJECT

public:
    using Summary = PeakLoader::Summary;
    static constexpr qint64 NoFrame = -1;

    static constexpr QRgb BackgroundColor = 0xFF000000;
    static constexpr QRgb EnvelopeColor = 0xFF00FF00;
    static constexpr QRgb PositionColor = 0xFFFFFFFF;
    static constexpr QRgb MarkColor = 0xFFFFD000;
    static constexpr QRgb UserMarkColor = 0xFFFF3030;

    // `compute` replaces how the worker obtains a summary, for tests.
    explicit TWaveformView(QWidget* parent = nullptr, PeakLoader::Compute compute = {});

    void SetTrack(const QString& path);
    void SetSummary(Summary summary);
    void Clear();

    // The track shown (empty when none or when a summary was given).
    QString Track() const { return FTrack; }
    // The summary shown; null while there is none or it is being obtained.
    const Summary& CurrentSummary() const { return FSummary; }
    // The frames of the track shown, 0 when none.
    qint64 Frames() const { return FSummary ? FSummary->Frames() : 0; }
    // A summary is being obtained, and how far that has got (0 to 1).
    bool Loading() const { return FLoader->Busy(); }
    double LoadProgress() const { return FLoader->Progress(); }

    qint64 Position() const { return FPosition; }
    void SetPosition(qint64 frame);
    const std::vector<qint64>& Marks() const { return FMarks; }
    void SetMarks(std::vector<qint64> frames);
    qint64 UserMark() const { return FUserMark; }
    void SetUserMark(qint64 frame);

    // The frame at the left edge of column x, and the column of a frame.
    qint64 FrameAt(int x) const;
    int ColumnOf(qint64 frame) const;

    // How many times the envelope has been reduced to columns: once per
    // summary and width, never per paint.
    int Reductions() const { return FReductions; }

    QSize sizeHint() const override { return {600, 120}; }
    QSize minimumSizeHint() const override { return {100, 40}; }

signals:
    void PlayFrom(qint64 frame);
    void UserMarkChanged(qint64 frame);
    // SetTrack's summary is shown, or could not be obtained.
    void TrackLoaded(const QString& path);
    void TrackFailed(const QString& path, const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ShowSummary(Summary summary);
    void UpdateColumn(qint64 frame);
    void EnsureColumns();

    PeakLoader* FLoader;
    QString FTrack;
    Summary FSummary;
    std::vector<kavoth::engine::Peak> FColumns;
    bool FColumnsValid = false;
    int FReductions = 0;
    qint64 FPosition = NoFrame;
    std::vector<qint64> FMarks;
    qint64 FUserMark = NoFrame;
};
