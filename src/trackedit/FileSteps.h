#pragma once
// The changes the track editor makes on the disk, one call each: creating,
// finishing and syncing a written file, linking, renaming and removing
// names, syncing a folder. Each is announced as a named step before it is
// made, so that a test can stop the program between any two of them, as a
// crash or a power cut would.
//
// The failures throw EditFailed with a sentence for the user.
//
// Threads: any; the step hook is process-wide.

#include <QString>

#include <functional>
#include <stdexcept>

namespace kavoth::trackedit {

// Told before each step with the step's name ("create", "finish", "sync",
// "link", "rename", "unlink", "sync folder", "journal: create",
// "journal: sync", "journal: writing", "journal: committing",
// "journal: rolling back", "journal: sync folder", "journal: remove") and
// the file or folder it acts on. It may throw, which fails the step.
using StepHook = std::function<void(const char* step, const QString& path)>;

// Sets the hook for the whole process; an empty one removes it. For tests.
void SetStepHook(StepHook hook);

// Why an edit or its recovery could not go on, for the user.
class EditFailed : public std::runtime_error {
public:
    explicit EditFailed(const QString& message) : std::runtime_error(message.toStdString()) {}
};

namespace steps {

// Calls the hook, if there is one.
void Announce(const char* step, const QString& path);

QString Name(const QString& path);
QString SystemError(int error);

// Whether a name is there (a link is not followed). Throws when the folder
// cannot be read.
bool Exists(const QString& path);
// Whether both names are there and are one file.
bool SameFile(const QString& a, const QString& b);

void Link(const QString& from, const QString& to);
void Rename(const QString& from, const QString& to);
void Unlink(const QString& path);
// Puts the folder's names on the disk.
void SyncFolder(const QString& folder);

} // namespace steps

} // namespace kavoth::trackedit
