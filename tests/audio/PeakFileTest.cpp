// A track's peak summary read from its file and kept in the cache beside it.

#include "support/TestWav.h"

#include "DamagedTracks.h"

#include "audio/FlacTrackWriter.h"
#include "audio/PcmWaveWriter.h"
#include "audio/PeakFile.h"
#include "engine/PeakSummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using kavoth::audio::PeakFile;
using kavoth::engine::PcmEncoding;
using kavoth::engine::PeakSummary;
using kavoth::test::WriteWav;

namespace {

// Noise with louder bursts, the same on every run. Multiples of 256 fit
// every format the tests write, 8-bit included, without rounding.
std::vector<short> Noise(int frames, int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<short> samples(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int range = (i / 5000) % 3 == 0 ? 127 : 20;
        samples[i] =
            static_cast<short>(256 * (static_cast<int>(random() % (2 * range + 1)) - range));
    }
    return samples;
}

PeakSummary Appended(int channels, const std::vector<short>& samples) {
    PeakSummary summary(channels, PcmEncoding::Signed16);
    summary.Append(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2);
    return summary;
}

std::string Path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

void ExpectSameSummary(const PeakSummary& actual, const PeakSummary& expected) {
    EXPECT_EQ(actual.Channels(), expected.Channels());
    EXPECT_EQ(actual.Frames(), expected.Frames());
    EXPECT_EQ(actual.Peaks(), expected.Peaks());
}

class PeakFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString track = dir.filePath("Track001.wav");
};

// A 16-bit stereo WAV file made by hand: `samples`, then half a frame more
// in the data chunk, then a loud chunk after it that is not sound.
void WriteWavWithHalfAFrame(const QString& path, const std::vector<short>& samples) {
    const auto le32 = [](QByteArray& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2 + 2);
    QByteArray after("junk");
    le32(after, 64);
    after.append(64, '\x7f');
    QByteArray file("RIFF");
    le32(file, 4 + 24 + 8 + dataBytes + static_cast<std::uint32_t>(after.size()));
    file.append("WAVEfmt ");
    le32(file, 16);
    le32(file, 0x00020001); // PCM, 2 channels
    le32(file, 44100);
    le32(file, 44100 * 4);
    le32(file, 0x00100004); // 4 bytes a frame, 16 bits
    file.append("data");
    le32(file, dataBytes);
    file.append(reinterpret_cast<const char*>(samples.data()),
                static_cast<qsizetype>(samples.size() * 2));
    file.append("\x10\x7f", 2);
    file.append(after);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(file), file.size());
}

