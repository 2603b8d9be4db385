#include "AlsaTestConfig.h"
#include "PulseTestPlayer.h"
#include "PulseTestServer.h"
#include "TestSignal.h"
#include "support/TestWav.h"

#include "audio/PortAudioSoundSystem.h"
#include "audio/TrackRecorder.h"
#include "audio/WaveIn.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavoth::audio::test {
namespace {

using kavoth::test::ReadWav;
using kavoth::test::TestWav;

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// 1.4 s: shorter than the signal's counter period, so every frame is unique.
constexpr std::size_t kPlayedFrames = 61740;
constexpr std::size_t kTenthOfASecond = TestSignal::kSampleRate / 10;
constexpr auto kOnsetDelay = std::chrono::milliseconds(100);

const char* nameOf(PulseTestServer::Kind kind) {
    return kind == PulseTestServer::Kind::PulseAudio ? "PulseAudio" : "PipeWire";
}

// Recording through a real sound server, paced in real time, as on a
// desktop: ALSA's pulse device records the monitor of the server's sink,
// into which paplay plays the test signal. The server is PulseAudio or
// PipeWire (through its PulseAudio-compatible server).
class PulseRecording : public ::testing::TestWithParam<PulseTestServer::Kind> {
protected:
    void SetUp() override {
        AlsaTestConfig::instance();
        auto started = PulseTestServer::startSettled(GetParam());
        if (!started.skip.isEmpty()) {
            GTEST_SKIP() << started.skip.toStdString();
        }
        ASSERT_TRUE(started.problem.isEmpty()) << started.problem.toStdString();
        server_ = std::move(started.server);
        // Only now: PortAudio lists ALSA's pulse device only when it can
        // reach a server.
        sound_ = std::make_unique<PortAudioSoundSystem>();
    }

    void TearDown() override {
        sound_.reset();
        server_.reset();
    }

    int pulseDevice() {
        const std::vector<DeviceInfo> devices = sound_->inputDevices();
        for (const DeviceInfo& device : devices) {
            if (device.id != kDefaultDevice && std::string_view(device.name).starts_with("pulse")) {
                return device.id;
            }
        }
        std::string names;
        for (const DeviceInfo& device : devices) {
            names += " [" + device.name + "]";
        }
        ADD_FAILURE() << "no pulse input device among" << names;
        return -2;
    }

    std::unique_ptr<PulseTestServer> server_;
    std::unique_ptr<PortAudioSoundSystem> sound_;
};

// Start recording, then play a tenth of a second later: the track must
// hold the played sound from (nearly) its first frame, where it was played,
// and then every frame of it. A recording that starts late loses the
// sound's beginning and shows its onset too early; lost or repeated buffers
// show as mismatches.
TEST_P(PulseRecording, HoldsWhatWasPlayedFromItsFirstTenthOfASecond) {
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    // A generous buffer: a player that underruns on a loaded machine leaves
    // gaps that would look like lost frames.
    PulseTestPlayer player(*server_, 250);
    const QString problem = player.connect();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("track.wav"));
    QString failure;
    Clock::time_point beforeStart;
    Clock::time_point afterStart;
    Clock::time_point handedOver;
    {
        TrackRecorder recorder(*sound_);
        QObject::connect(&recorder, &TrackRecorder::failed,
                         [&](const QString& message) { failure = message; });
        recorder.setDeviceId(device);
        recorder.setFormat({2, 16, 44100});
        recorder.setFileName(path);
        beforeStart = Clock::now();
        recorder.start();
        afterStart = Clock::now();
        ASSERT_TRUE(recorder.isRecording());
        // The recorder's events go on meanwhile.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Clock::now() - afterStart >= kOnsetDelay; }, 5000));
        handedOver = player.play(TestSignal::bytes(kPlayedFrames));

        const auto untilMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(handedOver - beforeStart)
                .count() +
            static_cast<std::int64_t>(kPlayedFrames * 1000 / TestSignal::kSampleRate) + 400;
        const bool recorded = QTest::qWaitFor(
            [&] { return !recorder.isRecording() || recorder.recordedTimeMs() >= untilMs; }, 15000);
        const bool stillRecording = recorder.isRecording();
        recorder.stop();
        ASSERT_TRUE(recorded && stillRecording) << failure.toStdString();
        EXPECT_EQ(recorder.overflowCount(), 0u);
    }
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();

    const TestWav wav = ReadWav(path);
    ASSERT_TRUE(wav.opened);
    const TestSignal::Match match = TestSignal::locate(wav.samples, kPlayedFrames);
    ASSERT_TRUE(match.found) << "the played sound is not in the track";

