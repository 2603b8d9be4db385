// The sound server's sound system against real servers (PulseAudio, and
// PipeWire through its PulseAudio service): the devices it lists, what its
// streams record and play, and what it does when a device or the whole
// server goes away and comes back, or the server freezes.

#include "PulseTestPlayer.h"
#include "PulseTestServer.h"
#include "TestSignal.h"
#include "support/TestWav.h"

#include "audio/PulseSoundSystem.h"
#include "audio/TrackRecorder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kavoth::audio::test {
namespace {

using kavoth::test::ReadWav;
using kavoth::test::TestWav;

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// 1.4 s: shorter than the signal's counter period, so every frame is unique.
constexpr std::size_t kPlayedFrames = 61740;
constexpr std::size_t kTenthOfASecond = TestSignal::kSampleRate / 10;
// The recorder's chunk: two of its 2024-frame buffers.
constexpr std::size_t kChunkFrames = 4048;
const WaveFormat kCd{2, 16, 44100};
// How soon a device that went away is noticed, with room for a loaded
// machine: the server tells its clients at once.
constexpr qint64 kNoticedWithinMs = 1500;
// How soon the connection is back once the server answers again: it is
// tried about every second.
constexpr qint64 kReconnectedWithinMs = 4000;

const char* nameOf(PulseTestServer::Kind kind) {
    return kind == PulseTestServer::Kind::PulseAudio ? "PulseAudio" : "PipeWire";
}

std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Keeps everything a capture stream delivers, and when its device was lost.
class CollectingSink final : public CaptureSink {
public:
    bool deliver(const void* data, std::size_t bytes) override {
        const std::lock_guard lock(mutex_);
        if (lost_) {
            ++afterLoss_;
        }
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), from, from + bytes);
        return true;
    }
    void inputOverflowed() override { ++overflows_; }
    void deviceLost() override {
        const std::lock_guard lock(mutex_);
        ++losses_;
        lost_ = true;
        lostAt_ = Clock::now();
    }

    std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return bytes_.size();
    }
    std::vector<std::uint8_t> bytes() const {
        const std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::optional<Clock::time_point> lostAt() const {
        const std::lock_guard lock(mutex_);
        return lost_ ? std::optional(lostAt_) : std::nullopt;
    }
    int losses() const {
        const std::lock_guard lock(mutex_);
        return losses_;
    }
    int deliveriesAfterLoss() const {
        const std::lock_guard lock(mutex_);
        return afterLoss_;
    }
    int overflows() const { return overflows_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> bytes_;
    bool lost_ = false;
    Clock::time_point lostAt_;
    int losses_ = 0;
    int afterLoss_ = 0;
    std::atomic<int> overflows_{0};
};

// Plays `sound` once, and notes when it ran dry.
class SoundSource final : public PlaybackSource {
public:
    explicit SoundSource(std::vector<std::uint8_t> sound) : sound_(std::move(sound)) {}

    std::size_t render(void* data, std::size_t bytes) override {
        const std::size_t n = std::min(bytes, sound_.size() - at_);
        std::memcpy(data, sound_.data() + at_, n);
        at_ += n;
        if (n < bytes && !dry_.load()) {
            dryAt_ = Clock::now();
            dry_.store(true);
        }
        return n;
    }
    bool dry() const { return dry_.load(); }
    // Only once dry().
    Clock::time_point dryAt() const { return dryAt_; }

private:
    const std::vector<std::uint8_t> sound_;
    std::size_t at_ = 0;
    std::atomic<bool> dry_{false};
    Clock::time_point dryAt_;
};

// A sound in which every channel of a frame carries the same value v
// (-128..127, never 0) as v * 256: what the server makes of it as 8-bit
// samples (v + 128) or as one channel (a mix of equal channels) is known,
// so a recording in those formats can be compared frame by frame. The values
// follow no pattern, so a few frames tell where in the sound they stand.
class CoarseSignal {
public:
    static std::int8_t valueAt(std::size_t frame) {
        const auto hashed = static_cast<std::uint32_t>(frame * 2654435761u);
        const auto value = static_cast<std::int8_t>(hashed >> 24);
        return value == 0 ? std::int8_t{1} : value;
    }
    static std::vector<std::uint8_t> bytes(std::size_t frames) {
        std::vector<std::uint8_t> out;
        for (std::size_t frame = 0; frame < frames; ++frame) {
            for (int channel = 0; channel < TestSignal::kChannels; ++channel) {
                out.push_back(0);
                out.push_back(static_cast<std::uint8_t>(valueAt(frame)));
            }
        }
        return out;
    }

    // How the server turns the sound into the format recorded: each
    // sample multiplied by `gain`, rounded, within `tolerance` steps of the
    // format's samples.
    struct Conversion {
        double gain = 1.0;
        int tolerance = 0;
    };

    // Finds the sound in `recorded` (in `format`) after the silence before
    // it and compares it with the sound's `frames` frames.
    static TestSignal::Match locate(const std::vector<std::uint8_t>& recorded,
                                    const WaveFormat& format, std::size_t frames,
                                    Conversion conversion) {
        const auto bytesPerSample = static_cast<std::size_t>(format.bitsPerSample / 8);
        const auto channels = static_cast<std::size_t>(format.channels);
        const std::size_t recordedFrames = recorded.size() / (bytesPerSample * channels);
        const auto sampleAt = [&](std::size_t frame, std::size_t channel) -> long {
            const std::size_t at = (frame * channels + channel) * bytesPerSample;
            if (bytesPerSample == 1) {
                return static_cast<long>(recorded[at]) - 128;
            }
            if (bytesPerSample == 3) {
                const auto top = static_cast<std::int8_t>(recorded[at + 2]);
                return static_cast<long>(top) * 65536 + (recorded[at + 1] << 8 | recorded[at]);
            }
            return static_cast<std::int16_t>(recorded[at] | recorded[at + 1] << 8);
        };
        const auto expectedAt = [&](std::size_t frame) -> long {
            const double step = bytesPerSample == 3 ? 65536.0 : bytesPerSample == 2 ? 256.0 : 1.0;
            const double scaled = valueAt(frame) * step * conversion.gain;
            const long most = static_cast<long>(step * 128) - 1;
            return std::clamp(std::lround(scaled), -most - 1, most);
        };
        const auto same = [&](std::size_t at, std::size_t frame) {
            const long expected = expectedAt(frame);
            for (std::size_t channel = 0; channel < channels; ++channel) {
                if (std::abs(sampleAt(at, channel) - expected) > conversion.tolerance) {
                    return false;
                }
            }
            return true;
        };
        const auto silent = [&](std::size_t at) {
            for (std::size_t channel = 0; channel < channels; ++channel) {
                if (sampleAt(at, channel) != 0) {
                    return false;
                }
            }
            return true;
        };
        TestSignal::Match match;
        std::size_t first = 0;
        while (first < recordedFrames && silent(first)) {
            ++first;
        }
        constexpr std::size_t kWindow = 16;
        if (first + kWindow > recordedFrames) {
            return match;
        }
        for (std::size_t start = 0; start + kWindow <= frames && !match.found; ++start) {
            std::size_t i = 0;
            while (i < kWindow && same(first + i, start + i)) {
                ++i;
            }
            if (i == kWindow) {
                match.found = true;
                match.firstSignalFrame = start;
            }
        }
        if (!match.found) {
            return match;
        }
        match.onsetFrame =
            static_cast<std::int64_t>(first) - static_cast<std::int64_t>(match.firstSignalFrame);
        for (std::size_t frame = match.firstSignalFrame, at = first;
             frame < frames && at < recordedFrames; ++frame, ++at) {
            ++match.framesCompared;
            if (!same(at, frame)) {
                ++match.mismatches;
            }
        }
        return match;
    }
};

// The sound system on a real server with two sound cards: the built-in one
// (the defaults) and a USB turntable with a source of its own.
class PulseSoundSystemTest : public ::testing::TestWithParam<PulseTestServer::Kind> {
protected:
    void SetUp() override {
        auto started = PulseTestServer::startSettled(GetParam());
        if (!started.skip.isEmpty()) {
            GTEST_SKIP() << started.skip.toStdString();
        }
        ASSERT_TRUE(started.problem.isEmpty()) << started.problem.toStdString();
        server_ = std::move(started.server);
        sound_ = std::make_unique<PulseSoundSystem>();
    }

    void TearDown() override {
        sound_.reset();
        server_.reset();
    }

    int turntable() { return sound_->inputDeviceByKey(PulseTestServer::kTurntableSourceName); }

    // A player connected to `sink`, waiting for sound.
    std::unique_ptr<PulseTestPlayer> playerInto(const char* sink) {
        // A generous buffer: a player that underruns on a loaded machine
        // leaves gaps that would look like lost frames.
        auto player = std::make_unique<PulseTestPlayer>(*server_, 250, QString::fromLatin1(sink));
        const QString problem = player->connect();
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return problem.isEmpty() ? std::move(player) : nullptr;
    }

    // Records device `device` of `sound` in `format` while `sound` is played
    // into `sink` a tenth of a second after the stream started; stops a
    // little after its end. Empty when the stream could not be opened.
    std::vector<std::uint8_t> recordWhilePlaying(SoundSystem& sound, int device,
                                                 const WaveFormat& format,
                                                 const std::vector<std::uint8_t>& played,
                                                 const char* sink) {
        const std::unique_ptr<PulseTestPlayer> player = playerInto(sink);
        if (!player) {
            return {};
        }
        CollectingSink collected;
        std::unique_ptr<CaptureStream> stream;
        try {
            stream = sound.openCapture(device, format, kChunkFrames, collected);
            stream->start();
        } catch (const WaveError& error) {
            ADD_FAILURE() << "cannot record device " << device << ": " << error.what();
            return {};
        }
        const auto started = Clock::now();
        (void)QTest::qWaitFor([&] { return Clock::now() - started >= Milliseconds(100); }, 1000);
        player->play(played);
        // The sound, from the start of the stream, and a margin.
        const std::size_t playedFrames = played.size() / 4;
        const std::size_t wanted =
            (playedFrames + 4 * kTenthOfASecond) * static_cast<std::size_t>(format.bytesPerFrame());
        const bool recorded = QTest::qWaitFor([&] { return collected.size() >= wanted; }, 15000);
        stream->stop();
        EXPECT_TRUE(recorded) << "only " << collected.size() << " of " << wanted << " bytes came";
        EXPECT_EQ(collected.losses(), 0);
        return collected.bytes();
    }

    // The test signal played into the turntable is in a recording of input
    // device `device` in full, bit for bit.
    void expectRecordsTheTurntable(SoundSystem& sound, int device) {
        const std::vector<std::uint8_t> recorded =
            recordWhilePlaying(sound, device, kCd, TestSignal::bytes(kPlayedFrames),
                               PulseTestServer::kTurntableSinkName);
        const TestSignal::Match match = TestSignal::locate(samplesOf(recorded), kPlayedFrames);
        ASSERT_TRUE(match.found) << "the played sound is not in the recording";
        EXPECT_LE(match.firstSignalFrame, kTenthOfASecond);
        EXPECT_EQ(match.framesCompared, kPlayedFrames - match.firstSignalFrame)
            << "the recording ends before the sound did";
        EXPECT_EQ(match.mismatches, 0u) << "frames lost, repeated or changed";
    }

    static const DeviceInfo* withKey(const std::vector<DeviceInfo>& devices, const char* key) {
        for (const DeviceInfo& device : devices) {
            if (device.key == key) {
                return &device;
            }
        }
        return nullptr;
    }

    std::unique_ptr<PulseTestServer> server_;
    std::unique_ptr<PulseSoundSystem> sound_;
};

// Every source and sink by the server's own name and its description, the
// monitors of both sinks among the sources, the defaults first; the list
// follows the server's default.
TEST_P(PulseSoundSystemTest, ListsTheSourcesMonitorsAndSinksByDescriptionDefaultFirst) {
    ASSERT_TRUE(sound_->namesDevices());
    std::atomic<int> changes{0};
    sound_->setDevicesChanged([&] { ++changes; });

    struct Expected {
        const char* key;
        std::string description;
    };
    const std::string sink = PulseTestServer::kSinkName;
    const std::string turntableSink = PulseTestServer::kTurntableSinkName;
    const Expected inputs[] = {
        {PulseSoundSystem::kDefaultSourceKey, {}},
        {"kavoth_test_sink.monitor",
         std::string("Monitor of ") + PulseTestServer::kSinkDescription},
        {"kavoth_test_turntable.monitor",
         std::string("Monitor of ") + PulseTestServer::kTurntableSinkDescription},
        {PulseTestServer::kTurntableSourceName, PulseTestServer::kTurntableSourceDescription},
    };
    const Expected outputs[] = {
        {PulseSoundSystem::kDefaultSinkKey, {}},
        {PulseTestServer::kSinkName, PulseTestServer::kSinkDescription},
        {PulseTestServer::kTurntableSinkName, PulseTestServer::kTurntableSinkDescription},
    };
    const auto check = [](const std::vector<DeviceInfo>& listed, const auto& expected,
                          const char* what) {
        SCOPED_TRACE(what);
        std::string all;
        for (const DeviceInfo& device : listed) {
            all += " [" + std::to_string(device.id) + " " + device.key + ": " + device.name + "]";
        }
        ASSERT_EQ(listed.size(), std::size(expected)) << all;
        // The default device, then the server's default, then the others.
        EXPECT_EQ(listed[0].id, kDefaultDevice) << all;
        EXPECT_EQ(listed[0].key, expected[0].key) << all;
        EXPECT_FALSE(listed[0].name.empty());
        EXPECT_EQ(listed[1].key, expected[1].key) << all;
        for (const Expected& device : expected) {
            const DeviceInfo* found = withKey(listed, device.key);
            ASSERT_NE(found, nullptr) << device.key << " not among" << all;
            if (!device.description.empty()) {
                EXPECT_EQ(found->name, device.description);
                EXPECT_GE(found->id, 0);
                EXPECT_EQ(found->maxChannels, 2);
            }
        }
    };
    check(sound_->inputDevices(), inputs, "inputs");
    check(sound_->outputDevices(), outputs, "outputs");
    EXPECT_NE(sound_->serverName().find(
                  GetParam() == PulseTestServer::Kind::PipeWire ? "PipeWire" : "pulseaudio"),
              std::string::npos)
        << sound_->serverName();

    // The user makes the turntable the desktop's default input. PipeWire's
    // PulseAudio service (0.3.65) now and then tells no client of such a
    // change, not even pactl's subscription: the list can follow only the
    // changes it is told of, so this is left to PulseAudio.
    if (GetParam() == PulseTestServer::Kind::PipeWire) {
        return;
    }
    const int id = turntable();
    ASSERT_TRUE(server_
                    ->command({QStringLiteral("set-default-source"),
                               QString::fromLatin1(PulseTestServer::kTurntableSourceName)})
                    .isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<DeviceInfo> now = sound_->inputDevices();
            return now.size() > 1 && now[1].key == PulseTestServer::kTurntableSourceName;
        },
        3000))
        << "the server's new default is not listed first";
    EXPECT_EQ(turntable(), id) << "a device's number follows its name";
    EXPECT_GT(changes.load(), 0) << "no one was told that the devices changed";
}

