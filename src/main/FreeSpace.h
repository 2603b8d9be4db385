#pragma once
// Whether a scheduled recording fits in the output folder: the bytes the
// span needs at the recording format against the folder's free space.
// Plain functions, any thread.

#include <QDateTime>
#include <QString>

#include <cstdint>

class FreeSpace {
public:
    // Free bytes for an ordinary user in `folder`, or -1 when unknown.
    static std::int64_t BytesAvailable(const QString& folder);

    // Bytes a recording from the later of `start` and `now` to `stop` needs.
    // Moments compare as calendar values. A schedule whose stop lies before
    // the start of recording still records about one second.
    static std::int64_t BytesNeeded(std::int64_t bytesPerSecond, const QDateTime& start,
                                    const QDateTime& stop, const QDateTime& now);

    // The warning for a span that does not fit, or empty when it does
    // (or when the free space is unknown).
    static QString Warning(std::int64_t needed, std::int64_t available);
};
