// A track recorded from a real device is measured as it is written: the
// figures the recorder reports, and the ReplayGain tags it writes, agree
// with ffmpeg's meter on the file.
#include "FileDeviceFixture.h"
#include "support/FfmpegLoudness.h"

#include "audio/TrackRecorder.h"

#include <QObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

namespace kavoth::audio::test {
namespace {

class LoudnessRecording : public FileDeviceFixture {};

TEST_F(LoudnessRecording, TheRecordersFiguresAgreeWithFfmpeg) {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        GTEST_SKIP() << "ffmpeg is missing";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int device = deviceNumber(sound_->inputDevices(), AlsaTestConfig::kCaptureDevice);
    ASSERT_GE(device, 0);
    const QString path = dir.filePath("track.wav");
    std::optional<TrackLoudness> reported;
    QString reportedPath;
    QString failure;
    {
        TrackRecorder recorder(*sound_);
        QObject::connect(&recorder, &TrackRecorder::failed,
                         [&](const QString& message) { failure = message; });
        QObject::connect(&recorder, &TrackRecorder::trackMeasured,
                         [&](const QString& file, const TrackLoudness& loudness) {
                             reportedPath = file;
                             reported = loudness;
                         });
        QObject::connect(
            &recorder, &TrackRecorder::bufferFilled, &recorder,
            [&recorder](WaveHeader*) {
                if (recorder.isRecording() && recorder.recordedTimeMs() >= 4000) {
                    recorder.stop();
                }
            },
            Qt::DirectConnection);
        recorder.setDeviceId(device);
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(path);
        recorder.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reported.has_value(); }, 20000));
    }
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(reportedPath, path);
    ASSERT_TRUE(reported->measured());

    const kavoth::test::FfmpegLoudness theirs = kavoth::test::MeasureWithFfmpeg(path);
    ASSERT_TRUE(theirs.ok) << theirs.error;
    EXPECT_NEAR(reported->integrated, theirs.integrated, 0.1);
    EXPECT_NEAR(reported->range, theirs.range, 0.1);
    // The signal's counter channel jumps from full scale to full scale: a
    // broadband peak, where the two oversamplers differ by up to 1.5 dB.
    EXPECT_NEAR(20.0 * std::log10(reported->truePeak), theirs.truePeakDb, 1.5);
    const TrackTags tags = ReadTags(QFile::encodeName(path).toStdString());
    EXPECT_EQ(tags.replayGain, TrackReplayGain(*reported));
}

} // namespace
} // namespace kavoth::audio::test
