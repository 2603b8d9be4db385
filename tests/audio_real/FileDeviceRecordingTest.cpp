#include "FileDeviceFixture.h"
#include "TestSignal.h"
#include "support/FlacReaders.h"
#include "support/TestWav.h"
#include "support/WavReaders.h"

#include "audio/RecorderTrackSink.h"
#include "audio/TrackRecorder.h"
#include "engine/RecordingLoop.h"
#include "engine/RecordingSession.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kavoth::audio::test {
namespace {

using kavoth::test::ReadWav;
using kavoth::test::TestWav;

// The recorder's default buffer of 8096 bytes, in 16-bit stereo frames.
constexpr std::size_t kBufferFrames = 8096 / 4;
// What a test asks to record, well within the signal file.
constexpr std::int64_t kRecordMs = 4000;
static_assert(kRecordMs + 1000 < static_cast<std::int64_t>(AlsaTestConfig::kSignalFrames) * 1000 /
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
    void watch(TrackRecorder& recorder) {
        QObject::connect(&recorder, &TrackRecorder::failed,
                         [this](const QString& message) { failure_ = message; });
    }

    // Stops `recorder` from inside the data event once it has recorded
    // `ms`: the stop then lands on that very buffer, however far ahead of
    // the clock the device runs.
    static void stopAfter(TrackRecorder& recorder, std::int64_t ms) {
        QObject::connect(
            &recorder, &TrackRecorder::bufferFilled, &recorder,
            [&recorder, ms](WaveHeader*) {
                if (recorder.isRecording() && recorder.recordedTimeMs() >= ms) {
                    recorder.stop();
                }
            },
            Qt::DirectConnection);
    }

    // A recording of the file device is the signal from its first frame,
    // every frame once and in order.
    // `tracks` stops each landed within the buffer that reached its time.
    static void expectSignal(const std::vector<std::int16_t>& samples, std::int64_t ms,
                             std::size_t tracks) {
        const std::vector<std::int16_t> signal = TestSignal::samples(AlsaTestConfig::kSignalFrames);
        const auto frames = static_cast<std::size_t>(ms * TestSignal::kSampleRate / 1000);
        ASSERT_GE(samples.size() / 2, frames);
        ASSERT_LE(samples.size() / 2, frames + tracks * kBufferFrames);
        const auto differ = std::mismatch(samples.begin(), samples.end(), signal.begin());
        EXPECT_EQ(differ.first, samples.end())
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
        TrackRecorder recorder(*sound_);
        watch(recorder);
        stopAfter(recorder, kRecordMs);
        recorder.setDeviceId(device_);
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(path);
        recorder.start();
        ASSERT_TRUE(recorder.isRecording());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 20000));
        EXPECT_EQ(recorder.overflowCount(), 0u);
    } // the recorder finishes the file
    EXPECT_TRUE(failure_.isEmpty()) << failure_.toStdString();

    const TestWav wav = ReadWav(path);
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.channels(), 2);
    EXPECT_EQ(wav.sampleRate(), 44100);
    EXPECT_TRUE(wav.pcm16());
    expectSignal(wav.samples, kRecordMs, 1);

    // The system's Python, whose `wave` module takes nothing but plain PCM,
    // reads the same sound.
    const auto python = ::kavoth::test::ReadWithPythonWave(path);
    ASSERT_TRUE(python.opened) << python.error;
    EXPECT_EQ(python.channels, 2);
    EXPECT_EQ(python.bits, 16);
    ASSERT_EQ(python.data.size(), wav.samples.size() * sizeof(std::int16_t));
    EXPECT_EQ(std::memcmp(python.data.data(), wav.samples.data(), python.data.size()), 0);
}