// What the chosen source hears, and nothing of what plays into the default
// sink meanwhile, which the default input hears.
TEST_P(PulseSoundSystemTest, RecordsTheChosenSourceNotTheDefault) {
    const int device = turntable();
    ASSERT_GE(device, 0);
    // Half a second more than the turntable's sound, begun before it: a
    // steady frame, unlike any of the signal's.
    std::vector<std::uint8_t> other;
    const std::size_t otherFrames = kPlayedFrames + 20 * kTenthOfASecond;
    for (std::size_t frame = 0; frame < otherFrames; ++frame) {
        other.insert(other.end(), {0xb8, 0x0b, 0x48, 0xf4}); // 3000, -3000
    }
    const std::unique_ptr<PulseTestPlayer> defaultPlayer = playerInto(PulseTestServer::kSinkName);
    ASSERT_TRUE(defaultPlayer);

    // The default input, recorded at the same time.
    CollectingSink atDefault;
    std::unique_ptr<CaptureStream> defaultStream =
        sound_->openCapture(kDefaultDevice, kCd, kChunkFrames, atDefault);
    defaultStream->start();
    defaultPlayer->play(other);
    {
        SCOPED_TRACE("the turntable");
        expectRecordsTheTurntable(*sound_, device);
    }
    defaultStream->stop();

    const std::vector<std::int16_t> heard = samplesOf(atDefault.bytes());
    std::size_t otherHeard = 0;
    std::size_t strange = 0;
    for (std::size_t at = 0; at + 1 < heard.size(); at += 2) {
        if (heard[at] == 3000 && heard[at + 1] == -3000) {
            ++otherHeard;
        } else if (heard[at] != 0 || heard[at + 1] != 0) {
            ++strange;
        }
    }
    EXPECT_GE(otherHeard, kPlayedFrames) << "the default input did not hear the default sink";
    EXPECT_EQ(strange, 0u) << "the default input heard something else too";
}

