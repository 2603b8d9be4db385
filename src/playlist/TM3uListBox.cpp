/*
 * Keeps two lists in step, the widget's text rows and the cloned entries in FEntries, so that one
 * index serves both. Add, Insert, Delete and Clear change both sides within one call, and
 * LoadFromFile refills both from local lists. Saving hands rows and entries together to M3UFile.
 */
#include "playlist/TM3uListBox.h"

#include "playlist/M3UFile.h"

#include <memory>
#include <stdexcept>
#include <string>

TM3uListBox::TM3uListBox(QWidget* parent) : QListWidget(parent) {
    // Entry i belongs to line i: a sorted box would part them.
    setSortingEnabled(false);
    setVisible(false);
}

TM3uListBox::~TM3uListBox() = default;

int TM3uListBox::EntryCount() const {
    return count();
}

TM3UData& TM3uListBox::Entries(int index) {
    TM3UData* entry = FEntries.Items(index);
    // A reference cannot be null, so an index without an entry has to end in an exception.
    if (entry == nullptr) {
        throw std::out_of_range("Empty playlist entry (" + std::to_string(index) + ")");
    }
    return *entry;
}

QStringList TM3uListBox::Lines() const {
    QStringList lines;
    lines.reserve(count());
    for (int i = 0; i < count(); ++i) {
        lines.append(item(i)->text());
    }
    return lines;
}

QString TM3uListBox::Line(int index) const {
    const QListWidgetItem* line = item(index);
    return line != nullptr ? line->text() : QString();
}

void TM3uListBox::SetLine(int index, const QString& text) {
    if (QListWidgetItem* line = item(index)) {
        line->setText(text);
    }
}

void TM3uListBox::SaveToFile(const QString& fileName) const {
    // With no rows the last index below would be -1.
    if (EntryCount() > 0) {
        SaveRangeToFile(fileName, 0, EntryCount() - 1);
    }
}

// All rows are passed even for a part, because `first` and `last` count from the start of the full
// list.
void TM3uListBox::SaveRangeToFile(const QString& fileName, int first, int last) const {
    M3UFile::SaveRange(fileName, Lines(), FEntries, first, last);
}

void TM3uListBox::LoadFromFile(const QString& fileName) {
    // The old list is gone before the file is read, whatever Load then finds.
    Clear();
    QStringList lines;
    TM3UList entries;
    M3UFile::Load(fileName, lines, entries);
    for (int i = 0; i < entries.Count(); ++i) {
        addItem(lines.at(i));
        FEntries.Add(entries.Items(i)->Clone());
    }
}

void TM3uListBox::Add(const QString& text, const TM3UData& entry) {
    FEntries.Add(entry.Clone());
    addItem(text);
}

void TM3uListBox::Insert(int index, const QString& text, const TM3UData& entry) {
    // Both counts are checked before either list changes, so a refused index leaves them in step;
    // an index equal to count() appends.
    if (index < 0 || index > count() || index > FEntries.Count()) {
        return;
    }
    FEntries.Insert(index, entry.Clone());
    insertItem(index, text);
}

void TM3uListBox::Remove(const QString& text) {
    for (int i = 0; i < count(); ++i) {
        if (QString::compare(item(i)->text(), text, Qt::CaseInsensitive) == 0) {
            Delete(i);
            return;
        }
    }
}

void TM3uListBox::Delete(int index) {
    if (index < 0 || index >= EntryCount()) {
        return;
    }
    FEntries.Delete(index);
    // takeItem hands the line's ownership to the caller.
    std::unique_ptr<QListWidgetItem> line(takeItem(index));
}

void TM3uListBox::Clear() {
    FEntries.Clear();
    clear();
}