    // The server itself drops a few milliseconds at the start of a new
    // stream on its monitor; more than a tenth of a second is ours.
    EXPECT_LE(match.firstSignalFrame, kTenthOfASecond);
    EXPECT_EQ(match.framesCompared, kPlayedFrames - match.firstSignalFrame)
        << "the track ends before the sound did";
    EXPECT_EQ(match.mismatches, 0u) << "frames lost, repeated or changed";
    const auto signalEnd = static_cast<std::size_t>(std::max<std::int64_t>(
        0, 2 * (match.onsetFrame + static_cast<std::int64_t>(kPlayedFrames))));
    const auto end =
        wav.samples.begin() + static_cast<long>(std::min(signalEnd, wav.samples.size()));
    EXPECT_TRUE(std::all_of(end, wav.samples.end(), [](std::int16_t s) { return s == 0; }))
        << "sound after the end of what was played";

    // Where the onset belongs: the capture started somewhere inside start(),
    // and the sound reached the sink just after it was handed over. A player
    // or server slow to begin on a loaded machine moves the onset later; a
    // late recording moves it earlier, so the early bound is the tight one.
    const double onset = static_cast<double>(match.onsetFrame) / TestSignal::kSampleRate;
    const double earliest = Seconds(handedOver - afterStart).count() - 0.1;
    const double latest = Seconds(handedOver - beforeStart).count() + 0.1 + 0.2;
    EXPECT_GE(onset, earliest) << "the recording started late: its beginning is lost";
    EXPECT_LE(onset, latest);
}

// Notes when each chunk reached it, on the capture thread, into room made
// beforehand.
class TimedSink final : public CaptureSink {
public:
    explicit TimedSink(std::size_t capacity) : times_(capacity) {}

    bool deliver(const void*, std::size_t) override {
        const std::size_t at = count_.load(std::memory_order_relaxed);
        if (at < times_.size()) {
            times_[at] = Clock::now();
            count_.store(at + 1, std::memory_order_release);
        }
        return true;
    }
    void inputOverflowed() override {}

    // Only once the stream has stopped.
    std::vector<Clock::time_point> times() const {
        return {times_.begin(),
                times_.begin() + static_cast<long>(count_.load(std::memory_order_acquire))};
    }

private:
    std::vector<Clock::time_point> times_;
    std::atomic<std::size_t> count_{0};
};

// The sound comes as evenly as its readers look at it: the recorder's reads
// for the counters, refreshed every 97 ms, and the monitoring input's for the
// meters, which hold their bar while news keeps coming about as often as it
// came before. A device that hands its sound over in bursts leaves
// the counters standing still and the meters falling between them. What
// counts is how many of the readers' intervals saw no sound arrive; a busy
// machine may hold up a few.
TEST_P(PulseRecording, HandsTheSoundOverAsEvenlyAsItIsRead) {
    struct Case {
        const char* reader;
        std::size_t framesPerChunk;
        int readerIntervalMs;
    };
    const Case cases[] = {
        // Two of its 2024-frame buffers a read at 44.1 kHz.
        {"recorder", 2 * 8096 / 4, 97},
        // The meters wait half as long again as the gap between news (93 ms)
        // before they look themselves.
        {"meters", WaveIn::kFramesPerBuffer, 3 * 93 / 2},
    };
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    constexpr auto kListen = std::chrono::milliseconds(1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        TimedSink sink(4 * TestSignal::kSampleRate / c.framesPerChunk);
        std::unique_ptr<CaptureStream> stream =
            sound_->openCapture(device, {2, 16, 44100}, c.framesPerChunk, sink);
        stream->start();
        const auto started = Clock::now();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Clock::now() - started >= kListen; },
                                    static_cast<int>(2 * kListen.count())));
        stream->stop();

        const std::vector<Clock::time_point> times = sink.times();
        ASSERT_GE(times.size(), 2u) << "no sound came";
        // From the first chunk on: how soon that comes is another matter.
        const auto interval = std::chrono::milliseconds(c.readerIntervalMs);
        std::size_t intervals = 0;
        std::size_t empty = 0;
        std::size_t next = 0;
        for (auto from = times.front(); from + interval <= times.back(); from += interval) {
            while (next < times.size() && times[next] < from) {
                ++next;
            }
            ++intervals;
            if (next == times.size() || times[next] >= from + interval) {
                ++empty;
            }
        }
        EXPECT_LE(empty * 10, intervals)
            << empty << " of " << intervals << " intervals of " << c.readerIntervalMs
            << " ms had no sound; " << times.size() << " chunks of " << c.framesPerChunk
            << " frames came";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseRecording,
                         ::testing::Values(PulseTestServer::Kind::PulseAudio,
                                           PulseTestServer::Kind::PipeWire),
                         [](const ::testing::TestParamInfo<PulseTestServer::Kind>& info) {
                             return std::string(nameOf(info.param));
                         });

} // namespace
} // namespace kavoth::audio::test
