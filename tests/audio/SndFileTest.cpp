// The libsndfile handle: it closes what it owns exactly once, hands it over
// on a move, and says why an open failed.

#include "support/TestWav.h"

#include "audio/SndFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <utility>

using kavoth::audio::SndFile;

namespace {

// The process's open file descriptors, to see a file closed or leaked.
int OpenDescriptors() {
    return static_cast<int>(
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

SndFile OpenForReading(const QString& path) {
    SF_INFO info{};
    return SndFile(QFile::encodeName(path).constData(), SFM_READ, info);
}

TEST(SndFile, EachFileIsClosedOnceAndAMoveHandsItOver) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.wav");
    const QString b = dir.filePath("b.wav");
    ASSERT_TRUE(kavoth::test::WriteWav(a, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {1, 2, 3}));
    ASSERT_TRUE(kavoth::test::WriteWav(b, 8000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {4, 5}));
    const int before = OpenDescriptors();
    {
        SndFile first = OpenForReading(a);
        SndFile second = OpenForReading(b);
        ASSERT_TRUE(first && second);
        ASSERT_EQ(OpenDescriptors(), before + 2);

        // Assigning over an open handle closes its file; the source is left
        // empty and does not close the file it gave away.
        first = std::move(second);
        EXPECT_EQ(OpenDescriptors(), before + 1);
        EXPECT_FALSE(second);
        EXPECT_EQ(second.close(), 0);
        short frame[2] = {};
        EXPECT_EQ(sf_readf_short(first.get(), frame, 1), 1);
        EXPECT_EQ(frame[0], 4);
        EXPECT_EQ(frame[1], 5);

        SndFile moved(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_TRUE(moved);
        EXPECT_EQ(OpenDescriptors(), before + 1);
    }
    EXPECT_EQ(OpenDescriptors(), before);

    SndFile closedEarly = OpenForReading(a);
    EXPECT_EQ(closedEarly.close(), 0);
    EXPECT_FALSE(closedEarly);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SndFile, AFailedOpenLeavesItEmptyAndSaysWhy) {
    QTemporaryDir dir;
    const SndFile missing = OpenForReading(dir.filePath("missing.wav"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.get(), nullptr);
    EXPECT_EQ(std::string(missing.error()), std::string(sf_strerror(nullptr)));
    EXPECT_NE(std::string(missing.error()).find("No such file"), std::string::npos)
        << missing.error();
}

} // namespace
