#pragma once
// What export and the MP3 encoder hand-off need beside the playlist file
// itself: bringing the playlist's paths up to date from the track names, and
// where the encoder program and its library are found (the settings under
// kEncoderKey of HKEY_CURRENT_USER name them). UI thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TM3uListBox;

namespace kavoth::playlist {

extern const QString kEncoderKey;

// Entry i and line i of `list` become `folder` + "/" + trackNames[i], for
// every name in order. Throws std::out_of_range at a name without an entry;
// the entries before it keep their new paths.
void UpdatePlaylistPaths(TM3uListBox& list, const QString& folder, const QStringList& trackNames);

extern const QString kDefaultEncoderFolder;
extern const QString kDefaultEncoderProgram;
extern const QString kDefaultEncoderLibrary;

// The encoder program from the settings "Path" (`folder`) and "Filename"
// (`fileName`). The folder ".\" (or "." in any spelling) is the folder of
// the running program; an empty folder gives the file name alone. A name
// ending in ".exe" that does not exist falls back to the same name without
// ".exe" when that one exists, so Windows-style settings find a native
// program. Relative paths are taken from the current folder.
QString EncoderProgramPath(QString folder, const QString& fileName);
// The nine entry points the encoder library must offer.
const QStringList& EncoderEntryPoints();
// The warning for `library` when it loaded but lacks entry points
// (`missing`); empty when it has them all, and when it did not load at all
// (no `missing`), which is not reported.
QString EncoderLibraryWarning(const QString& library, const std::optional<QStringList>& missing);

} // namespace kavoth::playlist
