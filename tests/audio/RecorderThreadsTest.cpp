// The recorder against devices with threads of their own, and against the
// death of its process.
#include "GeneratedSoundSystem.h"
#include "WavFile.h"
#include "support/FlacReaders.h"
#include "support/WavReaders.h"

#include "audio/TrackRecorder.h"

#include <QFile>
#include <QFileInfo>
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
    TrackRecorder rec(sound);
    int buffers = 0;
    QObject::connect(&rec, &TrackRecorder::bufferFilled, [&](WaveHeader*) { ++buffers; });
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

// Starts the helper that records into `path` and kills it (SIGKILL: no
// chance to close the file) once it has stored `buffers` buffers; the bytes
// of sound it had stored by then, 0 when that went wrong.
std::uint64_t recordAndKill(const QString& path, int buffers) {
    QProcess recorder;
    recorder.start(QStringLiteral(KAVOTH_RECORD_UNTIL_KILLED), {path, QString::number(buffers)});
    if (!recorder.waitForStarted(10000)) {
        ADD_FAILURE() << "the recorder did not start";
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!recorder.canReadLine() && recorder.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline) {
        recorder.waitForReadyRead(100);
    }
    const QByteArray line = recorder.readLine();
    recorder.kill();
    recorder.waitForFinished(10000);
    EXPECT_EQ(recorder.exitStatus(), QProcess::CrashExit);
    if (!line.startsWith("written ")) {
        ADD_FAILURE() << line.toStdString() << recorder.readAllStandardError().toStdString();
        return 0;
    }
    return line.mid(8).trimmed().toULongLong();
}

// A FLAC track whose recorder was killed has no length in its STREAMINFO
// yet; the standard decoders read it, without being told to pass over
// errors, up to its last whole frame: everything stored but the block the
// encoder was still filling (4096 frames at most).
TEST(RecorderThreads, KilledFlacRecordingDecodesUpToItsLastSeconds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("killed.flac");
    const int buffers = 200;
    const std::uint64_t written = recordAndKill(path, buffers);
    ASSERT_GE(written, std::uint64_t{buffers} * 8096);
    const auto storedFrames = static_cast<std::int64_t>(written / 4);

    const kavoth::test::FlacMetadata meta = kavoth::test::ListWithMetaflac(path);
    ASSERT_TRUE(meta.ok) << meta.error;
    EXPECT_EQ(meta.totalSamples, 0);
    ASSERT_GE(meta.blocks.size(), 3u);
    EXPECT_EQ(meta.blocks[1].type, "VORBIS_COMMENT");
    EXPECT_EQ(meta.blocks[2].type, "PADDING");

    const auto matches = [](const std::vector<std::int16_t>& samples) {
        std::int64_t frame = 0;
        const auto frames = static_cast<std::int64_t>(samples.size() / 2);
        while (frame < frames && samples[2 * frame] == GeneratedSoundSystem::sample(frame, 0) &&
               samples[2 * frame + 1] == GeneratedSoundSystem::sample(frame, 1)) {
            ++frame;
        }
        return frame;
    };
    // Now and then the kill falls within the write of a frame, and the
    // system stops a write of several pages at a page when its process is
    // killed: that frame is left short, as by the power cut below, and
    // `flac -d` reports it lost and gives everything before it.
    const kavoth::test::FlacDecode flac = kavoth::test::DecodeWithFlac(path, 16);
    ASSERT_TRUE(flac.ok || flac.error.find("LOST_SYNC") != std::string::npos)
        << "flac -d: " << flac.error;
    const std::int64_t shortFrame = flac.ok ? 0 : 4096;
    const auto decoded = static_cast<std::int64_t>(flac.samples.size() / 2);
    EXPECT_EQ(matches(flac.samples), decoded);
    EXPECT_GE(decoded, storedFrames - 4095 - shortFrame);

    const kavoth::test::FlacDecode ffmpeg = kavoth::test::DecodeWithFfmpeg(path);
    ASSERT_TRUE(ffmpeg.ok) << "ffmpeg: " << ffmpeg.error;
    if (flac.ok) {
        EXPECT_EQ(ffmpeg.samples, flac.samples);
    } else {
        EXPECT_GE(matches(ffmpeg.samples), decoded);
    }

    // A power cut can leave the last frame short. `flac -d` then reports the
    // lost frame but still gives everything before it; with -F (decode
    // through errors) it exits cleanly, and ffmpeg reads on as it is.
    const QString cut = dir.filePath("cut.flac");
    ASSERT_TRUE(QFile::copy(path, cut));
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(path).size() - 100));
    const auto isPrefix = [&](const std::vector<std::int16_t>& part) {
        return part.size() <= flac.samples.size() &&
               std::equal(part.begin(), part.end(), flac.samples.begin());
    };
    const kavoth::test::FlacDecode through = kavoth::test::DecodeWithFlac(cut, 16, {"-F"});
    EXPECT_TRUE(through.ok) << "flac -d -F: " << through.error;
    EXPECT_TRUE(isPrefix(through.samples));
    EXPECT_GE(through.samples.size() / 2, static_cast<std::size_t>(decoded - 2 * 4096));
    const kavoth::test::FlacDecode strict = kavoth::test::DecodeWithFlac(cut, 16);
    EXPECT_TRUE(isPrefix(strict.samples));
    EXPECT_GE(strict.samples.size() / 2, static_cast<std::size_t>(decoded - 2 * 4096));
    const kavoth::test::FlacDecode cutFfmpeg = kavoth::test::DecodeWithFfmpeg(cut);
    EXPECT_TRUE(isPrefix(cutFfmpeg.samples));
    EXPECT_GE(cutFfmpeg.samples.size() / 2, static_cast<std::size_t>(decoded - 2 * 4096));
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
