/*
 * Estimates how many bytes a scheduled recording will take, finds how much room its folder's file
 * system has, and words a warning when the first exceeds the second. The three steps share no
 * state; the caller carries the numbers from one to the next, with -1 standing for unknown space.
 */
#include "main/FreeSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

constexpr std::int64_t kWaveHeaderBytes = 44;

// Counts wall-clock seconds with no time zone conversion and drops fractions: 1899-12-31
// 00:01:00.900 gives 86460.
std::int64_t CalendarSeconds(const QDateTime& moment) {
    return QDate(1899, 12, 30).daysTo(moment.date()) * 86400 +
           moment.time().msecsSinceStartOfDay() / 1000;
}

QString Megabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + " MB";
}

} // namespace

std::int64_t FreeSpace::BytesAvailable(const QString& folder) {
    // A track folder is created when recording starts; until then its
    // nearest existing parent tells which file system it will be on.
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    // Climbs one level per pass, from /music/new/take to /music if only that exists. The root is
    // its own parent, which ends the loop even when nothing exists.
    while (!QDir(existing).exists()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) {
            break;
        }
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady()) {
        return -1;
    }
    return storage.bytesAvailable();
}

std::int64_t FreeSpace::BytesNeeded(std::int64_t bytesPerSecond, const QDateTime& start,
                                    const QDateTime& stop, const QDateTime& now) {
    // With start 20:00, now 20:10 and stop 20:30, 1200 seconds remain; at 176400 bytes per second
    // that needs 211680044 bytes, header included.
    const std::int64_t begin = std::max(CalendarSeconds(start), CalendarSeconds(now));
    const std::int64_t seconds = std::max<std::int64_t>(1, CalendarSeconds(stop) - begin);
    return bytesPerSecond * seconds + kWaveHeaderBytes;
}

QString FreeSpace::Warning(std::int64_t needed, std::int64_t available) {
    if (available < 0 || needed <= available) {
        return QString();
    }
    return QString("The scheduled recording needs about %1, but the output folder has only %2 "
                   "free. The timer is on; free some space or choose another folder before the "
                   "start time.")
        .arg(Megabytes(needed), Megabytes(available));
}
