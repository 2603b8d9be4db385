// The encoder program on a file system with no room for the MP3s: every
// track fails as "Disk full" and nothing half-written is left behind.
// Skipped where no private tmpfs can be made.
#include "EncoderFiles.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

    // $1 the small file system, $2 the staging folder, $3 the program.
    const QString script = QStringLiteral(
        "cp \"$2/a.wav\" \"$2/b.wav\" \"$2/session.m3u\" \"$1/\" || exit 1\n"
        "\"$3\" --exit-when-done --playlist \"$1/session.m3u\" > \"$2/out.txt\" 2>/dev/null\n"
        "echo $? > \"$2/rc\"\n"
        "ls -A \"$1\" > \"$2/after.txt\"\n");
    const auto run = kavoth::test::RunOnSmallFileSystem(full, used + 256 * 1024, script,
                                                        {stage, KAVOTH_MP3_ENCODER});
    if (!run.mounted) {
        GTEST_SKIP() << "no private tmpfs here: " << run.error.toStdString();
    }

    EXPECT_EQ(ReadAll(stage + "/rc").trimmed(), "1");
    const QStringList lines = ReadAll(stage + "/out.txt").split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList({"Failed: " + full + "/a.wav: Disk full",
                                  "Failed: " + full + "/b.wav: Disk full"}));
    EXPECT_EQ(ReadAll(stage + "/after.txt").split('\n', Qt::SkipEmptyParts),
              QStringList({"a.wav", "b.wav", "session.m3u"}));
}

} // namespace