TEST_F(PeakFileTest, TheFileGivesTheSummaryOfTheSamplesItHolds) {
    struct Case {
        const char* name;
        int format;
        int channels;
        int frames;
        int sampleBytes; // as stored; 0 for a file that is decoded
    };
    // WAV in each stored sample size; past the size of one read; several
    // megabytes, read by two threads, with a last block cut short; an odd
    // data size; FLAC, which is decoded rather than read as stored.
    const Case cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 70'001, 2},
        {"pcm8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 3'000, 1},
        {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 3'000, 3},
        {"pcm32.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 1, 3'000, 4},
        {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 3'000, 2},
        {"long16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1'100'001, 2},
        {"long16mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1'700'003, 2},
        {"long8odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 3'300'001, 1},
        {"long24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 600'007, 3},
        {"longrf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 1'100'001, 2},
        {"longw64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 1'100'001, 2},
        {"halfframe.wav", 0, 2, 1'100'001, 2},
        {"side.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 70'001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<short> samples = Noise(c.frames, c.channels, 7);
        const QString path = dir.filePath(c.name);
        if (c.format == 0) {
            WriteWavWithHalfAFrame(path, samples);
        } else {
            ASSERT_TRUE(WriteWav(path, 44100, c.channels, c.format, samples));
        }
        const PeakSummary expected = Appended(c.channels, samples);

        // Once as fast as it goes; once, for a long track, with a caller so
        // slow after its first read that the second thread reads the rest.
        const int frameBytes = c.channels * c.sampleBytes;
        const bool helped = frameBytes > 0 && c.frames * frameBytes > 3 * 1024 * 1024;
        for (const bool slow : {false, true}) {
            if (slow && !helped) {
                continue;
            }
            SCOPED_TRACE(slow ? "slow caller" : "fast caller");
            std::int64_t lastDone = -1;
            std::int64_t largestStep = 0;
            const PeakFile::Result result =
                PeakFile::Compute(Path(path), [&](std::int64_t done, std::int64_t total) {
                    EXPECT_EQ(total, c.frames);
                    EXPECT_GT(done, lastDone);
                    largestStep = std::max(largestStep, done - lastDone);
                    if (slow && lastDone == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    }
                    lastDone = done;
                    return true;
                });
            ASSERT_EQ(result.status, PeakFile::Status::Ok) << result.error;
            ExpectSameSummary(result.summary, expected);
            EXPECT_EQ(lastDone, c.frames);
            // 256 KiB are read at a time: a larger step is the other
            // thread's work.
            if (slow) {
                EXPECT_GT(largestStep, 256 * 1024 / frameBytes);
            }
        }
    }
}

// The recorder's own 24-bit tracks, WAV and FLAC, show their waveform: the
// summary of the samples' top 16 bits, whatever the low byte holds.
TEST_F(PeakFileTest, TheRecordersTwentyFourBitTracksAreSummarised) {
    const std::vector<short> samples = Noise(30'001, 2, 11);
    std::vector<std::uint8_t> packed;
    std::mt19937 random(5);
    for (const short s : samples) {
        const auto v = static_cast<std::uint16_t>(s + static_cast<short>(random() % 256));
        packed.push_back(static_cast<std::uint8_t>(random()));
        packed.push_back(static_cast<std::uint8_t>(v & 0xFF));
        packed.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    std::vector<short> top16;
    for (std::size_t i = 0; i < packed.size(); i += 3) {
        top16.push_back(static_cast<short>(packed[i + 1] | packed[i + 2] << 8));
    }
    const kavoth::audio::WaveFormat format{2, 24, 96000};
    for (const char* name : {"Track24.wav", "Track24.flac"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        std::unique_ptr<kavoth::audio::TrackFileWriter> writer;
        if (QString(name).endsWith(".flac")) {
            writer = std::make_unique<kavoth::audio::FlacTrackWriter>(fd, format);
        } else {
            writer = std::make_unique<kavoth::audio::PcmWaveWriter>(fd, format);
        }
        ASSERT_EQ(writer->write(packed.data(), packed.size()), packed.size());
        writer->close();

        const PeakFile::Result result = PeakFile::Compute(Path(path));
        ASSERT_EQ(result.status, PeakFile::Status::Ok) << result.error;
        ExpectSameSummary(result.summary, Appended(2, top16));
    }
}

// Files that another program wrote, as users bring them: sox's 16-bit WAV
// and its 24-bit WAVE_EXTENSIBLE.
TEST_F(PeakFileTest, AFileWrittenByAnotherProgramIsSummarisedLikeItsSamples) {
    const QString sox = QStandardPaths::findExecutable("sox");
    if (sox.isEmpty()) {
        GTEST_SKIP() << "sox is not installed";
    }
    for (const char* bits : {"16", "24"}) {
        SCOPED_TRACE(bits);
        const QString path = dir.filePath(QString("sox%1.wav").arg(bits));
        ASSERT_EQ(QProcess::execute(sox, {"-n", "-r", "44100", "-c", "2", "-b", bits, path, "synth",
                                          "2", "sine", "440", "sine", "1000", "vol", "0.7"}),
                  0);
        const kavoth::test::TestWav wav = kavoth::test::ReadWav(path);
        ASSERT_TRUE(wav.opened);
        ASSERT_EQ(wav.framesRead, 88200);

        const PeakFile::Result result = PeakFile::Compute(Path(path));
        ASSERT_EQ(result.status, PeakFile::Status::Ok) << result.error;
        ExpectSameSummary(result.summary, Appended(2, wav.samples));
        EXPECT_GT(result.summary.BlockPeak(100, 0).max, 20000);
    }
}

TEST_F(PeakFileTest, TheSummaryIsCachedBesideTheTrackUntilTheTrackChanges) {
    ASSERT_TRUE(WriteWav(track, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Noise(5000, 2, 1)));
    EXPECT_EQ(PeakFile::CachePath(Path(track)), Path(dir.filePath(".Track001.wav.peaks")));
    EXPECT_EQ(PeakFile::CachePath("Track001.wav"), ".Track001.wav.peaks");

    const PeakFile::Result first = PeakFile::Obtain(Path(track));
    ASSERT_EQ(first.status, PeakFile::Status::Ok);
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".Track001.wav.peaks")));

    const PeakFile::Result again = PeakFile::Obtain(Path(track));
    ASSERT_EQ(again.status, PeakFile::Status::Ok);
    EXPECT_TRUE(again.fromCache);
    ExpectSameSummary(again.summary, first.summary);

    // The track is recorded again: the old cache is not used, and the new
    // summary replaces it.
    const std::vector<short> louder = Noise(6000, 2, 2);
    ASSERT_TRUE(WriteWav(track, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, louder));
    EXPECT_FALSE(PeakFile::Load(Path(track)));
    const PeakFile::Result changed = PeakFile::Obtain(Path(track));
    ASSERT_EQ(changed.status, PeakFile::Status::Ok);
    EXPECT_FALSE(changed.fromCache);
    ExpectSameSummary(changed.summary, Appended(2, louder));
    const std::optional<PeakSummary> cached = PeakFile::Load(Path(track));
    ASSERT_TRUE(cached);
    ExpectSameSummary(*cached, changed.summary);

    // A cache cut short (a full disk, a crash) is not used either.
    QFile cache(dir.filePath(".Track001.wav.peaks"));
    ASSERT_TRUE(cache.resize(cache.size() - 4));
    EXPECT_FALSE(PeakFile::Load(Path(track)));
    EXPECT_FALSE(PeakFile::Obtain(Path(track)).fromCache);
    EXPECT_TRUE(PeakFile::Obtain(Path(track)).fromCache);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file is left behind";
}

TEST_F(PeakFileTest, ACacheThatCannotBeWrittenStillGivesTheSummary) {
    const std::vector<short> samples = Noise(5000, 2, 3);
    ASSERT_TRUE(WriteWav(track, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples));

    // The cache's name is taken by a folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(".Track001.wav.peaks/inside"));
    PeakFile::Result result = PeakFile::Obtain(Path(track));
    ASSERT_EQ(result.status, PeakFile::Status::Ok);
    ExpectSameSummary(result.summary, Appended(2, samples));
    EXPECT_FALSE(PeakFile::Save(Path(track), result.summary));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left behind";

    // A read-only folder (unless this process may write anywhere).
    QTemporaryDir readOnly;
    const QString other = readOnly.filePath("Track002.wav");
    ASSERT_TRUE(WriteWav(other, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples));
    ASSERT_TRUE(QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner));
    result = PeakFile::Obtain(Path(other));
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(result.status, PeakFile::Status::Ok);
    ExpectSameSummary(result.summary, Appended(2, samples));
}

TEST_F(PeakFileTest, ATrackThatGrowsWhileItIsReadIsNotCached) {
    ASSERT_TRUE(
        WriteWav(track, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Noise(2 * 65536, 2, 5)));
    bool grown = false;
    const PeakFile::Result result = PeakFile::Obtain(Path(track), [&](std::int64_t, std::int64_t) {
        if (!grown) {
            QFile file(track);
            grown = file.open(QIODevice::Append) && file.write("more", 4) == 4;
        }
        return true;
    });
    ASSERT_TRUE(grown);
    EXPECT_EQ(result.status, PeakFile::Status::Ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".Track001.wav.peaks")));
}

TEST_F(PeakFileTest, CancellingStopsTheReadingAtOnce) {
    // Four reads' worth of 16-bit stereo, read by one thread; sixteen, by two.
    for (const int reads : {4, 16}) {
        SCOPED_TRACE(reads);
        ASSERT_TRUE(WriteWav(track, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                             Noise(reads * 65536, 2, 4)));
        int calls = 0;
        const PeakFile::Result result =
            PeakFile::Obtain(Path(track), [&](std::int64_t, std::int64_t) { return ++calls < 2; });
        EXPECT_EQ(result.status, PeakFile::Status::Cancelled);
        EXPECT_EQ(calls, 2);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(".Track001.wav.peaks")));
    }
}

// Another program cuts the track short while its summary is computed: the
// summary is that of the samples left, as far as they were read, and never
// of anything past the cut.
TEST_F(PeakFileTest, ATrackCutWhileItIsReadGivesTheSummaryOfWhatIsLeft) {
    constexpr int kFrames = 1'500'000; // 6 MB, read by two threads
    constexpr std::int64_t kLeft = 700'001;
    const std::vector<short> samples = Noise(kFrames, 2, 8);
    for (const bool beforeReading : {true, false}) {
        SCOPED_TRACE(beforeReading ? "cut before the first read" : "cut after the first read");
        ASSERT_TRUE(WriteWav(track, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples));
        const qint64 header = QFileInfo(track).size() - qint64{kFrames} * 4;
        bool cut = false;
        const PeakFile::Result result =
            PeakFile::Compute(Path(track), [&](std::int64_t done, std::int64_t) {
                if (!cut && (beforeReading || done > 0)) {
                    // As another program would: through a descriptor of its own.
                    const int fd = ::open(Path(track).c_str(), O_WRONLY | O_CLOEXEC);
                    cut = fd >= 0 && ::ftruncate(fd, header + kLeft * 4) == 0;
                    ::close(fd);
                }
                return true;
            });
        ASSERT_TRUE(cut);
        ASSERT_EQ(result.status, PeakFile::Status::Ok) << result.error;
        const std::int64_t frames = result.summary.Frames();
        if (beforeReading) {
            EXPECT_EQ(frames, kLeft);
        } else {
            EXPECT_GE(frames, kLeft);
            EXPECT_LE(frames, kFrames);
        }
        const std::vector<short> read(samples.begin(), samples.begin() + frames * 2);
        ExpectSameSummary(result.summary, Appended(2, read));
    }
}

TEST_F(PeakFileTest, ATrackThatCannotBeReadFailsSayingWhich) {
    for (const QString& path : {dir.filePath("missing.wav"), dir.path()}) {
        const PeakFile::Result result = PeakFile::Compute(Path(path));
        EXPECT_EQ(result.status, PeakFile::Status::Failed);
        EXPECT_NE(result.error.find(Path(path)), std::string::npos) << result.error;
    }
    QFile text(track);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound file at all, not even close");
    text.close();
    EXPECT_EQ(PeakFile::Obtain(Path(track)).status, PeakFile::Status::Failed);
}

// Damaged files and those of programs that never went back to fill in
// their sizes: the summary ends promptly, with the samples the file holds
// or an error that names the file, and never sets aside memory for samples
// a header only claims.
TEST_F(PeakFileTest, DamagedFilesGiveTheSamplesTheyHoldOrFailPromptly) {
    namespace damaged = kavoth::audio::test;
    const std::vector<short> samples = damaged::DamagedSamples();
    for (const damaged::DamagedTrack& track :
         damaged::DamagedTracks(dir.filePath("scratch.flac"))) {
        SCOPED_TRACE(track.name);
        const QString path = dir.filePath(QString(track.name).replace(' ', '_') + track.suffix);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(track.bytes), track.bytes.size());
        out.close();

        // The child answers the status and the frames on a line, then the
        // error or the blocks.
        const damaged::BoundedRun run = damaged::RunBounded([&] {
            const PeakFile::Result result = PeakFile::Compute(Path(path));
            QByteArray answer = QByteArray::number(static_cast<int>(result.status)) + " " +
                                QByteArray::number(result.summary.Frames()) + "\n";
            if (result.status != PeakFile::Status::Ok) {
                return answer + QByteArray::fromStdString(result.error);
            }
            const std::vector<kavoth::engine::Peak>& peaks = result.summary.Peaks();
            return answer + QByteArray(reinterpret_cast<const char*>(peaks.data()),
                                       static_cast<qsizetype>(peaks.size() * sizeof peaks[0]));
        });
        const qsizetype line = run.out.indexOf('\n');
        if (!run.ended || line < 0) {
            ADD_FAILURE() << run.failure;
            continue;
        }
        const QList<QByteArray> head = run.out.left(line).split(' ');
        const QByteArray rest = run.out.mid(line + 1);
        if (track.frames < 0) {
            EXPECT_EQ(head[0].toInt(), static_cast<int>(PeakFile::Status::Failed));
            EXPECT_TRUE(rest.contains(QFile::encodeName(path))) << rest.toStdString();
            continue;
        }
        if (head[0].toInt() != static_cast<int>(PeakFile::Status::Ok)) {
            ADD_FAILURE() << rest.toStdString();
            continue;
        }
        EXPECT_EQ(head[1].toLongLong(), track.frames);
        const std::vector<short> held(samples.begin(), samples.begin() + 2 * track.frames);
        const std::vector<kavoth::engine::Peak> expected = Appended(2, held).Peaks();
        EXPECT_EQ(rest, QByteArray(reinterpret_cast<const char*>(expected.data()),
                                   static_cast<qsizetype>(expected.size() * sizeof expected[0])));
    }
}

} // namespace
