/*
 * Finds the settings files, loads them and changes them so that a reader meets either the old
 * content or the new, never a half-written mix. update holds a lock file while it reads the store,
 * lets the caller change it, and swaps in a new file by rename. load takes no lock, because the
 * rename replaces the file in one step. Both tell a missing file from a bad one: the first starts
 * an empty store, the second is moved aside before anything is written in its place.
 */
#include "settings/RegFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace kavoth::settings {

namespace {

// Settings files are small; anything far bigger is not one of ours, and
// reading it whole could exhaust memory.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// Owns one file descriptor and closes it on each way out of a function; a negative number means
// none. Copying is barred because two owners would close the same number twice, and by then it
// could belong to another file.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closing reports write-back errors that must fail the save.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// Encodes a path for the POSIX calls. The callers use constData() within the same expression,
// while the temporary array is still alive.
QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

struct FileBytes {
    RegFile::State state = RegFile::State::Missing;
    QByteArray bytes;
};

FileBytes readFile(const QString& path) {
    const QFileInfo info(path);
    // A symbolic link whose target is gone also counts as missing.
    if (!info.exists()) {
        return {};
    }
    if (!info.isFile() || info.size() > kMaxFileSize) {
        return {RegFile::State::Bad, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {RegFile::State::Bad, {}};
    }
    // One byte more than the limit is asked for, so a file that has grown since size() was checked
    // is still noticed. The error test is needed because an empty array alone could also mean an
    // empty file.
    QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxFileSize) {
        return {RegFile::State::Bad, {}};
    }
    return {RegFile::State::Ok, bytes};
}

// Relative entries are skipped. The list is never empty, which machinePath relies on when it takes
// the first folder.
QStringList configDirs() {
    QStringList dirs;
    const QStringList listed =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : listed) {
        if (QDir::isAbsolutePath(dir)) {
            dirs.append(dir);
        }
    }
    if (dirs.isEmpty()) {
        dirs.append(QStringLiteral("/etc/xdg"));
    }
    return dirs;
}

// Keeps a file nobody can read as settings; our lock makes the existence test
// and the rename one step for every writer.
bool setAside(const QString& path) {
    const QString base = path + QLatin1String(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = base;
    // exists() follows links and says no for a dangling one, which rename would overwrite, hence
    // the second test. A second bad file within the same second gets the suffix "-2".
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
        aside = base + QLatin1Char('-') + QString::number(n);
    }
    return ::rename(nativePath(path).constData(), nativePath(aside).constData()) == 0;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // interrupting signal is no failure.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Call it only with the lock held, since update deletes temporary files it finds. `old` supplies
// the permissions to carry over; null leaves the new file with the default ones.
bool replaceAtomically(const QString& target, const QByteArray& bytes, const struct stat* old) {
    static std::atomic<unsigned> counter{0};
    const QFileInfo info(target);
    const QString dir = info.absolutePath();
    QString temp;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        // The temporary file lies in the target's folder because rename cannot cross file systems.
        temp = dir + QLatin1String("/.") + info.fileName() + QLatin1String(".tmp-") +
               QString::number(::getpid()) + QLatin1Char('-') + QString::number(counter++);
        // O_EXCL refuses a name already in use; only that case goes on to the next counter value.
        raw = ::open(nativePath(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (raw < 0) {
        return false;
    }
    Fd fd(raw);
    // The order is essential: the bytes must be on disk before the rename makes them visible, or a
    // power cut could leave an empty file under the real name. The first failing step skips the
    // rest, so the old file stays.
    const bool written =
        (!old || ::fchmod(fd.get(), old->st_mode & 07777) == 0) && writeAll(fd.get(), bytes) &&
        ::fsync(fd.get()) == 0 && fd.close() &&
        ::rename(nativePath(temp).constData(), nativePath(target).constData()) == 0;
    if (!written) {
        ::unlink(nativePath(temp).constData());
        return false;
    }
    // The rename itself is durable only once the folder is on disk.
    Fd dirFd(::open(nativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) {
        ::fsync(dirFd.get());
    }
    return true;
}

} // namespace

RegFile::RegFile(QString path) : path_(std::move(path)) {}

QString RegFile::userPath() {
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
        home = QDir::homePath() + QLatin1String("/.config");
    }
    return home + QLatin1String("/kavoth/user.reg");
}

// The first folder that has the file serves reads and writes alike: if only the second has one,
// writes go there too. With none, a read gets an empty path and a write the first folder.
QString RegFile::machinePath(bool forWrite) {
    const QStringList dirs = configDirs();
    for (const QString& dir : dirs) {
        const QString path = dir + QLatin1String("/kavoth/machine.reg");
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return forWrite ? dirs.first() + QLatin1String("/kavoth/machine.reg") : QString();
}

RegFile::Loaded RegFile::load() const {
    Loaded loaded;
    if (path_.isEmpty()) {
        return loaded;
    }
    const FileBytes file = readFile(path_);
    loaded.state = file.state;
    if (file.state == State::Ok) {
        if (auto store = RegStore::parse(file.bytes)) {
            loaded.store = std::move(*store);
        } else {
            // Readable bytes that do not parse count as bad, like a file that cannot be opened.
            loaded.state = State::Bad;
        }
    }
    return loaded;
}

bool RegFile::update(const std::function<void(RegStore&)>& change) const {
    if (path_.isEmpty()) {
        return false;
    }
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    // The lock sits on a file of its own, because the rename gives the settings file a new inode
    // and a lock on the old one would guard nothing. It is released when `lock` closes at return;
    // O_CLOEXEC keeps started programs from inheriting it.
    Fd lock(::open(nativePath(path_ + QLatin1String(".lock")).constData(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (lock.get() < 0) {
        return false;
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }

    // Replacing a symbolic link would cut it; write where it points instead.
    QString target = path_;
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        // canonicalFilePath is empty when the link's target does not exist; the link's own target
        // then says where to create the file.
        target = canonical.isEmpty() ? info.symLinkTarget() : canonical;
    }

    // Writers make temporary files only while holding the lock, so any found
    // now were left by a writer that died.
    const QFileInfo targetInfo(target);
    QDir targetDir = targetInfo.absoluteDir();
    // Must match the names that replaceAtomically builds; they start with a dot, so the listing
    // needs QDir::Hidden.
    const QString tempPattern = QLatin1Char('.') + targetInfo.fileName() + QLatin1String(".tmp-*");
    for (const QString& stale : targetDir.entryList({tempPattern}, QDir::Files | QDir::Hidden)) {
        targetDir.remove(stale);
    }

    // Read only after the lock is held, so that the change builds on the last writer's result.
    FileBytes file = readFile(target);
    RegStore store;
    if (file.state == State::Ok) {
        if (auto parsed = RegStore::parse(file.bytes)) {
            store = std::move(*parsed);
        } else {
            file.state = State::Bad;
        }
    }
    struct stat old {};
    const bool hadFile =
        file.state == State::Ok && ::stat(nativePath(target).constData(), &old) == 0;
    // If the bad file cannot be moved aside, the update stops here and does not overwrite it.
    // After a move the store starts empty.
    if (file.state == State::Bad && !setAside(target)) {
        return false;
    }

    change(store);
    const QByteArray bytes = store.serialise();
    // An unchanged file is not rewritten. A missing file is excluded, so it gets created whatever
    // the store holds.
    if (file.state == State::Ok && bytes == file.bytes) {
        return true;
    }
    return replaceAtomically(target, bytes, hadFile ? &old : nullptr);
}

} // namespace kavoth::settings
