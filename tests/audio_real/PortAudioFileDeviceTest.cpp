/*
 * Runs real PortAudio streams on file-backed ALSA devices, so that what a stream captures or plays
 * can be compared byte for byte with known data. Capture streams push chunks into a
 * CollectingSink, and playback streams pull sound from a PatternSource. The test polls either the
 * double or the stream with a time limit while the stream runs. It then stops or closes the stream
 * before it reads the unlocked results or the written file. Further cases check the device
 * numbering, the text of open errors and starting a playback stream again.
 */
#include "FileDeviceFixture.h"
#include "TestSignal.h"

#include "audio/WaveFormat.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <ostream>
#include <set>

namespace kavoth::audio::test {
namespace {

// Keeps what it is given until it holds `wanted` bytes, then refuses more.
class CollectingSink : public CaptureSink {
public:
    explicit CollectingSink(std::size_t wanted) : wanted_(wanted) {}

    // The chunk that reaches `wanted_` is kept whole and already answered with false, so more
    // bytes than wanted may be held. With 176400 wanted and chunks of 4000, the 45th chunk fills
    // the sink at 180000 bytes.
    bool deliver(const void* data, std::size_t bytes) override {
        const std::lock_guard lock(mutex_);
        if (full_) {
            // Counted rather than stored: a stream that obeys the first false never gets here.
            ++callsWhenFull_;
            return false;
        }
        const auto* begin = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), begin, begin + bytes);
        chunkSizes_.insert(bytes);
        full_ = bytes_.size() >= wanted_;
        return !full_;
    }
    // Takes no lock, which is why the counter is atomic.
    void inputOverflowed() override { ++overflows_; }

    // Locked because the test polls this while the stream may be delivering.
    bool full() const {
        const std::lock_guard lock(mutex_);
        return full_;
    }
    // Read these once the stream has stopped.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // A set keeps each distinct size once, so a single entry proves that no chunk was shorter or
    // longer than the others.
    const std::set<std::size_t>& chunkSizes() const { return chunkSizes_; }
    int callsWhenFull() const { return callsWhenFull_; }
    int overflows() const { return overflows_; }

private:
    const std::size_t wanted_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> bytes_;
    std::set<std::size_t> chunkSizes_;
    // Guarded by `mutex_`, like the bytes, the sizes and the refused calls that `deliver` updates.
    bool full_ = false;
    int callsWhenFull_ = 0;
    std::atomic<int> overflows_{0};
};

// Hands out `sound` once; with `endless`, over and over.
class PatternSource : public PlaybackSource {
public:
    // An endless source needs a sound that is not empty, because the loop in `render` advances
    // only by the bytes it copies.
    explicit PatternSource(std::vector<std::uint8_t> sound, bool endless = false)
        : sound_(std::move(sound)), endless_(endless) {}

    // Copies piece by piece up to the end of the sound. An endless source of 4 bytes asked for 10
    // copies 4, 4 and 2 and stays at position 2. Without `endless` it returns 4, then 0 on later
    // calls until it is rewound.
    std::size_t render(void* data, std::size_t bytes) override {
        ++calls_;
        auto* out = static_cast<std::uint8_t*>(data);
        std::size_t done = 0;
        while (done < bytes) {
            // The wrap waits for the next byte to be needed, so a request that ends exactly with
            // the sound leaves the position at the end.
            if (position_ == sound_.size()) {
                if (!endless_) {
                    break;
                }
                position_ = 0;
            }
            const std::size_t n = std::min(bytes - done, sound_.size() - position_);
            std::memcpy(out + done, sound_.data() + position_, n);
            position_ += n;
            done += n;
        }
        return done;
    }

    // Only while no stream plays from this source.
    void rewind() { position_ = 0; }
    int calls() const { return calls_; }

private:
    const std::vector<std::uint8_t> sound_;
    const bool endless_;
    // Neither atomic nor locked, hence the rule on `rewind`.
    std::size_t position_ = 0;
    // Atomic because the test reads it while the stream is calling `render`.
    std::atomic<int> calls_{0};
};

// A file that can't be opened gives an empty vector. The playback test then fails in its search
// for the sound.
std::vector<std::uint8_t> readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray all = file.readAll();
    return {all.begin(), all.end()};
}

using PortAudioFileDevice = FileDeviceFixture;

TEST_F(PortAudioFileDevice, ListsEachDirectionAfterItsDefaultDeviceNumberedFromZero) {
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        const std::vector<DeviceInfo> devices =
            input ? sound_->inputDevices() : sound_->outputDevices();
        // At least the default entry and the file device.
        ASSERT_GE(devices.size(), 2u);
        EXPECT_EQ(devices.front().id, kDefaultDevice);
        EXPECT_FALSE(devices.front().name.empty());
        for (std::size_t i = 1; i < devices.size(); ++i) {
            // The default entry takes index 0, so device number n stands at index n + 1: the entry
            // at index 3 must have id 2.
            EXPECT_EQ(devices[i].id, static_cast<int>(i) - 1);
            EXPECT_GT(devices[i].maxChannels, 0);
        }
        const int fileDevice = deviceNumber(devices, input ? AlsaTestConfig::kCaptureDevice
                                                           : AlsaTestConfig::kPlaybackDevice);
        ASSERT_GE(fileDevice, 0);
        // The + 1 steps over the default entry, turning the device number back into a list index.
        EXPECT_GE(devices[static_cast<std::size_t>(fileDevice) + 1].maxChannels, 2);
    }
}

