#pragma once
// Runs a shell script with a small, nearly full file system at hand: a
// tmpfs of the given size mounted at `mountPoint` in a private mount
// namespace (`unshare`, as root or through a user namespace), so the test
// needs no setup and the mount vanishes with the script. The script gets
// the mount point as $1 and `arguments` after it.

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace kavoth::test {

struct SmallFileSystemRun {
    bool mounted = false; // false: no private tmpfs could be made here
    QString error;        // what unshare or mount said then
};

inline SmallFileSystemRun RunOnSmallFileSystem(const QString& mountPoint, qint64 bytes,
                                               const QString& script,
                                               const QStringList& arguments = {}) {
    const QString mountedMark = mountPoint + ".mounted";
    const QString wrapper =
        QStringLiteral("mount -t tmpfs -o size=\"$1\" kavoth-test \"$2\" || exit 99\n"
                       ": > \"$3\"\n"
                       "shift 3\n") +
        script;
    QStringList unshareArguments = geteuid() == 0 ? QStringList{"-m"} : QStringList{"-r", "-m"};
    unshareArguments << "sh"
                     << "-c" << wrapper << "sh" << QString::number(bytes) << mountPoint
                     << mountedMark << mountPoint << arguments;
    QProcess process;
    process.start(QStringLiteral("unshare"), unshareArguments);
    SmallFileSystemRun run;
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
    }
    run.mounted = QFileInfo::exists(mountedMark);
    run.error = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace kavoth::test
