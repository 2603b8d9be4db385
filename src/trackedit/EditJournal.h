#pragma once
// The note an edit keeps in the journal folder while it changes the tracks'
// folders: its plan and how far it has got. Found at the next start after
// a crash, it says whether the edit is to be undone (its new files were not
// all written yet) or finished (they were, and naming them in had begun).
//
// The file is written whole under a temporary name, synced, renamed into
// place and the folder synced, so that it is always either the old note or
// the new one. The process that writes or recovers a journal holds a lock on
// it (flock), so that a second instance of the program starting up leaves
// an edit that is still at work alone.
//
// Threads: one thread at a time.

#include "trackedit/EditPlan.h"

#include <QString>

#include <memory>

namespace kavoth::trackedit {

enum class EditState {
    Writing,     // the new files are being written: undo
    Committing,  // all of them are complete and on the disk: finish
    RollingBack, // naming in failed part-way: undo
};

class EditJournal {
public:
    // Writes a new journal of `plan` in `state` into `folder`, made if it is
    // not there. Throws EditFailed.
    EditJournal(const QString& folder, const EditPlan& plan, EditState state);
    // Lets go of the file (and its lock); it stays unless removed.
    ~EditJournal();
    EditJournal(const EditJournal&) = delete;
    EditJournal& operator=(const EditJournal&) = delete;

    // The journal at `path`, locked and read, for finishing an interrupted
    // edit. Null when it has gone or another process holds it. Throws
    // EditFailed when it cannot be read or this program did not write it.
    static std::unique_ptr<EditJournal> Take(const QString& path);
    // Whether a file name in the journal folder is one of its journals, or
    // a journal being written.
    static bool IsJournalName(const QString& name);
    static bool IsUnfinishedJournalName(const QString& name);
    // Removes the journal being written at `path` unless a process is
    // still writing it: one left by a crash said nothing yet.
    static void RemoveAbandoned(const QString& path);

    const EditPlan& plan() const { return plan_; }
    EditState state() const { return state_; }
    const QString& path() const { return path_; }

    // Rewrites the journal in `state`. Throws EditFailed.
    void Set(EditState state);
    // Removes the journal and puts that on the disk. Throws EditFailed.
    void Remove();

private:
    EditJournal(const QString& path, int fd, EditPlan plan, EditState state);
    void Write(EditState state);

    QString folder_;
    QString path_;
    EditPlan plan_;
    EditState state_;
    int fd_ = -1; // holds the lock
};

} // namespace kavoth::trackedit