// The stream delivers the format asked, as the server made it of the
// source's: exact where the conversion is (8 bits of samples that use only
// 8; on PulseAudio one channel of two equal ones, their mean). PipeWire
// mixes two channels into one at -3 dB each: its one channel is their sum
// times 0.707, compared within a step of rounding. Other rates go through
// the server's resampler, which changes every sample.
TEST_P(PulseSoundSystemTest, DeliversTheFormatAsked) {
    const int device = turntable();
    ASSERT_GE(device, 0);
    const bool pipeWire = GetParam() == PulseTestServer::Kind::PipeWire;
    const CoarseSignal::Conversion exact;
    const CoarseSignal::Conversion mono =
        pipeWire ? CoarseSignal::Conversion{std::sqrt(2.0), 1} : exact;
    struct Case {
        WaveFormat format;
        CoarseSignal::Conversion conversion;
    };
    // 24 bits of a 16-bit source: exactly its samples times 256.
    const Case cases[] = {
        {{2, 8, 44100}, exact},
        {{1, 16, 44100}, mono},
        {{1, 8, 44100}, mono},
        {{2, 24, 44100}, exact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.channels) + " channels, " +
                     std::to_string(c.format.bitsPerSample) + " bit");
        const std::vector<std::uint8_t> recorded =
            recordWhilePlaying(*sound_, device, c.format, CoarseSignal::bytes(kPlayedFrames),
                               PulseTestServer::kTurntableSinkName);
        const TestSignal::Match match =
            CoarseSignal::locate(recorded, c.format, kPlayedFrames, c.conversion);
        ASSERT_TRUE(match.found) << "the played sound is not in the recording";
        EXPECT_LE(match.firstSignalFrame, kTenthOfASecond);
        EXPECT_EQ(match.framesCompared, kPlayedFrames - match.firstSignalFrame);
        EXPECT_EQ(match.mismatches, 0u) << "frames lost, repeated or changed";
    }
}

