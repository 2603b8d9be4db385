// A sound server that freezes (SIGSTOP) while the program records or plays
// through it: Stop still returns within a bound, and the window's thread
// goes on. ALSA's pulse plugin then waits on the server for good, in a read
// or in stopping the stream.

#include "AlsaTestConfig.h"
#include "PulseTestServer.h"
#include "TestSignal.h"
#include "support/TestWav.h"

#include "audio/PortAudioSoundSystem.h"
#include "audio/TrackRecorder.h"
#include "audio/WavePlayer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavoth::audio::test {
namespace {

// A device left behind after its second, and room for a loaded machine.
constexpr qint64 kStopBoundMs = 3000;

// Thaws the server on every way out of a test, so that it can be ended.
class Thaw {
public:
    explicit Thaw(PulseTestServer& server) : server_(server) {}
    ~Thaw() { server_.thaw(); }
    Thaw(const Thaw&) = delete;
    Thaw& operator=(const Thaw&) = delete;

private:
    PulseTestServer& server_;
};

class PulseServerFreeze : public ::testing::Test {
protected:
    void SetUp() override {
        AlsaTestConfig::instance();
        auto started = PulseTestServer::startSettled(PulseTestServer::Kind::PulseAudio);
        if (!started.skip.isEmpty()) {
            GTEST_SKIP() << started.skip.toStdString();
        }
        ASSERT_TRUE(started.problem.isEmpty()) << started.problem.toStdString();
        server_ = std::move(started.server);
        // PortAudio lists ALSA's pulse device only when it can reach a
        // server.
        sound_ = std::make_unique<PortAudioSoundSystem>();
    }

    void TearDown() override {
        sound_.reset();
        server_.reset();
    }

    static int pulseDevice(const std::vector<DeviceInfo>& devices) {
        for (const DeviceInfo& device : devices) {
            if (device.id != kDefaultDevice && std::string_view(device.name).starts_with("pulse")) {
                return device.id;
            }
        }
        ADD_FAILURE() << "no pulse device";
        return -2;
    }

    std::unique_ptr<PulseTestServer> server_;
    std::unique_ptr<PortAudioSoundSystem> sound_;
};

TEST_F(PulseServerFreeze, TheRecordersStopAndCloseReturn) {
    const int device = pulseDevice(sound_->inputDevices());
    ASSERT_GE(device, 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("track.wav"));
    QStringList failures;
    qint64 recordedMs = 0;
    qint64 stopMs = 0;
    {
        TrackRecorder recorder(*sound_);
        QObject::connect(&recorder, &TrackRecorder::failed,
                         [&](const QString& message) { failures << message; });
        recorder.setDeviceId(device);
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(path);
        recorder.start();
        // The server plays silence all the time: sound comes in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.recordedTimeMs() >= 500; }, 10000));

        const Thaw thaw(*server_);
        server_->freeze();
        // Let the reading thread reach into the frozen server.
        const qint64 before = recorder.recordedTimeMs();
        QElapsedTimer frozen;
        frozen.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frozen.elapsed() >= 500; }, 2000));
        recordedMs = recorder.recordedTimeMs();
        EXPECT_LE(recordedMs - before, 600) << "the server did not freeze";

        QElapsedTimer clock;
        clock.start();
        recorder.stop();
        recorder.closeInput();
        stopMs = clock.elapsed();
        recorder.waitUntilWritten();

        // A device left behind is not opened again (the monitoring input
        // would be, right after Stop): that would hang the same way.
        if (!failures.isEmpty()) {
            struct : CaptureSink {
                bool deliver(const void*, std::size_t) override { return true; }
                void inputOverflowed() override {}
            } sink;
            QElapsedTimer reopen;
            reopen.start();
            EXPECT_THROW(sound_->openCapture(device, {2, 16, 44100}, 4048, sink), WaveError);
            EXPECT_LT(reopen.elapsed(), kStopBoundMs);
        }
    }
    EXPECT_LT(stopMs, kStopBoundMs);
    // Where the freeze hangs the device, it is said so.
    for (const QString& failure : failures) {
        EXPECT_TRUE(failure.contains(QStringLiteral("not answering"))) << failure.toStdString();
    }
    std::cout << "Stop and close took " << stopMs
              << " ms; reported: " << failures.join(QStringLiteral(" | ")).toStdString() << "\n";
    const kavoth::test::TestWav wav = kavoth::test::ReadWav(path);
    ASSERT_TRUE(wav.opened);
    EXPECT_GE(static_cast<qint64>(wav.framesRead) * 1000 / 44100, recordedMs - 100);
}

TEST_F(PulseServerFreeze, ThePlayersStopReturns) {
    const int device = pulseDevice(sound_->outputDevices());
    ASSERT_GE(device, 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sound.wav"));
    const std::vector<std::int16_t> samples = TestSignal::samples(10 * TestSignal::kSampleRate);
    ASSERT_TRUE(kavoth::test::WriteWav(path, TestSignal::kSampleRate, TestSignal::kChannels,
                                       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                       std::vector<short>(samples.begin(), samples.end())));
    QStringList failures;
    qint64 stopMs = 0;
    {
        WavePlayer player(*sound_);
        QObject::connect(&player, &WavePlayer::failed,
                         [&](const QString& message) { failures << message; });
        player.setDeviceId(device);
        player.setFileName(path);
        player.play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() >= 500; }, 10000));

        const Thaw thaw(*server_);
        server_->freeze();
        QElapsedTimer frozen;
        frozen.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frozen.elapsed() >= 500; }, 2000));

        QElapsedTimer clock;
        clock.start();
        player.stop();
        stopMs = clock.elapsed();
        EXPECT_FALSE(player.isPlaying());
    }
    EXPECT_LT(stopMs, kStopBoundMs);
    // Where the freeze hangs the device, it is said so.
    for (const QString& failure : failures) {
        EXPECT_TRUE(failure.contains(QStringLiteral("not answering"))) << failure.toStdString();
    }
    std::cout << "Stop took " << stopMs
              << " ms; reported: " << failures.join(QStringLiteral(" | ")).toStdString() << "\n";
}

} // namespace
} // namespace kavoth::audio::test
