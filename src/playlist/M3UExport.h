#pragma once
// What export and the MP3 encoder hand-off need beside the playlist file
// itself: bringing the playlist's paths up to date from the track names.
// UI thread only.

#include <QString>
#include <QStringList>

class TM3uListBox;

namespace kavoth::playlist {

// Entry i and line i of `list` become `folder` + "/" + trackNames[i], for
// every name in order. Throws std::out_of_range at a name without an entry;
// the entries before it keep their new paths.
void UpdatePlaylistPaths(TM3uListBox& list, const QString& folder, const QStringList& trackNames);
// Entry i and line i of `list` become trackPaths[i].
void UpdatePlaylistPaths(TM3uListBox& list, const QStringList& trackPaths);

} // namespace kavoth::playlist
