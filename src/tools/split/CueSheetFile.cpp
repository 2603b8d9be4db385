#include "CueSheetFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kavoth::split {

SplitError CueSheetFile::Error(const QString& path, const CueError& error) {
    const QString where = error.line() > 0 ? QString("'%1' line %2").arg(path).arg(error.line())
                                           : QString("'%1'").arg(path);
    return SplitError(kExitSheet, where + ": " + QString::fromUtf8(error.what()));
}

CueSheet CueSheetFile::Read(const QString& path) {
    // Far more than a sheet of 99 tracks with all their data takes.
    constexpr qint64 kMaxSheetBytes = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw SplitError(
            kExitSheet,
            QString("cannot read the cue sheet '%1': %2").arg(path, file.errorString()));
    }
    if (file.size() > kMaxSheetBytes) {
        throw SplitError(kExitSheet, QString("'%1' is too large for a cue sheet").arg(path));
    }
    const QByteArray bytes = file.read(kMaxSheetBytes + 1);
    try {
        return CueSheet::Parse(bytes);
    } catch (const CueError& error) {
        throw Error(path, error);
    }
}

void CueSheetFile::TakeSourceData(const CueSheet& sheet, SplitConfig& config) {
    if (config.artist.isEmpty()) {
        config.artist = sheet.performer;
    }
    if (config.album.isEmpty()) {
        config.album = sheet.title;
    }
    if (config.genre.isEmpty()) {
        config.genre = sheet.genre;
    }
    // REM DATE is the year, or a date that starts with it.
    static const QRegularExpression year(QStringLiteral("^(\\d{1,5})(\\D|$)"));
    const QRegularExpressionMatch match = year.match(sheet.date.trimmed());
    if (config.year == 0 && match.hasMatch() && match.captured(1).toInt() <= 65535) {
        config.year = match.captured(1).toInt();
    }
}

// The tracks found, as a sheet of the input: each track's exact start, and
// its exact end where it does not run on to the next track or to the end of
// the input (a run-out, a source that ran out).
CueSheet CueSheetFile::Of(const SplitConfig& config, const SplitOutcome& outcome) {
    CueSheet sheet;
    sheet.file = QFileInfo(config.input).fileName();
    sheet.performer = config.artist;
    sheet.title = config.album;
    sheet.genre = config.genre;
    sheet.date = config.year > 0 ? QString::number(config.year) : QString();
    const std::int64_t inputEnd = outcome.inputFrames > 0 ? outcome.inputFrames : outcome.endFrame;
    for (std::size_t i = 0; i < outcome.tracks.size(); ++i) {
        const TrackInfo& t = outcome.tracks[i];
        CueTrack track;
        track.number = static_cast<int>(i + 1);
        const qsizetype dot = t.fileName.lastIndexOf(u'.');
        track.title = dot > 0 ? t.fileName.left(dot) : t.fileName;
        track.start = CueSheet::FrameAt(t.startFrame, outcome.sampleRate);
        track.startSample = t.startFrame;
        const std::int64_t end = t.startFrame + t.spanFrames;
        const std::int64_t next =
            i + 1 < outcome.tracks.size() ? outcome.tracks[i + 1].startFrame : inputEnd;
        if (end != next) {
            track.endSample = end;
        }
        sheet.tracks.push_back(track);
    }
    return sheet;
}

} // namespace kavoth::split
