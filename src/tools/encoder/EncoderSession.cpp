/*
 * Finds the session playlist and turns its entries into encode tasks. The path comes from the
 * settings, M3UFile loads the playlist into plain lines and parsed entries, and TaskFor combines
 * each such pair into source, target and tags.
 */
#include "EncoderSession.h"

#include "playlist/M3UFile.h"
#include "settings/KVRegistry.h"

#include <QFileInfo>

namespace kavoth::encoder {

const QString EncoderSession::kKey = QStringLiteral("SOFTWARE\\Kavoth\\Kavoth MP3 Encoder");

QString EncoderSession::SessionFileFromSettings() {
    return settings::RegReadString(kKey, QStringLiteral("SessionFile"), QString());
}

std::vector<EncodeTask> EncoderSession::TasksFromPlaylist(const QString& playlistPath) {
    QStringList lines;
    TM3UList entries;
    M3UFile::Load(playlistPath, lines, entries);
    const QDir base = QFileInfo(playlistPath).absoluteDir();
    std::vector<EncodeTask> tasks;
    // Lines and entries are paired by index, so the shorter of the two lists sets the limit.
    const int count = std::min(static_cast<int>(lines.size()), entries.Count());
    for (int i = 0; i < count; ++i) {
        if (const TM3UData* entry = entries.Items(i)) {
            tasks.push_back(TaskFor(lines.at(i), *entry, base));
        }
    }
    return tasks;
}

EncodeTask EncoderSession::TaskFor(const QString& line, const TM3UData& entry, const QDir& base) {
    const QString track = entry.FileName().isEmpty() ? line : entry.FileName();
    const QFileInfo info(base, track);
    const QString source = QDir::cleanPath(info.absoluteFilePath());
    const QString suffix = info.suffix();
    // The extra 1 drops the dot: "take.1.wav" has the suffix "wav" and the stem "take.1", giving
    // "take.1.mp3" and the title "take.1".
    const QString stem = suffix.isEmpty() ? source : source.left(source.size() - suffix.size() - 1);

    EncodeTask task;
    task.source = source;
    task.target = stem + QStringLiteral(".mp3");
    task.tags.artist = entry.Artist();
    task.tags.album = entry.Album();
    task.tags.year = entry.Year() == QStringLiteral("0") ? QString() : entry.Year();
    task.tags.genre = entry.Genre();
    task.tags.title = info.completeBaseName();
    return task;
}

} // namespace kavoth::encoder
