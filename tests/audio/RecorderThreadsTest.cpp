// The recorder against devices with threads of their own, and against the
// death of its process.
#include "GeneratedSoundSystem.h"
#include "WavFile.h"
#include "support/WavReaders.h"

#include "audio/WaveRecorder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace kavoth::audio;
using kavoth::audio::test::GeneratedSoundSystem;

namespace {

// Reads `path` as 16-bit stereo; the number of frames that match the
// generated signal from its start, or -1 when the file does not open.
std::int64_t matchingFrames(const QString& path, std::int64_t* total = nullptr) {
    const kavoth::test::TestWav wav = kavoth::test::ReadWav(path);
    if (!wav.opened || wav.info.channels != 2) {
        return -1;
    }
    const std::vector<short>& samples = wav.samples;
    const std::int64_t got = wav.framesRead;
    if (total != nullptr) {
        *total = wav.info.frames;
    }
    std::int64_t frame = 0;
    while (frame < got && samples[2 * frame] == GeneratedSoundSystem::sample(frame, 0) &&
           samples[2 * frame + 1] == GeneratedSoundSystem::sample(frame, 1)) {
        ++frame;
    }
    return frame;
}

TEST(RecorderThreads, DeviceNotPacedInRealTimeLosesNothingWhenTheQueueFills) {
    const std::uint64_t frames = 3 * ((std::uint64_t{4} << 20) / 4) + 123;
    GeneratedSoundSystem sound(frames);
    WaveRecorder rec(sound);
    int buffers = 0;
    QObject::connect(&rec, &WaveRecorder::bufferFilled, [&](WaveHeader*) { ++buffers; });
    QTemporaryDir dir;
    rec.setFileName(dir.filePath("a.wav"));
    rec.start();

    // Keep the UI thread away until the device is waiting for room.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sound.offeredBytes() <= rec.queueCapacity() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_GT(sound.offeredBytes(), rec.queueCapacity());

    const int whole = static_cast<int>(frames * 4 / 8096);
    ASSERT_TRUE(QTest::qWaitFor([&] { return buffers == whole; }, 20000));
    rec.stop();
    rec.waitUntilWritten();
    EXPECT_EQ(rec.overflowCount(), 0u);
    std::int64_t total = 0;
    EXPECT_EQ(matchingFrames(dir.filePath("a.wav"), &total), std::int64_t{whole} * 2024);
    EXPECT_EQ(total, std::int64_t{whole} * 2024);
}

TEST(RecorderThreads, KilledRecordingLeavesAValidFileWithWhatWasWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("killed.wav");
    const int buffers = 50;
    QProcess recorder;
    recorder.start(QStringLiteral(KAVOTH_RECORD_UNTIL_KILLED), {path, QString::number(buffers)});
    ASSERT_TRUE(recorder.waitForStarted(10000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!recorder.canReadLine() && recorder.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline) {
        recorder.waitForReadyRead(100);
    }
    const QByteArray line = recorder.readLine();
    ASSERT_TRUE(line.startsWith("written "))
        << line.toStdString() << recorder.readAllStandardError().toStdString();
    recorder.kill(); // SIGKILL: no chance to close the file
    ASSERT_TRUE(recorder.waitForFinished(10000));
    EXPECT_EQ(recorder.exitStatus(), QProcess::CrashExit);

    // The header itself must state the sound, not leave it to a reader that
    // repairs unclosed files.
    const auto sizes = kavoth::audio::test::readRiffSizes(path);
    ASSERT_TRUE(sizes.valid);
    EXPECT_GE(sizes.dataBytes, std::uint64_t{buffers} * 8096);
    EXPECT_LE(sizes.riffBytes + 8, sizes.fileBytes);
    std::int64_t total = 0;
    const std::int64_t matching = matchingFrames(path, &total);
    ASSERT_GE(matching, 0) << "the file does not open";
    EXPECT_GE(matching, std::int64_t{buffers} * 2024);
    EXPECT_EQ(matching, total);

    // A reader that takes nothing but plain PCM sees the same sound.
    const auto python = kavoth::test::ReadWithPythonWave(path, false);
    ASSERT_TRUE(python.opened) << python.error;
    EXPECT_EQ(python.channels, 2);
    EXPECT_EQ(python.frames, total);
}

} // namespace
