#include "FileDeviceFixture.h"
#include "TestSignal.h"
#include "TestWav.h"

#include "audio/WaveRecorder.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace kavoth::audio::test {
namespace {

// What a test asks to record, well within the signal file.
constexpr std::int64_t kRecordMs = 4000;
static_assert(4 * kRecordMs < static_cast<std::int64_t>(AlsaTestConfig::kSignalFrames) * 1000 /
                                  TestSignal::kSampleRate);

class FileDeviceRecording : public FileDeviceFixture {
protected:
    void SetUp() override {
        FileDeviceFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
        device_ = deviceNumber(sound_->inputDevices(), AlsaTestConfig::kCaptureDevice);
        ASSERT_GE(device_, 0);
    }

    // Connects the recorder's failure report to `failure`.
    void watch(WaveRecorder& recorder) {
        QObject::connect(&recorder, &WaveRecorder::failed,
                         [this](const QString& message) { failure_ = message; });
    }

    // A recording of the file device is the signal from its first frame,
    // every frame once and in order. The device runs far ahead of any clock,
    // so a recording may hold much more than was asked for before the stop;
    // all of it that lies within the signal file is checked.
    static void expectSignal(const std::vector<std::int16_t>& samples, std::int64_t atLeastMs) {
        const std::vector<std::int16_t> signal = TestSignal::samples(AlsaTestConfig::kSignalFrames);
        ASSERT_GE(samples.size() / 2,
                  static_cast<std::size_t>(atLeastMs * TestSignal::kSampleRate / 1000));
        const auto compared = static_cast<long>(std::min(samples.size(), signal.size()));
        const auto differ =
            std::mismatch(samples.begin(), samples.begin() + compared, signal.begin());
        EXPECT_EQ(differ.first - samples.begin(), compared)
            << "first difference at frame " << (differ.first - samples.begin()) / 2;
    }

    QTemporaryDir dir_;
    int device_ = -2;
    QString failure_;
};

// The file device is read as fast as the recorder takes it: the recorder's
// waiting for room must pace it so that not one frame is lost or repeated.
TEST_F(FileDeviceRecording, WritesTheDeviceSignalExactly) {
    const QString path = dir_.filePath(QStringLiteral("track.wav"));
    {
        WaveRecorder recorder(*sound_);
        watch(recorder);
        recorder.setDeviceId(device_);
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(path);
        recorder.start();
        ASSERT_TRUE(recorder.isRecording());
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.recordedTimeMs() >= kRecordMs; }, 20000));
        recorder.stop();
        EXPECT_EQ(recorder.overflowCount(), 0u);
    } // the recorder finishes the file
    EXPECT_TRUE(failure_.isEmpty()) << failure_.toStdString();

    const TestWav wav = TestWav::read(path.toStdString());
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_TRUE(wav.pcm16);
    expectSignal(wav.samples, kRecordMs);
}

// A split (a new file name, then start, as Record does while recording)
// hands the sound read meanwhile to the next track: the tracks joined are
// the signal, with no frame lost or doubled at the cut.
TEST_F(FileDeviceRecording, ASplitNeitherLosesNorRepeatsAFrame) {
    const QString first = dir_.filePath(QStringLiteral("first.wav"));
    const QString second = dir_.filePath(QStringLiteral("second.wav"));
    {
        WaveRecorder recorder(*sound_);
        watch(recorder);
        recorder.setDeviceId(device_);
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(first);
        recorder.start();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return recorder.recordedTimeMs() >= kRecordMs / 3; }, 20000));
        recorder.setFileName(second);
        recorder.start();
        ASSERT_TRUE(recorder.isRecording());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return recorder.recordedTimeMs() >= kRecordMs / 2; }, 20000));
        recorder.stop();
    }
    EXPECT_TRUE(failure_.isEmpty()) << failure_.toStdString();

    const TestWav one = TestWav::read(first.toStdString());
    const TestWav two = TestWav::read(second.toStdString());
    ASSERT_TRUE(one.opened && two.opened);
    EXPECT_GT(one.samples.size(), 0u);
    // The cut must lie within the signal file to be checked.
    ASSERT_LT(one.samples.size(), 2 * AlsaTestConfig::kSignalFrames);
    std::vector<std::int16_t> joined = one.samples;
    joined.insert(joined.end(), two.samples.begin(), two.samples.end());
    expectSignal(joined, kRecordMs / 3 + kRecordMs / 2);
}

} // namespace
} // namespace kavoth::audio::test
