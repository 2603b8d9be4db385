#pragma once
// Where the main window finds the MP3 encoder it hands its sessions to: the
// program it runs and the library it probes at start-up, both named by the
// settings under kEncoderKey of HKEY_CURRENT_USER, where the hand-off also
// publishes the session playlist. UI thread only.

#include <QString>
#include <QStringList>

#include <optional>

namespace kavoth {

extern const QString kEncoderKey;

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

} // namespace kavoth
