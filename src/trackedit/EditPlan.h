#pragma once
// What an edit does to the names in the tracks' folders once its new files
// are written, and how to finish or undo that from any point in between.
//
// Each written file has a hidden temporary name beside the track it
// becomes (".NAME.kavoth-edit-PID-N"). Each track that is replaced or
// removed gets a hidden second name (".NAME.kavoth-keep-PID-N") before any
// name changes, so that until the edit is tidied both the old tracks and
// the new files are on the disk. Naming in, tidying and undoing go step by
// step, and each step first looks at what the disk holds: run again after
// a crash part-way, each skips what is done and ends where it would have.
//
// A plan read back from a journal file is outside input. It is taken only
// when every path is absolute and clean and every hidden name has exactly
// the form above, beside its own track; then the only names it ever
// changes are those hidden names and its tracks, the latter only by the
// planned renames and removals, and a track is removed only while it is
// one file with its second name.
//
// Threads: one thread at a time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavoth::trackedit {

class EditPlan {
public:
    enum class Kind {
        New,     // `temp` is given the free name `track`
        Replace, // `temp` is renamed over `track`, which is kept as `keep` till then
        Remove,  // `track` goes; it is kept as `keep` till the edit is tidied
    };
    struct Entry {
        Kind kind;
        QString track;
        QString temp; // New, Replace
        QString keep; // Replace, Remove
    };

    // Adds a step for the track at `track` (made absolute) and picks the
    // free hidden names it needs; returns the temporary name the new file
    // is to be written under, for New and Replace.
    QString AddNew(const QString& track);
    QString AddReplace(const QString& track);
    void AddRemove(const QString& track);

    const std::vector<Entry>& entries() const { return entries_; }
    // The folders the tracks are in, each once.
    QStringList Folders() const;
    // The tracks' file names, for the user.
    QStringList TrackNames() const;

    // Gives each track to be replaced or removed its second name, and puts
    // the names on the disk. Throws EditFailed.
    void MakeKeeps() const;
    // Gives the new files their names, replaces the tracks and removes the
    // ones that go, then puts the names on the disk. Steps already made are
    // skipped. Throws EditFailed, and when a new name has been taken by
    // another file.
    void NameIn() const;
    // After NameIn: drops the hidden names and puts that on the disk.
    // Throws EditFailed.
    void Tidy() const;
    // Puts every track back as it was and removes the new files and the
    // hidden names, whichever steps were made. Throws EditFailed.
    void RollBack() const;

    // A new file's name is taken by a file that is not the new one: it
    // cannot be named in.
    bool Blocked() const;
    // Every hidden name RollBack needs is still there.
    bool CanRollBack() const;

    // The steps as lines of text, and back. FromLines throws EditFailed for
    // lines this program did not write.
    QByteArray Lines() const;
    static EditPlan FromLines(const QList<QByteArray>& lines);

private:
    std::vector<Entry> entries_;
};

} // namespace kavoth::trackedit