// 24-bit stereo at 96 kHz: the device's bytes land in the track as they are,
// in a plain PCM WAV every outside reader takes, and in a 24-bit FLAC.
TEST_F(FileDeviceRecording, RecordsTwentyFourBitsAtNinetySixKilohertzExactly) {
    const WaveFormat format{2, 24, 96000};
    // Well within the signal file, which holds fewer seconds at this rate.
    constexpr std::int64_t kMs = 1500;
    const auto wanted = static_cast<std::size_t>(kMs * format.bytesPerSecond() / 1000);
    const std::size_t buffer = 8096 - 8096 % 6;
    ASSERT_LT(wanted + buffer, config_->signalBytes().size());
    const auto expectSignalBytes = [&](const std::vector<std::uint8_t>& data) {
        ASSERT_GE(data.size(), wanted);
        ASSERT_LE(data.size(), wanted + buffer);
        EXPECT_EQ(data.size() % 6, 0u);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), config_->signalBytes().begin()))
            << "the track is not the device's sound";
    };
    for (const char* name : {"track.wav", "track.flac"}) {
        TrackRecorder recorder(*sound_);
        watch(recorder);
        stopAfter(recorder, kMs);
        recorder.setDeviceId(device_);
        recorder.setFormat(format);
        recorder.setFileName(dir_.filePath(QString::fromLatin1(name)));
        recorder.start();
        ASSERT_TRUE(recorder.isRecording()) << name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 20000)) << name;
        EXPECT_EQ(recorder.overflowCount(), 0u);
    }
    EXPECT_TRUE(failure_.isEmpty()) << failure_.toStdString();

    const QString wav = dir_.filePath(QStringLiteral("track.wav"));
    const TestWav stored = kavoth::test::ReadWavData(wav);
    ASSERT_TRUE(stored.opened);
    EXPECT_EQ(stored.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(stored.sampleRate(), 96000);
    {
        SCOPED_TRACE("libsndfile");
        expectSignalBytes(stored.data);
    }
    for (const auto& reader : ::kavoth::test::OutsideReaders()) {
        SCOPED_TRACE(reader.name);
        const ::kavoth::test::ReaderView view = reader.read(wav, true);
        ASSERT_TRUE(view.opened) << view.error;
        EXPECT_EQ(view.channels, 2);
        EXPECT_EQ(view.bits, 24);
        EXPECT_EQ(view.rate, 96000);
        EXPECT_EQ(view.frames, static_cast<std::int64_t>(stored.data.size() / 6));
        EXPECT_TRUE(view.data == stored.data) << "other samples than libsndfile";
    }

    const QString flac = dir_.filePath(QStringLiteral("track.flac"));
    const ::kavoth::test::FlacDecode reference = ::kavoth::test::DecodeWithFlac(flac, 24);
    ASSERT_TRUE(reference.ok) << reference.error;
    {
        SCOPED_TRACE("flac");
        expectSignalBytes(reference.packed24);
    }
    const ::kavoth::test::FlacDecode ffmpeg = ::kavoth::test::DecodeWithFfmpeg(flac, 24);
    ASSERT_TRUE(ffmpeg.ok) << ffmpeg.error;
    EXPECT_TRUE(ffmpeg.packed24 == reference.packed24) << "ffmpeg decodes other samples";
}

// A split as the level analysis makes one (stop inside the data event, the
// next track started from the stop event) hands the sound read meanwhile to
// the next track: the tracks joined are the signal, with no frame lost or
// doubled at the cut.
TEST_F(FileDeviceRecording, ASplitNeitherLosesNorRepeatsAFrame) {
    const QString first = dir_.filePath(QStringLiteral("first.wav"));
    const QString second = dir_.filePath(QStringLiteral("second.wav"));
    const std::int64_t firstMs = kRecordMs / 3;
    const std::int64_t secondMs = kRecordMs / 2;
    {
        TrackRecorder recorder(*sound_);
        watch(recorder);
        int tracks = 0;
        QObject::connect(
            &recorder, &TrackRecorder::bufferFilled, &recorder,
            [&](WaveHeader*) {
                const std::int64_t limit = tracks == 1 ? firstMs : secondMs;
                if (recorder.isRecording() && recorder.recordedTimeMs() >= limit) {
                    recorder.stop();
                }
            },
            Qt::DirectConnection);
        QObject::connect(&recorder, &TrackRecorder::stopped, &recorder, [&] {
            if (tracks == 1) {
                recorder.setFileName(second);
                ++tracks;
                recorder.start();
            }
        });
        recorder.setDeviceId(device_);
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(first);
        tracks = 1;
        recorder.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tracks == 2 && !recorder.isRecording(); }, 20000));
    }
    EXPECT_TRUE(failure_.isEmpty()) << failure_.toStdString();

    const TestWav one = ReadWav(first);
    const TestWav two = ReadWav(second);
    ASSERT_TRUE(one.opened && two.opened);
    EXPECT_GE(one.samples.size() / 2,
              static_cast<std::size_t>(firstMs * TestSignal::kSampleRate / 1000));
    std::vector<std::int16_t> joined = one.samples;
    joined.insert(joined.end(), two.samples.begin(), two.samples.end());
    expectSignal(joined, firstMs + secondMs, 2);
}

