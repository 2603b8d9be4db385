#include "main/InstanceLock.h"

#include "settings/RegFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavoth {

namespace {

QString Reason(int error) {
    if (error == ELOOP) {
        return QStringLiteral("it is a symbolic link");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates `folder` and its missing parents with mode 0700, the mode the
// desktop's base directories ask for a user's own configuration.
bool MakeFolder(const QByteArray& folder) {
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0 && !MakeFolder(folder.left(slash))) {
        return false;
    }
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

std::int64_t ReadHolder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) {
        return 0;
    }
    bool ok = false;
    const std::int64_t pid = QByteArray(text, got).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

} // namespace

QString InstanceLock::UserPath() {
    return QFileInfo(settings::RegFile::userPath()).absolutePath() +
           QLatin1String("/recorder.lock");
}

InstanceLock::InstanceLock(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (!MakeFolder(folder)) {
        FError = QString("the folder %1 could not be made: %2")
                     .arg(QFile::decodeName(folder), Reason(errno));
        return;
    }
    // Without waiting: a pipe put in the lock's place would otherwise hold
    // the start until someone writes to it.
    bool writable = true;
    FFd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (FFd < 0 && (errno == EROFS || errno == EACCES)) {
        // A lock on a file that may only be read still excludes: a settings
        // folder on a read-only medium is locked all the same, once the file
        // is there.
        const int refused = errno;
        writable = false;
        FFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (FFd < 0 && errno == ENOENT) {
            errno = refused;
        }
    }
    if (FFd < 0) {
        FError = QString("%1: %2").arg(path, Reason(errno));
        return;
    }
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        FError = QString("%1: it is not a plain file").arg(path);
        ::close(FFd);
        FFd = -1;
        return;
    }
    int locked = 0;
    while ((locked = ::flock(FFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        if (errno == EWOULDBLOCK) {
            FState = State::HeldByAnother;
            FHolder = ReadHolder(FFd);
        } else {
            FError = QString("%1: %2").arg(path, Reason(errno));
        }
        ::close(FFd);
        FFd = -1;
        return;
    }
    FState = State::Taken;
    if (writable) {
        // The process id, for a later start to ask the right process; a
        // failed write only leaves the later start unable to tell.
        const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
        if (::ftruncate(FFd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(FFd, pid.constData(), pid.size(), 0);
        }
    }
}

InstanceLock::~InstanceLock() {
    if (FFd >= 0) {
        // Closing releases the lock; the file stays, as removing it would let
        // a start that opened it just before lock a file nobody else sees.
        ::close(FFd);
    }
}

} // namespace kavoth
