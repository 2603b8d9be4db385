#include "playlist/M3UExport.h"

#include "playlist/TM3uListBox.h"

namespace kavoth::playlist {

void UpdatePlaylistPaths(TM3uListBox& list, const QString& folder, const QStringList& trackNames) {
    for (int i = 0; i < trackNames.size(); ++i) {
        const QString path = folder + "/" + trackNames.at(i);
        list.Entries(i).SetFileName(path);
        list.SetLine(i, path);
    }
}

} // namespace kavoth::playlist