// The chosen device is found by its name: in the same run after the server
// restarted, and in the next run when another card came before it.
TEST_P(PulseSoundSystemTest, FindsTheChoiceByItsNameAfterARestartAndAnotherCard) {
    const int device = turntable();
    ASSERT_GE(device, 0);
    const int output = sound_->outputDeviceByKey(PulseTestServer::kTurntableSinkName);
    ASSERT_GE(output, 0);
    const std::vector<DeviceInfo> before = sound_->inputDevices();

    server_->kill();
    QString problem = server_->restart();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound_->inputPresent(device); },
                                static_cast<int>(kReconnectedWithinMs)));
    EXPECT_EQ(turntable(), device);
    EXPECT_EQ(sound_->outputDeviceByKey(PulseTestServer::kTurntableSinkName), output);
    {
        SCOPED_TRACE("after the restart");
        expectRecordsTheTurntable(*sound_, device);
    }

    // Another card plugged in while the program runs.
    const PulseTestServer::Module headset = PulseTestServer::nullSink(
        QStringLiteral("kavoth_test_headset"), QStringLiteral("USB Headset"));
    ASSERT_GE(server_->loadModule(headset), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return withKey(sound_->inputDevices(), "kavoth_test_headset.monitor") != nullptr; },
        3000));
    EXPECT_EQ(turntable(), device);

    // The next run, with the headset's card found before the turntable's.
    server_->kill();
    problem = server_->restart({headset});
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    sound_.reset();
    PulseSoundSystem next;
    const std::vector<DeviceInfo> now = next.inputDevices();
    const auto place = [](const std::vector<DeviceInfo>& devices) {
        return std::find_if(devices.begin(), devices.end(),
                            [](const DeviceInfo& d) {
                                return d.key == PulseTestServer::kTurntableSourceName;
                            }) -
               devices.begin();
    };
    ASSERT_NE(place(before), place(now)) << "the turntable did not move in the list";
    const int found = next.inputDeviceByKey(PulseTestServer::kTurntableSourceName);
    ASSERT_GE(found, 0);
    const DeviceInfo* listed = withKey(now, PulseTestServer::kTurntableSourceName);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->id, found);
    EXPECT_EQ(listed->name, PulseTestServer::kTurntableSourceDescription);
    SCOPED_TRACE("in the next run");
    expectRecordsTheTurntable(next, found);
}