struct CaptureCase {
    const char* name;
    WaveFormat format;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const CaptureCase& c, std::ostream* out) {
    *out << c.name;
}

class PortAudioFileCapture : public FileDeviceFixture,
                             public ::testing::WithParamInterface<CaptureCase> {};

// The file device hands over the file's bytes in whatever format the stream
// has, so each format must come through byte for byte: nothing converted,
// lost or repeated, however fast the device runs.
TEST_P(PortAudioFileCapture, DeliversTheDeviceBytesUnchangedInChunksOfTheAskedSize) {
    const WaveFormat format = GetParam().format;
    const int device = deviceNumber(sound_->inputDevices(), AlsaTestConfig::kCaptureDevice);
    ASSERT_GE(device, 0);
    const std::size_t framesPerChunk = 1000;
    // One second of sound in the format under test.
    const auto wanted = static_cast<std::size_t>(format.bytesPerSecond());
    // The comparison below reads `wanted` bytes of the signal, so a shorter signal would be read
    // past its end.
    ASSERT_LE(wanted, config_->signalBytes().size());

    CollectingSink sink(wanted);
    auto stream = sound_->openCapture(device, format, framesPerChunk, sink);
    stream->start();
    const bool full = QTest::qWaitFor([&] { return sink.full(); }, 10000);
    // Stopped before the result is asserted, so the stream ends on a timeout too and the sink's
    // unlocked getters may be read.
    stream->stop();
    ASSERT_TRUE(full);

    EXPECT_EQ(sink.callsWhenFull(), 0) << "the stream read on after the sink refused";
    // Exactly one size may occur: 1000 frames of 16-bit stereo make 4000 bytes, of 24-bit stereo
    // 6000.
    EXPECT_EQ(
        sink.chunkSizes(),
        std::set<std::size_t>{framesPerChunk * static_cast<std::size_t>(format.bytesPerFrame())});
    ASSERT_GE(sink.bytes().size(), wanted);
    // Only the first `wanted` bytes are compared, since the last chunk may run past them.
    EXPECT_TRUE(std::equal(sink.bytes().begin(), sink.bytes().begin() + static_cast<long>(wanted),
                           config_->signalBytes().begin()));
    EXPECT_EQ(sink.overflows(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, PortAudioFileCapture,
                         ::testing::Values(CaptureCase{"Stereo16At44100", {2, 16, 44100}},
                                           CaptureCase{"Mono16At44100", {1, 16, 44100}},
                                           CaptureCase{"Mono8At22050", {1, 8, 22050}},
                                           CaptureCase{"Stereo8At11025", {2, 8, 11025}},
                                           CaptureCase{"Stereo24At96000", {2, 24, 96000}},
                                           CaptureCase{"Mono24At192000", {1, 24, 192000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// `message` need only be part of the error's text, so the error may carry further detail.
struct OpenFailure {
    const char* name;
    bool input;
    int device; // -2: the file device of that direction
    WaveFormat format;
    const char* message;
};

void PrintTo(const OpenFailure& c, std::ostream* out) {
    *out << c.name;
}

class PortAudioOpenFailure : public FileDeviceFixture,
                             public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(PortAudioOpenFailure, ThrowsAWaveErrorThatSaysWhy) {
    const OpenFailure& c = GetParam();
    int device = c.device;
    // The cases are built before a device list can be asked for, so the real number is looked up
    // here.
    if (device == -2) {
        device = c.input ? deviceNumber(sound_->inputDevices(), AlsaTestConfig::kCaptureDevice)
                         : deviceNumber(sound_->outputDevices(), AlsaTestConfig::kPlaybackDevice);
        ASSERT_GE(device, 0);
    }
    CollectingSink sink(1);
    PatternSource source({1, 2, 3, 4});
    try {
        // The error must come from opening itself; no stream is ever started.
        if (c.input) {
            sound_->openCapture(device, c.format, 1024, sink);
        } else {
            sound_->openPlayback(device, c.format, source);
        }
        // Reached only when nothing was thrown. An exception of another type is not caught here,
        // and GoogleTest reports it as a failure.
        FAIL() << "opened";
    } catch (const WaveError& error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortAudioOpenFailure,
    ::testing::Values(
        OpenFailure{
            "InputNumberBeyondTheList",
            true,
            100000,
            {2, 16, 44100},
            "The input device is busy or not available: there is no input device number 100000"},
        OpenFailure{
            "OutputNumberBelowTheDefault",
            false,
            -5,
            {2, 16, 44100},
            "The output device is busy or not available: there is no output device number -5"},
        OpenFailure{
            "ThirtyTwoBitInput", true, -2, {2, 32, 44100}, "The input device refuses the format"},
        OpenFailure{
            "NoChannelsInput", true, -2, {0, 16, 44100}, "The input device refuses the format"},
        OpenFailure{"MoreChannelsThanTheDeviceHas",
                    true,
                    -2,
                    {1000, 16, 44100},
                    "The input device refuses the format"},
        OpenFailure{
            "TwelveBitOutput", false, -2, {1, 12, 8000}, "The output device refuses the format"}),
    [](const auto& info) { return std::string(info.param.name); });

// `sound` is a plain function pointer, which a lambda without captures converts to, so the bytes
// are made when the test runs. `silence` is the byte expected around the sound.
struct PlaybackCase {
    const char* name;
    WaveFormat format;
    std::uint8_t silence;
    std::vector<std::uint8_t> (*sound)();
};

void PrintTo(const PlaybackCase& c, std::ostream* out) {
    *out << c.name;
}

class PortAudioFilePlayback : public FileDeviceFixture,
                              public ::testing::WithParamInterface<PlaybackCase> {};

// The file device writes what is played: the source's sound must be there
// whole, and what the stream adds around it must be silence of the format
// (unsigned 8-bit silence is 0x80, not 0).
TEST_P(PortAudioFilePlayback, PlaysTheSourceThenSilenceAndFinishes) {
    const PlaybackCase& c = GetParam();
    const int device = deviceNumber(sound_->outputDevices(), AlsaTestConfig::kPlaybackDevice);
    ASSERT_GE(device, 0);
    const std::vector<std::uint8_t> sound = c.sound();
    // Declared outside the block so that it outlives the stream that pulls from it.
    PatternSource source(sound);
    {
        auto stream = sound_->openPlayback(device, c.format, source);
        EXPECT_FALSE(stream->finished());
        stream->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return stream->finished(); }, 10000));
    } // closing the stream completes the file

    const std::vector<std::uint8_t> played = readFile(config_->playedPath());
    // Finds the sound as one unbroken run; a gap or a changed byte inside it makes the search
    // fail.
    const auto at = std::search(played.begin(), played.end(), sound.begin(), sound.end());
    ASSERT_NE(at, played.end()) << "the sound is not in the output whole";
    const auto after = at + static_cast<long>(sound.size());
    // Everything before the match must be silence, and below everything after it too, so a part
    // played twice would show up as well.
    EXPECT_TRUE(std::all_of(played.begin(), at, [&](std::uint8_t b) { return b == c.silence; }));
    EXPECT_GT(played.end() - after, 0) << "no silence after the sound";
    EXPECT_TRUE(std::all_of(after, played.end(), [&](std::uint8_t b) { return b == c.silence; }));
}

INSTANTIATE_TEST_SUITE_P(Formats, PortAudioFilePlayback,
                         ::testing::Values(
                             // An odd number of frames ends inside a device buffer.
                             PlaybackCase{"Stereo16At44100",
                                          {2, 16, 44100},
                                          0x00,
                                          [] { return TestSignal::bytes(22051); }},
                             PlaybackCase{"Mono8At8000",
                                          {1, 8, 8000},
                                          0x80,
                                          [] {
                                              std::vector<std::uint8_t> bytes(4001);
                                              for (std::size_t i = 0; i < bytes.size(); ++i) {
                                                  // Gives values from 1 to 127, never the silence byte
                                                  // 0x80, so no byte of the sound can pass for
                                                  // silence.
                                                  bytes[i] = static_cast<std::uint8_t>(i % 127 + 1);
                                              }
                                              return bytes;
                                          }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortAudioFileDevice, APlaybackStreamStartsAgainAfterFinishingOrStopping) {
    const int device = deviceNumber(sound_->outputDevices(), AlsaTestConfig::kPlaybackDevice);
    ASSERT_GE(device, 0);
    PatternSource once(TestSignal::bytes(4410));
    auto stream = sound_->openPlayback(device, {2, 16, 44100}, once);
    stream->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->finished(); }, 10000));
    const int callsFirstTime = once.calls();
    // Allowed here because the stream has finished. Without it the source would have nothing left
    // to give.
    once.rewind();
    stream->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->finished(); }, 10000));
    // The wait alone would pass if `finished` had simply stayed true from the first run, so the
    // calls must have grown as well.
    EXPECT_GT(once.calls(), callsFirstTime) << "the second start played nothing";

    // 441 frames are 10 ms at 44100 Hz, repeated without end, so this stream can end only by being
    // stopped.
    PatternSource endless(TestSignal::bytes(441), true);
    auto endlessStream = sound_->openPlayback(device, {2, 16, 44100}, endless);
    endlessStream->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return endless.calls() >= 3; }, 10000));
    endlessStream->stop();
    EXPECT_FALSE(endlessStream->finished()) << "a stop is not the end of the sound";
    const int callsAtStop = endless.calls();
    endlessStream->start();
    // Calls beyond the count taken after the stop show that the restarted stream pulls from the
    // source again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return endless.calls() > callsAtStop; }, 10000));
    endlessStream->stop();
}

} // namespace
} // namespace kavoth::audio::test
