/*
 * Wraps the POSIX calls that look up, link, rename, remove and sync names, turning failures into
 * EditFailed with a sentence for the user. Link, Rename, Unlink and SyncFolder first go through
 * Announce, so a hook that throws stops the step before the disk is touched. The lookups share
 * Lstat and are not announced. The hook is the only state kept between calls.
 */
#include "trackedit/FileSteps.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace kavoth::trackedit {

namespace {

std::mutex hookMutex;
// Shared, so that a hook with state of its own (a count) is the one called
// each time rather than a copy.
std::shared_ptr<StepHook>& Hook() {
    static std::shared_ptr<StepHook> hook;
    return hook;
}

QByteArray Bytes(const QString& path) {
    return QFile::encodeName(path);
}

// 1 when there, 0 when not, else the error.
int Lstat(const QString& path, struct stat& status) {
    if (::lstat(Bytes(path).constData(), &status) == 0) {
        return 1;
    }
    // ENOTDIR counts as absent too: with a plain file where a folder should be, nothing can exist
    // below it. Other errors come back negated, so EACCES gives -EACCES and can't be mistaken for
    // 0 or 1.
    return errno == ENOENT || errno == ENOTDIR ? 0 : -errno;
}

} // namespace

void SetStepHook(StepHook hook) {
    // An empty hook is stored as a null pointer, which is what Announce tests for.
    auto shared = hook ? std::make_shared<StepHook>(std::move(hook)) : nullptr;
    const std::lock_guard lock(hookMutex);
    Hook() = std::move(shared);
}

namespace steps {

void Announce(const char* step, const QString& path) {
    std::shared_ptr<StepHook> hook;
    {
        // The lock covers only the copy. The hook runs without it, so it may call SetStepHook
        // itself, and the copied pointer keeps it alive if it is replaced meanwhile.
        const std::lock_guard lock(hookMutex);
        hook = Hook();
    }
    if (hook) {
        (*hook)(step, path);
    }
}

QString Name(const QString& path) {
    return QFileInfo(path).fileName();
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool Exists(const QString& path) {
    struct stat status {};
    const int there = Lstat(path, status);
    if (there < 0) {
        throw EditFailed(QString("cannot look for '%1': %2").arg(path, SystemError(-there)));
    }
    return there == 1;
}

bool SameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    const int aThere = Lstat(a, first);
    const int bThere = Lstat(b, second);
    if (aThere < 0 || bThere < 0) {
        throw EditFailed(
            QString("cannot look for '%1': %2")
                .arg(aThere < 0 ? a : b, SystemError(-(aThere < 0 ? aThere : bThere))));
    }
    // An inode number is unique only within its device, so both must match. Two hard links to one
    // file pass.
    return aThere == 1 && bThere == 1 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void Link(const QString& from, const QString& to) {
    Announce("link", to);
    // Unlike rename, link fails with EEXIST when the new name is taken, so it can't overwrite a
    // file.
    if (::link(Bytes(from).constData(), Bytes(to).constData()) != 0) {
        throw EditFailed(QString("cannot name '%1': %2").arg(Name(to), SystemError(errno)));
    }
}

void Rename(const QString& from, const QString& to) {
    Announce("rename", to);
    if (std::rename(Bytes(from).constData(), Bytes(to).constData()) != 0) {
        throw EditFailed(QString("cannot replace '%1': %2").arg(Name(to), SystemError(errno)));
    }
}

void Unlink(const QString& path) {
    Announce("unlink", path);
    // A name already gone counts as removed, so the step can be repeated.
    if (::unlink(Bytes(path).constData()) != 0 && errno != ENOENT) {
        throw EditFailed(QString("cannot remove '%1': %2").arg(Name(path), SystemError(errno)));
    }
}

void SyncFolder(const QString& folder) {
    Announce("sync folder", folder);
    const int fd = ::open(Bytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A file system that cannot sync a folder (EINVAL) keeps its names by
    // its own means.
    if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL)) {
        // Saved first, since close may change errno.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throw EditFailed(
            QString("cannot sync the folder '%1': %2").arg(folder, SystemError(error)));
    }
    ::close(fd);
}

} // namespace steps

} // namespace kavoth::trackedit