// How a recording stream ends when its device goes, and that the device
// can be recorded again once it is back: the turntable unplugged (its
// module unloaded) and plugged in again, or the server killed and started
// again.
TEST_P(PulseSoundSystemTest, AStreamWhoseDeviceWentEndsAndTheDeviceComesBack) {
    struct Case {
        const char* what;
        bool wholeServer;
    };
    for (const Case c : {Case{"the turntable unplugged", false}, Case{"the server killed", true}}) {
        SCOPED_TRACE(c.what);
        const int device = turntable();
        ASSERT_GE(device, 0);
        std::atomic<int> changes{0};
        sound_->setDevicesChanged([&] { ++changes; });

        CollectingSink collected;
        std::unique_ptr<CaptureStream> stream =
            sound_->openCapture(device, kCd, kChunkFrames, collected);
        stream->start();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return collected.size() >= 3 * kTenthOfASecond * 4; }, 5000));

        const auto gone = Clock::now();
        if (c.wholeServer) {
            server_->kill();
        } else {
            const QString problem = server_->unplugTurntable();
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return collected.lostAt().has_value(); }, 5000))
            << "the stream was not told that its device went away";
        const auto noticedMs =
            std::chrono::duration_cast<Milliseconds>(*collected.lostAt() - gone).count();
        EXPECT_LE(noticedMs, kNoticedWithinMs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sound_->inputPresent(device); }, 2000));
        if (c.wholeServer) {
            EXPECT_FALSE(sound_->connected());
        }
        // Nothing more comes.
        const std::size_t atLoss = collected.size();
        QTest::qWait(300);
        EXPECT_EQ(collected.size(), atLoss);
        EXPECT_EQ(collected.deliveriesAfterLoss(), 0);
        EXPECT_EQ(collected.losses(), 1);
        EXPECT_THROW(stream->start(), WaveError) << "a stream whose device went is over";
        stream->stop();
        stream.reset();

        const int changesWhileGone = changes.load();
        EXPECT_GT(changesWhileGone, 0);
        const QString problem = c.wholeServer ? server_->restart() : server_->plugTurntableIn();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sound_->inputPresent(device); },
                                    static_cast<int>(kReconnectedWithinMs)))
            << "the turntable is not there again";
        std::cout << c.what << ": noticed after " << noticedMs << " ms, present again "
                  << back.elapsed() << " ms after it was back\n";
        EXPECT_GT(changes.load(), changesWhileGone) << "no one was told that it is back";
        EXPECT_EQ(turntable(), device);
        expectRecordsTheTurntable(*sound_, device);
        sound_->setDevicesChanged({});
    }
}

