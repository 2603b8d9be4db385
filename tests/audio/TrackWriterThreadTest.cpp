#include "WavFile.h"
#include "WriterFixture.h"
#include "support/WavReaders.h"

#include "audio/SndFile.h"
#include "audio/TrackWriterThread.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include <unistd.h>

using namespace kavoth::audio;
using namespace kavoth::audio::test;
using namespace kavoth::test;

namespace {

class TrackWriterThreadTest : public WriterFixture {};

TEST_F(TrackWriterThreadTest, FileIsPlainRiffAndReadableWhileStillBeingWritten) {
    const auto sound = testSound(4000);
    writer.open(path("a.wav"), WaveFormat{2, 16, 48000});
    write(slice(sound, 0, 1000));
    write(slice(sound, 1000, 3000));
    writer.waitUntilIdle();

    // Not closed yet: what another player sees if the program died now.
    auto midway = ReadWavData(dir.filePath("a.wav"));
    ASSERT_TRUE(midway.opened);
    EXPECT_EQ(midway.chunkId, "RIFF");
    EXPECT_EQ(midway.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(midway.info.samplerate, 48000);
    EXPECT_EQ(midway.info.channels, 2);
    EXPECT_EQ(midway.data, sound);
    const auto sizes = readRiffSizes(dir.filePath("a.wav"));
    ASSERT_TRUE(sizes.valid);
    EXPECT_EQ(sizes.riffBytes + 8, sizes.fileBytes);
    EXPECT_EQ(sizes.dataBytes, sound.size());

    writer.close();
    writer.waitUntilIdle();
    auto closed = ReadWavData(dir.filePath("a.wav"));
    EXPECT_EQ(closed.chunkId, "RIFF");
    EXPECT_EQ(closed.data, sound);
    EXPECT_TRUE(failures.empty());
}

TEST_F(TrackWriterThreadTest, EightBitSoundIsStoredAsUnsignedBytes) {
    const auto sound = testSound(999, 7);
    writer.open(path("mono8.wav"), WaveFormat{1, 8, 8000});
    write(sound);
    writer.close();
    writer.waitUntilIdle();
    auto wav = ReadWavData(dir.filePath("mono8.wav"));
    EXPECT_EQ(wav.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8);
    EXPECT_EQ(wav.chunkId, "RIFF");
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.data, sound);
}

// A take already on the disk is never overwritten, and a link planted under
// a track's name is not followed: the name is refused as taken, and what was
// there is left as it was.
TEST_F(TrackWriterThreadTest, NeverReplacesNorFollowsATakenNameAndRefusesAnUncreatableOne) {
    const QByteArray earlier(100000, 'x');
    {
        QFile old(dir.filePath("t.wav"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(earlier);
    }
    ASSERT_TRUE(QFile::link(dir.filePath("t.wav"), dir.filePath("link.wav")));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere.wav"), dir.filePath("dangling.wav")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.wav"));
    for (const char* taken : {"t.wav", "link.wav", "dangling.wav", "folder.wav"}) {
        SCOPED_TRACE(taken);
        EXPECT_THROW(writer.open(path(taken), WaveFormat{}), TrackFileExists);
    }
    writer.waitUntilIdle();
    QFile old(dir.filePath("t.wav"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), earlier);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere.wav")));

    writer.open(path("new.wav"), WaveFormat{});
    write(testSound(8));
    writer.close();
    writer.waitUntilIdle();
    EXPECT_EQ(ReadWavData(dir.filePath("new.wav")).data, testSound(8));

    try {
        writer.open(path("missing/t.wav"), WaveFormat{});
        ADD_FAILURE() << "a track in a missing folder was created";
    } catch (const TrackFileExists&) {
        ADD_FAILURE() << "a missing folder is no taken name";
    } catch (const WaveError&) {
    }
}

TEST_F(TrackWriterThreadTest, BuffersGoRoundThePool) {
    writer.open(path("p.wav"), WaveFormat{});
    auto first = writer.takeBuffer(512);
    const auto* storage = first.data();
    writer.write(std::move(first), 512);
    writer.waitUntilIdle();
    auto again = writer.takeBuffer(512);
    EXPECT_EQ(again.data(), storage);
    writer.giveBack(std::move(again));
    writer.close();
}

// A full disk in the middle of a frame: the failure names the file, and the
// file ends after the last whole frame, which its header states.
TEST_F(TrackWriterThreadTest, DiskFullMidFrameKeepsTheWholeFramesInAValidFile) {
    const auto sound = testSound(2000 * 4, 9);
    {
        FileSizeLimit limit(80 + 1000 * 4 + 2);
        writer.open(path("full.wav"), WaveFormat{2, 16, 44100});
        write(sound);
        writer.waitUntilIdle();
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Cannot write the track file"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("full.wav"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find(std::strerror(EFBIG)), std::string::npos) << failures[0];

    const QString file = dir.filePath("full.wav");
    EXPECT_EQ(QFileInfo(file).size(), 80 + 1000 * 4);
    const QByteArray head = fileBytes(file, 80);
    EXPECT_EQ(le32(head, 4), 72u + 1000 * 4);
    EXPECT_EQ(le32(head, 76), 1000u * 4);
    const ReaderView python = ReadWithPythonWave(file);
    ASSERT_TRUE(python.opened) << python.error;
    EXPECT_EQ(python.data, slice(sound, 0, 1000 * 4));
}

// Every track, in every format the recorder offers, is a plain PCM WAV file
// (format tag 1) that readers the project did not write take as it is, both
// while it is still being written and once it is closed. An odd frame count
// gives 8-bit mono an odd data size, which needs the pad byte at the close.
struct TrackFormat {
    const char* name;
    WaveFormat format;
};

void PrintTo(const TrackFormat& track, std::ostream* os) {
    *os << track.name;
}

class TrackFilesForOutsideReaders : public TrackWriterThreadTest,
                                    public ::testing::WithParamInterface<TrackFormat> {
protected:
    static void expectPlainPcm(const QString& file, const WaveFormat& format,
                               const std::vector<std::uint8_t>& sound) {
        const std::int64_t frames = static_cast<std::int64_t>(sound.size()) /
                                    static_cast<std::int64_t>(format.bytesPerFrame());
        for (const auto& reader : OutsideReaders()) {
            SCOPED_TRACE(reader.name);
            const ReaderView view = reader.read(file, true);
            EXPECT_TRUE(view.opened) << view.error;
            if (!view.opened) {
                continue;
            }
            EXPECT_EQ(view.channels, format.channels);
            EXPECT_EQ(view.bits, format.bitsPerSample);
            EXPECT_EQ(view.rate, format.sampleRate);
            EXPECT_EQ(view.frames, frames);
            EXPECT_TRUE(view.formatTag.empty() || view.formatTag == "0x0001") << view.formatTag;
            EXPECT_EQ(view.data, sound);
        }
        const auto wav = ReadWavData(file);
        EXPECT_TRUE(wav.opened);
        EXPECT_EQ(wav.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV) << "not WAVEX, not RF64";
        EXPECT_EQ(wav.info.format & SF_FORMAT_SUBMASK,
                  format.bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
        EXPECT_EQ(wav.info.channels, format.channels);
        EXPECT_EQ(wav.info.samplerate, format.sampleRate);
        EXPECT_EQ(wav.data, sound);

        const QByteArray bytes = fileBytes(file);
        ASSERT_GE(bytes.size(), 80);
        EXPECT_EQ(bytes.left(4).toStdString(), "RIFF");
        EXPECT_EQ(le32(bytes, 4), static_cast<std::uint64_t>(bytes.size()) - 8);
        ASSERT_EQ(bytes.mid(48, 4).toStdString(), "fmt ");
        EXPECT_EQ(le16(bytes, 56), 1u) << "format tag";
        EXPECT_EQ(le16(bytes, 58), static_cast<std::uint64_t>(format.channels));
        EXPECT_EQ(le32(bytes, 60), static_cast<std::uint64_t>(format.sampleRate));
        EXPECT_EQ(le32(bytes, 64), static_cast<std::uint64_t>(format.bytesPerSecond()));
        EXPECT_EQ(le16(bytes, 68), static_cast<std::uint64_t>(format.bytesPerFrame()));
        EXPECT_EQ(le16(bytes, 70), static_cast<std::uint64_t>(format.bitsPerSample));
        ASSERT_EQ(bytes.mid(72, 4).toStdString(), "data");
        EXPECT_EQ(le32(bytes, 76), sound.size());
    }
};

TEST_P(TrackFilesForOutsideReaders, OpenAsPlainPcmWhileWrittenAndWhenClosed) {
    const WaveFormat format = GetParam().format;
    const auto frame = static_cast<std::size_t>(format.bytesPerFrame());
    const auto sound = testSound(1501 * frame, 5);
    const QString file = dir.filePath("t.wav");
    writer.open(path("t.wav"), format);
    write(slice(sound, 0, 1001 * frame));
    writer.waitUntilIdle();
    {
        SCOPED_TRACE("still being written");
        expectPlainPcm(file, format, slice(sound, 0, 1001 * frame));
    }
    write(slice(sound, 1001 * frame, 500 * frame));
    writer.close();
    writer.waitUntilIdle();
    {
        SCOPED_TRACE("closed");
        expectPlainPcm(file, format, sound);
    }
    EXPECT_TRUE(failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, TrackFilesForOutsideReaders,
                         ::testing::Values(TrackFormat{"Mono8Bit8000", {1, 8, 8000}},
                                           TrackFormat{"Stereo8Bit22050", {2, 8, 22050}},
                                           TrackFormat{"Mono16Bit11025", {1, 16, 11025}},
                                           TrackFormat{"Stereo16Bit44100", {2, 16, 44100}},
                                           TrackFormat{"Stereo16Bit48000", {2, 16, 48000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The header is the contract with every player: pinned byte for byte, with
// the pad byte that completes an odd data chunk.
TEST_F(TrackWriterThreadTest, HeaderIsPinnedByteForByte) {
    struct Case {
        WaveFormat format;
        QByteArray sound;
        QByteArray expected;
    };
    const Case cases[] = {
        {{2, 16, 44100},
         QByteArray::fromHex("0102030405060708090a0b0c"),
         QByteArray::fromHex("52494646 54000000 57415645"
                             "4a554e4b 1c000000"
                             "00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                             "666d7420 10000000 0100 0200 44ac0000 10b10200 0400 1000"
                             "64617461 0c000000 0102030405060708090a0b0c")},
        {{1, 8, 8000},
         QByteArray::fromHex("808182"),
         QByteArray::fromHex("52494646 4c000000 57415645"
                             "4a554e4b 1c000000"
                             "00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                             "666d7420 10000000 0100 0100 401f0000 401f0000 0100 0800"
                             "64617461 03000000 808182 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.bitsPerSample);
        QFile::remove(dir.filePath("pin.wav"));
        writer.open(path("pin.wav"), c.format);
        write({c.sound.begin(), c.sound.end()});
        writer.close();
        writer.waitUntilIdle();
        EXPECT_EQ(fileBytes(dir.filePath("pin.wav")).toHex(' ').toStdString(),
                  c.expected.toHex(' ').toStdString());
    }
    EXPECT_TRUE(failures.empty());
}

// Crossing 4 GiB takes a real 4 GiB file; it runs in a few seconds where
// the disk has room. The file stays RIFF up to the last frame whose sizes
// fit in 32 bits and becomes RF64 with the next one.
TEST_F(TrackWriterThreadTest, TrackTurnsIntoRf64ExactlyWhenItsSizesOutgrow32Bits) {
    // The RIFF size counts the 72 header bytes after its own field.
    const std::uint64_t largestRiffData = (0xFFFFFFFFull - 72) / 4 * 4;
    const std::size_t chunk = std::size_t{8} << 20;
    const QDir where(QDir::tempPath());
    QTemporaryDir big(where.filePath("kavoth-rf64-XXXXXX"));
    ASSERT_TRUE(big.isValid());
    const QString file = big.filePath("big.wav");

    writer.open(QFile::encodeName(file).toStdString(), WaveFormat{2, 16, 44100});
    const auto pattern = testSound(chunk, 3);
    std::uint64_t done = 0;
    for (; done + chunk <= largestRiffData; done += chunk) {
        write(pattern);
    }
    write(slice(pattern, 0, static_cast<std::size_t>(largestRiffData - done)));
    done = largestRiffData;
    writer.waitUntilIdle();

    QByteArray head = fileBytes(file, 80);
    EXPECT_EQ(head.left(4).toStdString(), "RIFF");
    EXPECT_EQ(le32(head, 4), largestRiffData + 72);
    EXPECT_EQ(head.mid(12, 4).toStdString(), "JUNK");
    EXPECT_EQ(le32(head, 76), largestRiffData);
    for (const auto& reader : OutsideReaders()) {
        SCOPED_TRACE(reader.name);
        const ReaderView view = reader.read(file, false);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.frames, static_cast<std::int64_t>(largestRiffData / 4));
    }

    write(slice(pattern, 0, 4));
    write(pattern);
    done += 4 + chunk;
    writer.close();
    writer.waitUntilIdle();
    ASSERT_TRUE(failures.empty()) << failures.front();

    head = fileBytes(file, 80);
    EXPECT_EQ(static_cast<std::uint64_t>(QFileInfo(file).size()), 80 + done);
    EXPECT_EQ(head.left(4).toStdString(), "RF64");
    EXPECT_EQ(le32(head, 4), 0xFFFFFFFFu);
    EXPECT_EQ(head.mid(8, 4).toStdString(), "WAVE");
    EXPECT_EQ(head.mid(12, 4).toStdString(), "ds64");
    EXPECT_EQ(le32(head, 16), 28u);
    EXPECT_EQ(le64(head, 20), 72 + done) << "RIFF size";
    EXPECT_EQ(le64(head, 28), done) << "data size";
    EXPECT_EQ(le64(head, 36), done / 4) << "sample count";
    EXPECT_EQ(le32(head, 44), 0u) << "table length";
    EXPECT_EQ(head.mid(48, 4).toStdString(), "fmt ");
    EXPECT_EQ(le16(head, 56), 1u) << "format tag";
    EXPECT_EQ(head.mid(72, 4).toStdString(), "data");
    EXPECT_EQ(le32(head, 76), 0xFFFFFFFFu);

    // Python's `wave` module knows no RF64; the other readers do.
    for (const NamedReader& reader : OutsideReaders()) {
        if (reader.name == std::string_view("python wave")) {
            continue;
        }
        SCOPED_TRACE(reader.name);
        const ReaderView view = reader.read(file, false);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.frames, static_cast<std::int64_t>(done / 4));
        EXPECT_TRUE(view.formatTag.empty() || view.formatTag == "0x0001") << view.formatTag;
    }

    SF_INFO info{};
    const SndFile sf(QFile::encodeName(file).constData(), SFM_READ, info);
    ASSERT_TRUE(sf);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_EQ(static_cast<std::uint64_t>(info.frames), done / 4);
    // The last chunk, read back from beyond 4 GiB.
    ASSERT_EQ(sf_seek(sf.get(), static_cast<sf_count_t>((done - chunk) / 4), SEEK_SET),
              static_cast<sf_count_t>((done - chunk) / 4));
    std::vector<std::uint8_t> tail(chunk);
    EXPECT_EQ(sf_read_raw(sf.get(), tail.data(), static_cast<sf_count_t>(chunk)),
              static_cast<sf_count_t>(chunk));
    EXPECT_EQ(tail, pattern);
}

} // namespace

// The tags a track was opened with, or was given later, go into its file
// right after the close; a file another track has replaced meanwhile is left
// alone, and a file that cannot take them is reported apart from the
// recording's failures.
TEST(TrackWriterThreadTagsTest, ClosedTracksAreTaggedAndFailuresReportedApart) {
    QTemporaryDir dir;
    const auto local = [&dir](const char* name) {
        return QFile::encodeName(dir.filePath(name)).toStdString();
    };
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::string> tagFailures;
    TrackWriterThread writer(
        [&](std::uint64_t, const std::string& message) {
            std::lock_guard lock(mutex);
            failures.push_back(message);
        },
        [&](const std::string& message) {
            std::lock_guard lock(mutex);
            tagFailures.push_back(message);
        });
    const auto write = [&writer](const std::vector<std::uint8_t>& bytes) {
        auto buffer = writer.takeBuffer(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        writer.write(std::move(buffer), bytes.size());
    };
    const auto sound = testSound(2000);
    const WaveFormat format{2, 16, 44100};

    writer.open(local("a.wav"), format, {"Band", "", "", "", "a"});
    write(sound);
    writer.setTags({"Band", "Live", "", "", "a2"});
    writer.close();
    // The same name again at once, before the writer has closed the first
    // file: refused, and the first track keeps its sound and its tags.
    writer.open(local("same.wav"), format, {"", "", "", "", "first"});
    write(sound);
    EXPECT_THROW(writer.open(local("same.wav"), format, {"", "", "", "", "second"}),
                 TrackFileExists);
    writer.close();
    writer.waitUntilIdle();

    const auto a = ReadWav(dir.filePath("a.wav"));
    ASSERT_TRUE(a.opened);
    EXPECT_EQ(a.strings.at(SF_STR_ARTIST), "Band");
    EXPECT_EQ(a.strings.at(SF_STR_ALBUM), "Live");
    EXPECT_EQ(a.strings.at(SF_STR_TITLE), "a2");
    EXPECT_EQ(ReadWavData(dir.filePath("a.wav")).data, sound);
    const auto same = ReadWav(dir.filePath("same.wav"));
    EXPECT_EQ(same.strings.at(SF_STR_TITLE), "first");
    EXPECT_EQ(ReadWavData(dir.filePath("same.wav")).data, sound);

    // Cut short behind the writer's back: the file no longer holds the data
    // its header names, so it takes no tags, and that is a tag failure.
    writer.open(local("cut.wav"), format, {"", "", "", "", "cut"});
    write(sound);
    writer.waitUntilIdle();
    ASSERT_EQ(::truncate(local("cut.wav").c_str(), 1000), 0);
    writer.close();
    writer.waitUntilIdle();
    std::lock_guard lock(mutex);
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(tagFailures.size(), 1u);
    EXPECT_NE(tagFailures[0].find("cut.wav"), std::string::npos) << tagFailures[0];
}

// Whoever asks to be told when the writer is done hears of it only once the
// tracks queued before have been closed and tagged, however long a slow disk
// holds the writer, and the asking thread never waits for it.
TEST(TrackWriterThreadDoneTest, TellsWhenEverythingQueuedBeforeIsClosedAndTagged) {
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("slow.wav")).toStdString();
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool held = true;
    TrackWriterThread::setDiskGate([&] {
        std::unique_lock lock(gateMutex);
        gateOpened.wait(lock, [&] { return !held; });
    });
    std::atomic<bool> done{false};
    bool closedWhenDone = false;
    {
        TrackWriterThread writer([](std::uint64_t, const std::string&) {});
        writer.open(path, WaveFormat{}, {"", "", "", "", "slow"});
        auto buffer = writer.takeBuffer(4000);
        writer.write(std::move(buffer), 4000);
        writer.close();
        writer.whenDone([&] {
            closedWhenDone = ReadWav(dir.filePath("slow.wav")).strings[SF_STR_TITLE] == "slow";
            done = true;
        });
        EXPECT_FALSE(writer.idle());
        // The disk holds the writer: nothing is done, and nobody waited.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done.load());
        {
            std::lock_guard lock(gateMutex);
            held = false;
        }
        gateOpened.notify_all();
        writer.waitUntilIdle();
        EXPECT_TRUE(writer.idle());
    }
    TrackWriterThread::setDiskGate({});
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(closedWhenDone);
    EXPECT_EQ(ReadWavData(dir.filePath("slow.wav")).data.size(), 4000u);
}
