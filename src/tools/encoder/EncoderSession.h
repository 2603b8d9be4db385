#pragma once
// What the recorder hands over: the settings value naming the session
// playlist, and the tracks that playlist lists. UI thread.

#include "EncodeTask.h"

#include <QDir>
#include <QString>

#include <vector>

class TM3UData;

namespace kavoth::encoder {

class EncoderSession {
public:
    EncoderSession() = delete;

    // The settings key the recorder writes "SessionFile" under.
    static const QString kKey;

    // The session playlist's path, empty when the recorder has written none.
    static QString SessionFileFromSettings();

    // One task per playlist entry, in playlist order. A playlist that cannot
    // be read gives no tasks.
    static std::vector<EncodeTask> TasksFromPlaylist(const QString& playlistPath);

    // The track is the entry's FileName, or its plain line when FileName is
    // empty; a relative path is taken from `base`. The MP3 is the track's
    // path with ".mp3" in place of its extension; the title is its file
    // name without the extension; a year of "0" means none.
    static EncodeTask TaskFor(const QString& line, const TM3UData& entry, const QDir& base);
};

} // namespace kavoth::encoder