// The recorder on the turntable when it is unplugged, or when the server is
// killed, halfway through the sound: the track is closed as a valid file
// with what was played up to then, the loss is said, and a track started
// once the turntable is back holds what is played then.
TEST_P(PulseSoundSystemTest, TheRecordersTrackIsClosedWhenTheSourceGoesAndTheNextOneRecords) {
    // What the server still held when its source went: up to a fragment
    // (a chunk, 92 ms), and what the turntable's source had not passed on.
    constexpr double kMostLostSeconds = 0.3;
    constexpr auto kGoneAfter = Milliseconds(900);
    struct Case {
        const char* what;
        bool wholeServer;
    };
    for (const Case c : {Case{"the turntable unplugged", false}, Case{"the server killed", true}}) {
        SCOPED_TRACE(c.what);
        const int device = turntable();
        ASSERT_GE(device, 0);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString paths[] = {dir.filePath(QStringLiteral("first.wav")),
                                 dir.filePath(QStringLiteral("second.wav"))};
        QStringList failures;
        QStringList lost;
        int stops = 0;
        TrackRecorder recorder(*sound_);
        QObject::connect(&recorder, &TrackRecorder::failed,
                         [&](const QString& message) { failures << message; });
        QObject::connect(&recorder, &TrackRecorder::inputLost, [&](const QString& message) {
            EXPECT_EQ(stops, 1) << "the loss is said after the track stopped";
            lost << message;
        });
        QObject::connect(&recorder, &TrackRecorder::stopped, [&] { ++stops; });
        recorder.setDeviceId(device);
        recorder.setFormat(kCd);

        for (int track = 0; track < 2; ++track) {
            SCOPED_TRACE(track == 0 ? "the track it went in" : "the track after it came back");
            std::unique_ptr<PulseTestPlayer> player =
                playerInto(PulseTestServer::kTurntableSinkName);
            ASSERT_TRUE(player);
            recorder.setFileName(paths[track]);
            recorder.start();
            ASSERT_TRUE(recorder.isRecording());
            QTest::qWait(100);
            const Clock::time_point handedOver = player->play(TestSignal::bytes(kPlayedFrames));
            double playedSeconds = static_cast<double>(kPlayedFrames) / TestSignal::kSampleRate;
            if (track == 0) {
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return Clock::now() - handedOver >= kGoneAfter; }, 5000));
                ASSERT_TRUE(recorder.isRecording());
                playedSeconds = std::chrono::duration<double>(Clock::now() - handedOver).count();
                if (c.wholeServer) {
                    server_->kill();
                } else {
                    const QString problem = server_->unplugTurntable();
                    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
                }
                ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 5000))
                    << "the recorder did not say that its input went away";
                EXPECT_FALSE(recorder.isRecording());
                EXPECT_EQ(lost.size(), 1);
                recorder.waitUntilWritten();
                player.reset();
                const QString back =
                    c.wholeServer ? server_->restart() : server_->plugTurntableIn();
                ASSERT_TRUE(back.isEmpty()) << back.toStdString();
                ASSERT_TRUE(QTest::qWaitFor([&] { return sound_->inputPresent(device); },
                                            static_cast<int>(kReconnectedWithinMs)));
            } else {
                const qint64 untilMs =
                    100 + static_cast<qint64>(kPlayedFrames * 1000 / TestSignal::kSampleRate) + 400;
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return !recorder.isRecording() || recorder.recordedTimeMs() >= untilMs; },
                    15000));
                ASSERT_TRUE(recorder.isRecording())
                    << failures.join(QStringLiteral(" | ")).toStdString();
                recorder.stop();
                recorder.waitUntilWritten();
            }

            const TestWav wav = ReadWav(paths[track]);
            ASSERT_TRUE(wav.opened) << "not a valid sound file";
            EXPECT_EQ(wav.channels(), 2);
            EXPECT_EQ(wav.sampleRate(), 44100);
            const TestSignal::Match match = TestSignal::locate(wav.samples, kPlayedFrames);
            ASSERT_TRUE(match.found) << "the played sound is not in the track";
            EXPECT_LE(match.firstSignalFrame, kTenthOfASecond);
            EXPECT_EQ(match.mismatches, 0u) << "frames lost, repeated or changed";
            const double kept = static_cast<double>(match.firstSignalFrame + match.framesCompared) /
                                TestSignal::kSampleRate;
            if (track == 0) {
                std::cout << c.what << ": played " << playedSeconds << " s, in the track " << kept
                          << " s\n";
                EXPECT_GE(kept, playedSeconds - kMostLostSeconds)
                    << "the track lost what was played before its source went";
            } else {
                EXPECT_EQ(match.framesCompared, kPlayedFrames - match.firstSignalFrame)
                    << "the track ends before the sound did";
            }
        }
        EXPECT_EQ(lost.size(), 1);
        EXPECT_EQ(stops, 2);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral(" | ")).toStdString();
    }
}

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

