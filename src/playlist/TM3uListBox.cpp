/*
 * Keeps two parallel lists, FLines and FEntries, in step by changing both wherever a row is added
 * or removed. Callers' entries go in as clones, so the box owns what it holds. Positions are
 * mostly judged by the line count, which speaks for both lists only while that pairing lasts.
 */
#include "playlist/TM3uListBox.h"

#include "playlist/M3UFile.h"

#include <stdexcept>
#include <string>

TM3uListBox::TM3uListBox() = default;

TM3uListBox::~TM3uListBox() = default;

int TM3uListBox::EntryCount() const {
    return static_cast<int>(FLines.size());
}

TM3UData& TM3uListBox::Entries(int index) {
    TM3UData* entry = FEntries.Items(index);
    if (entry == nullptr) {
        throw std::out_of_range("Empty playlist entry (" + std::to_string(index) + ")");
    }
    return *entry;
}

QStringList TM3uListBox::Lines() const {
    return FLines;
}

QString TM3uListBox::Line(int index) const {
    return index >= 0 && index < EntryCount() ? FLines.at(index) : QString();
}

void TM3uListBox::SetLine(int index, const QString& text) {
    if (index >= 0 && index < EntryCount()) {
        FLines[index] = text;
    }
}

void TM3uListBox::SaveToFile(const QString& fileName) const {
    if (EntryCount() > 0) {
        SaveRangeToFile(fileName, 0, EntryCount() - 1);
    }
}

void TM3uListBox::SaveRangeToFile(const QString& fileName, int first, int last) const {
    M3UFile::SaveRange(fileName, Lines(), FEntries, first, last);
}

void TM3uListBox::LoadFromFile(const QString& fileName) {
    Clear();
    QStringList lines;
    TM3UList entries;
    M3UFile::Load(fileName, lines, entries);
    for (int i = 0; i < entries.Count(); ++i) {
        FLines.append(lines.at(i));
        FEntries.Add(entries.Items(i)->Clone());
    }
}

void TM3uListBox::Add(const QString& text, const TM3UData& entry) {
    // Cloning and adding the entry comes first, so if that throws, no line is left without an
    // entry.
    FEntries.Add(entry.Clone());
    FLines.append(text);
}

void TM3uListBox::Insert(int index, const QString& text, const TM3UData& entry) {
    if (index < 0 || index > EntryCount() || index > FEntries.Count()) {
        return;
    }
    FEntries.Insert(index, entry.Clone());
    FLines.insert(index, text);
}

void TM3uListBox::Remove(const QString& text) {
    for (int i = 0; i < EntryCount(); ++i) {
        if (QString::compare(FLines.at(i), text, Qt::CaseInsensitive) == 0) {
            Delete(i);
            // Going on after the Delete would skip a row, since the later rows have moved down by
            // one.
            return;
        }
    }
}

void TM3uListBox::Delete(int index) {
    if (index < 0 || index >= EntryCount()) {
        return;
    }
    // The entry goes first because its list throws on a bad index; the line is then still in
    // place.
    FEntries.Delete(index);
    FLines.removeAt(index);
}

void TM3uListBox::Clear() {
    FEntries.Clear();
    FLines.clear();
}
