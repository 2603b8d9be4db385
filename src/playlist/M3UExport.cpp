/*
 * Writes new track paths into both the playlist's entries and its lines; the folder form builds
 * full paths and hands them to the other.
 */
#include "playlist/M3UExport.h"

#include "playlist/TM3uListBox.h"

namespace kavoth::playlist {

void UpdatePlaylistPaths(TM3uListBox& list, const QString& folder, const QStringList& trackNames) {
    QStringList paths;
    for (const QString& name : trackNames) {
        paths << folder + "/" + name;
    }
    UpdatePlaylistPaths(list, paths);
}

void UpdatePlaylistPaths(TM3uListBox& list, const QStringList& trackPaths) {
    // Entries beyond the last path stay unchanged.
    for (int i = 0; i < trackPaths.size(); ++i) {
        list.Entries(i).SetFileName(trackPaths.at(i));
        list.SetLine(i, trackPaths.at(i));
    }
}

} // namespace kavoth::playlist
