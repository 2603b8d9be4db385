#pragma once
// The extended M3U playlist file: one block per entry, each a run of
// "#EXTINF:" key lines closed by the entry's plain line, every line ended by
// CR LF, UTF-8 without a byte-order mark. Widget-free so that command-line
// tools can read and write playlists too.

#include "playlist/TM3UData.h"
#include "playlist/TM3UList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class M3UFile {
public:
    M3UFile() = delete;

    // Writes the entries first to last, `lines[i]` being entry i's plain
    // line. Creates or truncates the file; throws std::runtime_error when it
    // cannot be created. From there on nothing is thrown: writing stops at an
    // empty slot, at an index outside `lines` or `entries`, or at a write
    // error, and the blocks written so far stay in the file. last < first
    // leaves the file empty. With `newOnly` the file must not exist yet (nor
    // a link of its name): it is created anew or the call throws.
    static void SaveRange(const QString& fileName, const QStringList& lines,
                          const TM3UList& entries, int first, int last, bool newOnly = false);

    // Replaces `lines` and `entries` by the file's blocks. A file that cannot
    // be read leaves both empty; a read error keeps the blocks read so far.
    static void Load(const QString& fileName, QStringList& lines, TM3UList& entries);

    // One entry's block, with its CR LF line ends.
    static QByteArray Block(const QString& line, const TM3UData& entry);

    // Appends the blocks of a whole file's bytes to `lines` and `entries`.
    // Lines end in CR LF, LF or CR; empty lines are skipped; a leading UTF-8
    // byte-order mark is ignored.
    static void Parse(const QByteArray& bytes, QStringList& lines, TM3UList& entries);
};
