// The lock that keeps one recorder per settings folder, on real files. Two
// objects in one process open the file twice, and flock(2) locks belong to
// the open file, so the second sees the first as another copy would.

#include "main/InstanceLock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using kavoth::InstanceLock;

namespace {

QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t Mode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QTemporaryDir root;
};

} // namespace

TEST_F(InstanceLockTest, OneHolderAtATimeAndTheNextAfterIt) {
    // The settings folder and its parent do not exist yet, as on a first run
    // with a fresh $XDG_CONFIG_HOME.
    const QString path = root.path() + "/config/kavoth/recorder.lock";
    std::optional<InstanceLock> first(std::in_place, path);
    ASSERT_EQ(first->GetState(), InstanceLock::State::Taken) << first->Error().toStdString();
    EXPECT_EQ(Mode(root.path() + "/config"), 0700u);
    EXPECT_EQ(Mode(root.path() + "/config/kavoth"), 0700u);
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Content(path), QByteArray::number(::getpid()) + "\n");

    const InstanceLock second(path);
    EXPECT_EQ(second.GetState(), InstanceLock::State::HeldByAnother);
    EXPECT_EQ(second.Holder(), ::getpid());
    // The one that found it held leaves the file as the holder wrote it.
    EXPECT_EQ(Content(path), QByteArray::number(::getpid()) + "\n");

    first.reset();
    const InstanceLock third(path);
    EXPECT_EQ(third.GetState(), InstanceLock::State::Taken) << third.Error().toStdString();
}

TEST_F(InstanceLockTest, AFileLeftByAnEndedHolderIsTakenAndRewritten) {
    const QString path = root.path() + "/recorder.lock";
    {
        QFile left(path);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("4194999999\nleft over by a much longer line\n");
    }
    const InstanceLock lock(path);
    ASSERT_EQ(lock.GetState(), InstanceLock::State::Taken) << lock.Error().toStdString();
    EXPECT_EQ(Content(path), QByteArray::number(::getpid()) + "\n");
}

// A symbolic link at the lock's name is not followed: the lock fails rather
// than locking, truncating or creating a file somewhere else.
TEST_F(InstanceLockTest, ASymbolicLinkAtTheLockIsNotFollowed) {
    const QString path = root.path() + "/recorder.lock";
    struct Case {
        const char* name;
        bool targetExists;
    };
    for (const Case& c : {Case{"to a file", true}, Case{"dangling", false}}) {
        SCOPED_TRACE(c.name);
        const QString target = root.path() + "/elsewhere";
        QFile::remove(target);
        QFile::remove(path);
        if (c.targetExists) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("someone's file\n");
        }
        ASSERT_TRUE(QFile::link(target, path));

        const InstanceLock lock(path);
        EXPECT_EQ(lock.GetState(), InstanceLock::State::Failed);
        EXPECT_TRUE(lock.Error().contains("symbolic link")) << lock.Error().toStdString();
        EXPECT_EQ(QFileInfo::exists(target), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(Content(target), "someone's file\n");
        }
    }
}

TEST_F(InstanceLockTest, AFolderThatCannotBeMadeFailsTheLockAndSaysWhy) {
    // A file stands where the settings folder should be.
    QFile blocker(root.path() + "/kavoth");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const InstanceLock lock(root.path() + "/kavoth/recorder.lock");
    EXPECT_EQ(lock.GetState(), InstanceLock::State::Failed);
    EXPECT_TRUE(lock.Error().contains(root.path() + "/kavoth")) << lock.Error().toStdString();
}

// Settings that may only be read (a read-only medium, a locked-down
// account) are locked all the same once the file is there.
TEST_F(InstanceLockTest, AFileThatMayOnlyBeReadStillExcludes) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the administrator may write any file";
    }
    const QString path = root.path() + "/recorder.lock";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    const InstanceLock first(path);
    ASSERT_EQ(first.GetState(), InstanceLock::State::Taken) << first.Error().toStdString();
    const InstanceLock second(path);
    EXPECT_EQ(second.GetState(), InstanceLock::State::HeldByAnother);
}