// The recording session cuts a record side at its pause, through the real
// device and the recording loop: the first track ends on the 8th silent
// buffer (the time gate), the second goes on from the very next frame.
TEST_F(FileDeviceRecording, AnAutomaticSplitCutsAtThePauseWithoutLosingAFrame) {
    const int side = deviceNumber(sound_->inputDevices(), AlsaTestConfig::kSideDevice);
    ASSERT_GE(side, 0);
    const QString first = dir_.filePath(QStringLiteral("first.wav"));
    const QString second = dir_.filePath(QStringLiteral("second.wav"));
    constexpr int kSecondTrackBuffers = 50;
    int buffers[3] = {0, 0, 0};
    {
        TrackRecorder recorder(*sound_);
        watch(recorder);
        engine::RecordingSession session;
        engine::RecordingLoop loop(session);
        engine::SplitSettings settings;
        settings.autoTrack = true;
        settings.allowMuteEnabled = false;
        settings.minSec = 1;
        constexpr std::int32_t kBytesPerSecond = 44100 * 4;
        int track = 1;
        std::optional<engine::TrackId> started;
        // The split restarts the recorder on the second file, as Record does.
        class Tracks final : public RecorderTrackSink {
        public:
            Tracks(TrackRecorder& recorder, WaveHeader* header, engine::RecordingSession& session,
                   std::optional<engine::TrackId>& started, int& track, const QString& second)
                : RecorderTrackSink(recorder, header), recorder_(recorder), session_(session),
                  started_(started), track_(track), second_(second) {}
            void StartNextTrack() override {
                session_.Record();
                track_ = 2;
                recorder_.setFileName(second_);
                recorder_.start();
                started_ = session_.TrackStarted(kBytesPerSecond, started_);
            }

        private:
            TrackRecorder& recorder_;
            engine::RecordingSession& session_;
            std::optional<engine::TrackId>& started_;
            int& track_;
            const QString& second_;
        };
        QObject::connect(
            &recorder, &TrackRecorder::bufferFilled, &recorder,
            [&](WaveHeader* header) {
                Tracks sink(recorder, header, session, started, track, second);
                loop.Feed(sink, header->data, header->bytesRecorded, engine::kStereo16, settings);
                if (++buffers[track] == kSecondTrackBuffers && track == 2) {
                    recorder.stop();
                }
            },
            Qt::DirectConnection);
        QObject::connect(&recorder, &TrackRecorder::stopped, &recorder, [&] {
            Tracks sink(recorder, nullptr, session, started, track, second);
            loop.RecorderStopped(sink);
        });
        recorder.setDeviceId(side);
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(first);
        session.Record();
        recorder.start();
        started = session.TrackStarted(kBytesPerSecond, std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return track == 2 && !recorder.isRecording(); }, 20000));
    }
    EXPECT_TRUE(failure_.isEmpty()) << failure_.toStdString();
    EXPECT_EQ(buffers[1], static_cast<int>(AlsaTestConfig::kSideSoundBuffers) + 8);
    EXPECT_EQ(buffers[2], kSecondTrackBuffers);

    const TestWav one = ReadWav(first);
    const TestWav two = ReadWav(second);
    ASSERT_TRUE(one.opened && two.opened);
    EXPECT_EQ(one.samples.size() / 2,
              static_cast<std::size_t>(buffers[1]) * AlsaTestConfig::kSideBufferFrames);
    std::vector<std::int16_t> joined = one.samples;
    joined.insert(joined.end(), two.samples.begin(), two.samples.end());
    const std::vector<std::uint8_t>& bytes = config_->sideBytes();
    ASSERT_LE(joined.size() * 2, bytes.size());
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const auto expected = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        ASSERT_EQ(joined[i], expected) << "at sample " << i;
    }
}

} // namespace
} // namespace kavoth::audio::test
