// The encoder program on a file system with no room for the MP3s: every
// track fails as "Disk full" and nothing half-written is left behind. The
// small file system is a tmpfs mounted in a private mount namespace
// (`unshare`), so the test needs no setup and leaves no mount; where the
// system allows no such namespace the test is skipped.
#include "EncoderFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace kavoth::encoder::test;

namespace {

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(DiskFullTest, EveryTrackFailsAsDiskFullAndLeavesNoPartialFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stage = dir.path();
    const QString full = stage + "/full";
    ASSERT_TRUE(QDir().mkpath(full));
    // 20 s each: about 320 kB of MP3, more than the room left below.
    ASSERT_TRUE(writeWav(stage + "/a.wav", 44100 * 20));
    ASSERT_TRUE(writeWav(stage + "/b.wav", 44100 * 20));
    writeSession(stage + "/session.m3u", {entryFor(full + "/a.wav"), entryFor(full + "/b.wav")});
    const qint64 used = QFileInfo(stage + "/a.wav").size() + QFileInfo(stage + "/b.wav").size() +
                        QFileInfo(stage + "/session.m3u").size();
    const qint64 size = used + 256 * 1024;

    const QString script = QStringLiteral(
        "set -e\n"
        "mount -t tmpfs -o size=\"$4\" kavoth-test \"$2\"\n"
        "cp \"$1/a.wav\" \"$1/b.wav\" \"$1/session.m3u\" \"$2/\"\n"
        "set +e\n"
        "\"$3\" --exit-when-done --playlist \"$2/session.m3u\" > \"$1/out.txt\" 2>/dev/null\n"
        "echo $? > \"$1/rc\"\n"
        "ls -A \"$2\" > \"$1/after.txt\"\n");
    QStringList arguments = geteuid() == 0 ? QStringList{"-m"} : QStringList{"-r", "-m"};
    arguments << "sh"
              << "-c" << script << "sh" << stage << full << KAVOTH_MP3_ENCODER
              << QString::number(size);
    QProcess process;
    process.start("unshare", arguments);
    ASSERT_TRUE(process.waitForFinished(120000));
    if (!QFileInfo::exists(stage + "/rc")) {
        GTEST_SKIP() << "no private tmpfs here: "
                     << QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    }

    EXPECT_EQ(ReadAll(stage + "/rc").trimmed(), "1");
    const QStringList lines = ReadAll(stage + "/out.txt").split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList({"Failed: " + full + "/a.wav: Disk full",
                                  "Failed: " + full + "/b.wav: Disk full"}));
    EXPECT_EQ(ReadAll(stage + "/after.txt").split('\n', Qt::SkipEmptyParts),
              QStringList({"a.wav", "b.wav", "session.m3u"}));
}

} // namespace