// A frozen server (SIGSTOP) under a recording and a playing stream: both
// stop and close at once, an open fails within its bound rather than hang,
// and once the server goes on, the device opens again.
TEST_P(PulseSoundSystemTest, AFrozenServerHoldsNothingUp) {
    // Stopping waits for nothing from the server; a loaded machine may
    // still hold the thread up a little.
    constexpr qint64 kStopBoundMs = 1000;
    // An open waits two seconds for the server's answer.
    constexpr qint64 kOpenBoundMs = 3000;
    const int device = turntable();
    ASSERT_GE(device, 0);
    CollectingSink collected;
    std::unique_ptr<CaptureStream> capture =
        sound_->openCapture(device, kCd, kChunkFrames, collected);
    SoundSource endless(std::vector<std::uint8_t>(60 * 44100 * 4, 0));
    std::unique_ptr<PlaybackStream> playback =
        sound_->openPlayback(sound_->outputDeviceByKey(PulseTestServer::kSinkName), kCd, endless);
    capture->start();
    playback->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return collected.size() >= 4 * kTenthOfASecond * 4; }, 5000));

    const Thaw thaw(*server_);
    server_->freeze();
    QTest::qWait(500);
    QElapsedTimer clock;
    struct Timed {
        const char* what;
        std::function<void()> step;
    };
    const Timed steps[] = {
        {"capture stop", [&] { capture->stop(); }},
        {"capture close", [&] { capture.reset(); }},
        {"playback stop", [&] { playback->stop(); }},
        {"playback close", [&] { playback.reset(); }},
    };
    for (const Timed& step : steps) {
        clock.start();
        step.step();
        const qint64 took = clock.elapsed();
        EXPECT_LT(took, kStopBoundMs) << step.what;
        std::cout << step.what << ": " << took << " ms\n";
    }

    CollectingSink again;
    for (int attempt = 0; attempt < 2; ++attempt) {
        clock.start();
        EXPECT_THROW(sound_->openCapture(device, kCd, kChunkFrames, again), WaveError);
        const qint64 took = clock.elapsed();
        EXPECT_LT(took, kOpenBoundMs) << "open " << attempt + 1;
        std::cout << "open " << attempt + 1 << " on the frozen server failed after " << took
                  << " ms\n";
    }

    server_->thaw();
    std::unique_ptr<CaptureStream> reopened;
    const bool opened = QTest::qWaitFor(
        [&] {
            try {
                reopened = sound_->openCapture(device, kCd, kChunkFrames, again);
                return true;
            } catch (const WaveError&) {
                return false;
            }
        },
        static_cast<int>(kReconnectedWithinMs));
    ASSERT_TRUE(opened) << "the device does not open once the server goes on";
    reopened->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.size() > 0; }, 3000));
    reopened->stop();
}

// Playing into a sink: its monitor hears every frame as it was given, and
// the stream is finished once the sound ran dry and was played.
TEST_P(PulseSoundSystemTest, PlaysBitExactAndFinishesAfterTheSoundRanDry) {
    const int output = sound_->outputDeviceByKey(PulseTestServer::kTurntableSinkName);
    const int monitor = sound_->inputDeviceByKey("kavoth_test_turntable.monitor");
    ASSERT_GE(output, 0);
    ASSERT_GE(monitor, 0);
    CollectingSink collected;
    std::unique_ptr<CaptureStream> capture =
        sound_->openCapture(monitor, kCd, kChunkFrames, collected);
    capture->start();
    SoundSource source(TestSignal::bytes(kPlayedFrames));
    std::unique_ptr<PlaybackStream> playback = sound_->openPlayback(output, kCd, source);
    QTest::qWait(100);
    const auto started = Clock::now();
    playback->start();
    EXPECT_FALSE(playback->finished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback->finished(); }, 10000))
        << "the stream did not finish";
    const auto finished = Clock::now();
    ASSERT_TRUE(source.dry());
    EXPECT_GE(finished, source.dryAt());
    // Everything given has been played by then: the sound lasts 1.4 s.
    EXPECT_GE(std::chrono::duration_cast<Milliseconds>(finished - started).count(),
              static_cast<long long>(kPlayedFrames * 1000 / TestSignal::kSampleRate) - 100);
    QTest::qWait(300);
    capture->stop();
    playback.reset();

    const TestSignal::Match match = TestSignal::locate(samplesOf(collected.bytes()), kPlayedFrames);
    ASSERT_TRUE(match.found) << "the played sound is not in the monitor's recording";
    // PulseAudio's monitor misses what the sink renders again to mix a new
    // stream in at once, a few milliseconds of a sink running at 20 ms; a
    // stream that lost its first buffer would lose far more.
    EXPECT_LE(match.firstSignalFrame, kTenthOfASecond / 5) << "the playback lost its beginning";
    EXPECT_EQ(match.framesCompared, kPlayedFrames - match.firstSignalFrame)
        << "the playback lost its end";
    EXPECT_EQ(match.mismatches, 0u) << "frames lost, repeated or changed";
}

