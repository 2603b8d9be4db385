/*
 * Stores an edit's plan and state as a small text file and reads it back after an interruption.
 * The constructor and Set both go through Write, which swaps in a complete new file, while Take
 * turns such a file back into an object with the same plan and state. fd_ stays open for as long
 * as the journal is held, because closing it gives up the lock. Remove is the last call of an
 * edit; destroying the object without it leaves the file for a later Take.
 */
#include "trackedit/EditJournal.h"

#include "trackedit/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace kavoth::trackedit {

using namespace steps;

namespace {

constexpr char kFirstLine[] = "kavoth edit journal 1";
// A journal lists a few dozen names; anything larger is not one.
constexpr off_t kMaxJournalBytes = 1 << 20;

// These words are the file format: Write stores them and Take compares against them, so changing
// one makes journals already on disk unreadable.
const char* StateWord(EditState state) {
    switch (state) {
    case EditState::Writing:
        return "writing";
    case EditState::Committing:
        return "committing";
    case EditState::RollingBack:
        return "rolling-back";
    }
    return "";
}

// The step of putting the journal in place in `state`.
const char* StateStep(EditState state) {
    switch (state) {
    case EditState::Writing:
        return "journal: writing";
    case EditState::Committing:
        return "journal: committing";
    case EditState::RollingBack:
        return "journal: rolling back";
    }
    return "";
}

QByteArray Bytes(const QString& path) {
    return QFile::encodeName(path);
}

[[noreturn]] void Fail(const QString& path, int error) {
    throw EditFailed(
        QString("cannot write the edit journal '%1': %2").arg(path, SystemError(error)));
}

void SyncJournalFolder(const QString& folder) {
    Announce("journal: sync folder", folder);
    const int fd = ::open(Bytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // EINVAL is let through because some file systems cannot sync a folder at all; errno is saved
    // before close can change it.
    if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL)) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        Fail(folder, error);
    }
    ::close(fd);
}

// A file system without locks (some network ones) leaves the journals
// unlocked: an edit then relies on one instance of the program at a time.
bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP;
}

