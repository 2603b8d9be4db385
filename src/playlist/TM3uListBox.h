#pragma once
// The track list's playlist: one text line per track (its file name, later
// its full path) and, in step with it, one playlist entry per line. Line i
// always belongs to entry i. Never shown and never sorted. Qt Core only; UI
// thread only.

#include "playlist/TM3UData.h"
#include "playlist/TM3UList.h"

#include <QStringList>

class TM3uListBox {
public:
    TM3uListBox();
    ~TM3uListBox();
    TM3uListBox(const TM3uListBox&) = delete;
    TM3uListBox& operator=(const TM3uListBox&) = delete;

    int EntryCount() const;
    // The entry of line `index`, still owned by the box; its fields may be
    // changed in place. Throws std::out_of_range outside the list.
    TM3UData& Entries(int index);

    QStringList Lines() const;
    QString Line(int index) const;
    // Replaces the text of line `index`; does nothing outside the list.
    void SetLine(int index, const QString& text);

    // Writes the whole list; with no lines it does nothing at all, so an
    // existing file keeps its content. Throws std::runtime_error when the
    // file cannot be created.
    void SaveToFile(const QString& fileName) const;
    // Writes entries first to last (see M3UFile::SaveRange).
    void SaveRangeToFile(const QString& fileName, int first, int last) const;
    // Replaces the whole list by the file's content; nothing is reported.
    void LoadFromFile(const QString& fileName);

    // Appends `text` as a line and a copy of `entry`; the caller keeps
    // `entry`.
    void Add(const QString& text, const TM3UData& entry);
    // The same, as line `index` (0..EntryCount()); does nothing outside.
    void Insert(int index, const QString& text, const TM3UData& entry);
    // Removes the first line equal to `text` without regard to letter case,
    // with its entry; does nothing when there is none.
    void Remove(const QString& text);
    // Removes line `index` with its entry; does nothing outside the list.
    void Delete(int index);
    void Clear();

private:
    QStringList FLines;
    TM3UList FEntries;
};