// A 24-bit stereo sound at 96 kHz that tells where it stands: the right
// channel counts frames from 1, the left carries a hash of the count, so
// every byte of a sample matters and no frame is silent.
std::vector<std::uint8_t> hiResSound(std::size_t frames) {
    std::vector<std::uint8_t> out;
    const auto put = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 16) & 0xFF));
    };
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const auto count = static_cast<std::uint32_t>(frame + 1);
        put((count * 2654435761u) >> 8);
        put(count);
    }
    return out;
}

// Played through the sound system into a sink of 24 bits at 96 kHz and
// recorded from its monitor in the same format: every bit comes back. The
// fixture's PipeWire graph runs at 44.1 kHz and resamples any other rate.
TEST_P(PulseSoundSystemTest, PlaysAndRecordsTwentyFourBitsAtNinetySixKilohertzBitExact) {
    if (GetParam() == PulseTestServer::Kind::PipeWire) {
        GTEST_SKIP() << "the test server's PipeWire graph resamples everything to 44.1 kHz";
    }
    const WaveFormat format{2, 24, 96000};
    const char* sink = "kavoth_test_hires";
    QString problem;
    ASSERT_GE(server_->loadModule({QStringLiteral("module-null-sink"),
                                   {QStringLiteral("sink_name=") + QString::fromLatin1(sink),
                                    QStringLiteral("rate=96000"), QStringLiteral("format=s24le"),
                                    QStringLiteral("channels=2")}},
                                  &problem),
              0)
        << problem.toStdString();
    int output = -1;
    int monitor = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output = sound_->outputDeviceByKey(sink);
            monitor = sound_->inputDeviceByKey(std::string(sink) + ".monitor");
            return output >= 0 && monitor >= 0;
        },
        5000))
        << "the sink is not listed";

    constexpr std::size_t kFrames = 96000;
    const std::vector<std::uint8_t> sound = hiResSound(kFrames);
    CollectingSink collected;
    std::unique_ptr<CaptureStream> capture =
        sound_->openCapture(monitor, format, kChunkFrames, collected);
    capture->start();
    SoundSource source(sound);
    std::unique_ptr<PlaybackStream> playback = sound_->openPlayback(output, format, source);
    QTest::qWait(100);
    playback->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback->finished(); }, 10000))
        << "the stream did not finish";
    QTest::qWait(300);
    capture->stop();
    playback.reset();

    const std::vector<std::uint8_t> recorded = collected.bytes();
    ASSERT_EQ(recorded.size() % 6, 0u);
    const std::size_t recordedFrames = recorded.size() / 6;
    const auto rightAt = [&](std::size_t frame) {
        const std::uint8_t* p = recorded.data() + 6 * frame + 3;
        return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    };
    std::size_t first = 0;
    while (first < recordedFrames && rightAt(first) == 0) {
        ++first;
    }
    ASSERT_LT(first, recordedFrames) << "the played sound is not in the recording";
    const std::size_t from = rightAt(first) - 1;
    ASSERT_LT(from, kFrames) << "the recording starts with a sound never played";
    // The monitor of a sink just loaded misses what the sink had rendered
    // ahead when the stream came (about 85 ms here); the rest is compared.
    EXPECT_LE(from, kFrames / 4) << "the sound's beginning is lost";
    const std::size_t compared = std::min(kFrames - from, recordedFrames - first);
    EXPECT_EQ(compared, kFrames - from) << "the recording ends before the sound did";
    EXPECT_TRUE(std::equal(sound.begin() + static_cast<long>(6 * from),
                           sound.begin() + static_cast<long>(6 * (from + compared)),
                           recorded.begin() + static_cast<long>(6 * first)))
        << "frames lost, repeated or changed";
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseSoundSystemTest,
                         ::testing::Values(PulseTestServer::Kind::PulseAudio,
                                           PulseTestServer::Kind::PipeWire),
                         [](const ::testing::TestParamInfo<PulseTestServer::Kind>& info) {
                             return std::string(nameOf(info.param));
                         });

} // namespace
} // namespace kavoth::audio::test
