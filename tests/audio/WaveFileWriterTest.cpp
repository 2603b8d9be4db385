/*
 * Drives WaveFileWriter through real files in a temporary directory and reads them back, both with
 * libsndfile and by the sizes in the RIFF header. Each test opens a file, hands over filled pool
 * buffers and calls waitUntilIdle() before it looks at the disk, since a write may still be
 * pending when write() returns. Failures reported by the writer collect in a list shared by the
 * fixture. The cases cover a file still open, 8-bit sound, replacing a file, reuse of buffers and
 * growth past 4 GiB.
 */
#include "WavFile.h"

#include "audio/WaveFileWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

using namespace kavoth::audio;
using namespace kavoth::audio::test;

namespace {

class WaveFileWriterTest : public ::testing::Test {
protected:
    std::string path(const char* name) const {
        return QFile::encodeName(dir.filePath(name)).toStdString();
    }

    // Takes a buffer from the pool, fills it and moves it back to the writer, so the caller's
    // bytes stay free for comparison afterwards. The length goes along separately from the buffer.
    void write(const std::vector<std::uint8_t>& bytes) {
        auto buffer = writer.takeBuffer(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        writer.write(std::move(buffer), bytes.size());
    }

    QTemporaryDir dir;
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    // Declared last, so it is destroyed first: its callback uses the mutex and the list above
    // through this. The lock allows for a message from another thread; the tests read the list
    // without it, but after waitUntilIdle().
    WaveFileWriter writer{[this](std::uint64_t, const std::string& message) {
        std::lock_guard lock(failuresMutex);
        failures.push_back(message);
    }};
};

TEST_F(WaveFileWriterTest, FileIsPlainRiffAndReadableWhileStillBeingWritten) {
    const auto sound = testSound(4000);
    writer.open(path("a.wav"), WaveFormat{2, 16, 48000});
    write(slice(sound, 0, 1000));
    write(slice(sound, 1000, 3000));
    writer.waitUntilIdle();

    // Not closed yet: what another player sees if the program died now.
    auto midway = readWav(dir.filePath("a.wav"));
    ASSERT_TRUE(midway.opened);
    EXPECT_EQ(midway.chunkId, "RIFF");
    EXPECT_EQ(midway.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(midway.info.samplerate, 48000);
    EXPECT_EQ(midway.info.channels, 2);
    EXPECT_EQ(midway.data, sound);
    const auto sizes = readRiffSizes(dir.filePath("a.wav"));
    ASSERT_TRUE(sizes.valid);
    // The RIFF size field leaves out its own four bytes and the four of the tag before it, hence
    // the 8.
    EXPECT_EQ(sizes.riffBytes + 8, sizes.fileBytes);
    EXPECT_EQ(sizes.dataBytes, sound.size());

    writer.close();
    writer.waitUntilIdle();
    auto closed = readWav(dir.filePath("a.wav"));
    EXPECT_EQ(closed.chunkId, "RIFF");
    EXPECT_EQ(closed.data, sound);
    EXPECT_TRUE(failures.empty());
}

TEST_F(WaveFileWriterTest, EightBitSoundIsStoredAsUnsignedBytes) {
    // An odd count on purpose: at one byte per frame 999 bytes are whole frames, yet RIFF pads an
    // odd chunk to an even length, and that pad byte must not come back as sound.
    const auto sound = testSound(999, 7);
    writer.open(path("mono8.wav"), WaveFormat{1, 8, 8000});
    write(sound);
    writer.close();
    writer.waitUntilIdle();
    auto wav = readWav(dir.filePath("mono8.wav"));
    EXPECT_EQ(wav.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8);
    EXPECT_EQ(wav.chunkId, "RIFF");
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.data, sound);
}

TEST_F(WaveFileWriterTest, ReplacesAnExistingFileAndRefusesAnUncreatableOne) {
    {
        QFile old(dir.filePath("t.wav"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    writer.open(path("t.wav"), WaveFormat{});
    write(testSound(8));
    writer.close();
    writer.waitUntilIdle();
    EXPECT_EQ(readWav(dir.filePath("t.wav")).data, testSound(8));

    EXPECT_THROW(writer.open(path("missing/t.wav"), WaveFormat{}), WaveError);
}

TEST_F(WaveFileWriterTest, BuffersGoRoundThePool) {
    writer.open(path("p.wav"), WaveFormat{});
    auto first = writer.takeBuffer(512);
    const auto* storage = first.data();
    writer.write(std::move(first), 512);
    writer.waitUntilIdle();
    // The same address shows that the written buffer was reused, not a new one allocated. The wait
    // matters, because until the write is done the buffer may still be in use.
    auto again = writer.takeBuffer(512);
    EXPECT_EQ(again.data(), storage);
    writer.giveBack(std::move(again));
    writer.close();
}

// Crossing 4 GiB takes a real 4 GiB file; it runs in a few seconds where
// the disk has room.
TEST_F(WaveFileWriterTest, TrackPast4GiBTurnsIntoRf64) {
    const std::uint64_t limit = 0xFFFFFFFFull;
    const std::size_t chunk = std::size_t{8} << 20;
    // 0xFFFFFFFF / 8 MiB is 511, so this makes 513 chunks, or 4 GiB plus 8 MiB: the last chunk
    // lies wholly beyond 4 GiB.
    const std::uint64_t total = (limit / chunk + 2) * chunk;
    const QDir where(QDir::tempPath());
    QTemporaryDir big(where.filePath("kavoth-rf64-XXXXXX"));
    ASSERT_TRUE(big.isValid());
    const std::string file = QFile::encodeName(big.filePath("big.wav")).toStdString();

    writer.open(file, WaveFormat{2, 16, 44100});
    const auto pattern = testSound(chunk, 3);
    bool checkedBelow = false;
    for (std::uint64_t done = 0; done < total; done += chunk) {
        write(pattern);
        // True first at done = 510 chunks, when 511 have been written and one more would reach 4
        // GiB. That is the last point at which the file must still be plain RIFF.
        if (!checkedBelow && done + 2 * chunk > limit) {
            writer.waitUntilIdle();
            EXPECT_EQ(readWav(big.filePath("big.wav")).chunkId, "RIFF");
            checkedBelow = true;
        }
    }
    writer.close();
    writer.waitUntilIdle();
    ASSERT_TRUE(failures.empty()) << failures.front();

    SF_INFO info{};
    SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    // Four bytes make one frame of 16-bit stereo, and sf_seek() below counts in frames too.
    EXPECT_EQ(static_cast<std::uint64_t>(info.frames), total / 4);
    // The last chunk, read back from beyond 4 GiB.
    ASSERT_EQ(sf_seek(sf, static_cast<sf_count_t>((total - chunk) / 4), SEEK_SET),
              static_cast<sf_count_t>((total - chunk) / 4));
    std::vector<std::uint8_t> tail(chunk);
    EXPECT_EQ(sf_read_raw(sf, tail.data(), static_cast<sf_count_t>(chunk)),
              static_cast<sf_count_t>(chunk));
    EXPECT_EQ(tail, pattern);
    sf_close(sf);
    QFile header(big.filePath("big.wav"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    EXPECT_EQ(header.read(4).toStdString(), "RF64");
}

} // namespace
