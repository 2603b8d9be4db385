/*
 * Cuts paths at '/' purely as text, without looking at the disk.
 */
#include "playlist/TFileInfo.h"

namespace {
constexpr QChar separator = u'/';
}

QString TFileInfo::ExtractName(const QString& path) {
    // Without a separator lastIndexOf gives -1, so the cut starts at 0.
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString TFileInfo::RemoveTrailingSlashes(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == separator) {
        --end;
    }
    return path.left(end);
}