bool WriteAll(int fd, const QByteArray& text) {
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno, so one is supplied for the caller's message.
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

EditJournal::EditJournal(const QString& folder, const EditPlan& plan, EditState state)
    : folder_(folder), plan_(plan), state_(state) {
    static std::atomic<unsigned> serial{0};
    QDir().mkpath(folder);
    // Process ids are reused, so a journal left by an earlier run may hold the name; the serial
    // moves on until both it and its .new form are free.
    do {
        path_ = folder + QString("/edit-%1-%2.journal").arg(::getpid()).arg(serial++);
    } while (Exists(path_) || Exists(path_ + ".new"));
    // Write is called directly since Set would skip a state that is already current. A constructor
    // that throws gets no destructor call, so the descriptor has to be closed here.
    try {
        Write(state);
    } catch (...) {
        // In place but not on the disk: no file of the edit exists yet.
        if (fd_ >= 0) {
            ::unlink(Bytes(path_).constData());
            ::close(fd_);
        }
        throw;
    }
}

// Adopts a journal already on disk: fd must be open on path and, where locks work, locked. Nothing
// is written.
EditJournal::EditJournal(const QString& path, int fd, EditPlan plan, EditState state)
    : folder_(QFileInfo(path).path()), path_(path), plan_(std::move(plan)), state_(state), fd_(fd) {
}

EditJournal::~EditJournal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool EditJournal::IsJournalName(const QString& name) {
    static const QRegularExpression pattern("^edit-[0-9]+-[0-9]+\\.journal$");
    return pattern.match(name).hasMatch();
}

bool EditJournal::IsUnfinishedJournalName(const QString& name) {
    return name.endsWith(".new") && IsJournalName(name.chopped(4));
}

void EditJournal::Set(EditState state) {
    if (state != state_) {
        Write(state);
    }
}

// Locks and syncs the new file before renaming it over path_, so the name does not lead to a
// half-written journal or, where locks work, an unlocked one. If anything fails up to the rename,
// the new file is deleted and the earlier journal, its lock and state_ stay as they were.
void EditJournal::Write(EditState state) {
    const QByteArray text =
        QByteArray(kFirstLine) + "\nstate " + StateWord(state) + '\n' + plan_.Lines() + "end\n";
    const QString fresh = path_ + ".new";
    Announce("journal: create", fresh);
    const int fd = ::open(Bytes(fresh).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Fail(fresh, errno);
    }
    try {
        if ((::flock(fd, LOCK_EX | LOCK_NB) != 0 && !LocksUnsupported(errno)) ||
            !WriteAll(fd, text)) {
            Fail(fresh, errno);
        }
        Announce("journal: sync", fresh);
        if (::fsync(fd) != 0) {
            Fail(fresh, errno);
        }
        Announce(StateStep(state), path_);
        if (std::rename(Bytes(fresh).constData(), Bytes(path_).constData()) != 0) {
            Fail(path_, errno);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(Bytes(fresh).constData());
        throw;
    }
    // The new file is the journal now: its lock is the one that counts.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    // Set before the folder sync, because the name already leads to the new file even if that sync
    // throws.
    state_ = state;
    SyncJournalFolder(folder_);
}

void EditJournal::Remove() {
    Announce("journal: remove", path_);
    if (::unlink(Bytes(path_).constData()) != 0 && errno != ENOENT) {
        throw EditFailed(
            QString("cannot remove the edit journal '%1': %2").arg(path_, SystemError(errno)));
    }
    SyncJournalFolder(folder_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void EditJournal::RemoveAbandoned(const QString& path) {
    const int fd = ::open(Bytes(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    struct stat named {};
    // Only a lock that is really obtained allows the removal, so without lock support the file
    // stays. The device and inode check covers a writer that renamed the file to its final name
    // between the open and the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &status) == 0 &&
        ::lstat(Bytes(path).constData(), &named) == 0 && named.st_dev == status.st_dev &&
        named.st_ino == status.st_ino) {
        Announce("journal: remove", path);
        ::unlink(Bytes(path).constData());
    }
    ::close(fd);
}

std::unique_ptr<EditJournal> EditJournal::Take(const QString& path) {
    const auto unreadable = [](int error) {
        return EditFailed(QString("cannot read it: %1").arg(SystemError(error)));
    };
    int fd = -1;
    struct stat status {};
    // A journal rewritten while it is opened is opened again.
    for (int attempt = 0;; ++attempt) {
        fd = ::open(Bytes(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                return nullptr;
            }
            throw unreadable(errno);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && !LocksUnsupported(errno)) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                return nullptr; // its edit is at work in another process
            }
            throw unreadable(error);
        }
        struct stat named {};
        if (::fstat(fd, &status) != 0) {
            const int error = errno;
            ::close(fd);
            throw unreadable(error);
        }
        // Write replaces the file by rename, so the descriptor may be on the old one, whose lock
        // means nothing. Only when name and descriptor share device and inode is the lock the
        // journal's.
        if (::lstat(Bytes(path).constData(), &named) == 0 && named.st_dev == status.st_dev &&
            named.st_ino == status.st_ino) {
            break;
        }
        ::close(fd);
        // Gives up on the 102nd try, when attempt is 101, and answers as for a journal held
        // elsewhere.
        if (attempt > 100) {
            return nullptr;
        }
    }
    try {
        if (!S_ISREG(status.st_mode) || status.st_size > kMaxJournalBytes) {
            throw EditFailed(QString("it is not a journal file"));
        }
        QByteArray text(static_cast<qsizetype>(status.st_size), '\0');
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t n =
                ::read(fd, text.data() + done, static_cast<size_t>(text.size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw unreadable(errno);
            }
            if (n == 0) {
                break;
            }
            done += n;
        }
        text.truncate(done);

        QList<QByteArray> lines = text.split('\n');
        // The final newline makes split yield an empty last item. A journal with one entry gives 5
        // items: first line, state, entry, end and the empty one.
        if (lines.size() < 4 || lines[0] != kFirstLine || !lines[1].startsWith("state ") ||
            lines.back() != "" || lines[lines.size() - 2] != "end") {
            throw EditFailed(QString("it is not a whole edit journal"));
        }
        const QByteArray word = lines[1].mid(6);
        EditState state = EditState::Writing;
        if (word == StateWord(EditState::Committing)) {
            state = EditState::Committing;
        } else if (word == StateWord(EditState::RollingBack)) {
            state = EditState::RollingBack;
        } else if (word != StateWord(EditState::Writing)) {
            throw EditFailed(QString("it is in an unknown state"));
        }
        // Skips the 2 lines in front and the 2 behind, so 5 items leave 1 plan line; with 4 items
        // the list is empty and FromLines throws.
        EditPlan plan = EditPlan::FromLines(lines.mid(2, lines.size() - 4));
        return std::unique_ptr<EditJournal>(new EditJournal(path, fd, std::move(plan), state));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace kavoth::trackedit
