// Keeping the attack and cutting at a quiet moment near the limit, over
// generated recordings: every track's bytes are collected as the recording
// loop hands them to its sink (the held sound first, then the buffer), and
// compared byte for byte with the buffers as the session left them.
#include "SignalGenerator.h"
#include "engine/RecordingLoop.h"
#include "engine/RecordingSession.h"
#include "engine/TrackSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kavoth::engine {
namespace {

constexpr int kBufferBytes = 8096;
constexpr double kMusic = 320;

using Bytes = std::vector<std::uint8_t>;

// A buffer whose samples differ from frame to frame and from buffer to
// buffer, so that a byte out of place shows: about `level` on both channels.
Bytes Marked(const SampleLayout& layout, int frames, double level, int serial) {
    const int base = static_cast<int>(16 * level);
    return test::MakeBuffer(layout, frames, [&](int f, Channel c) {
        int magnitude = base + (f + serial * 7 + (c == Channel::Right ? 3 : 0)) % 5 * 16;
        if (layout.eightBit()) {
            magnitude = std::max(256, magnitude / 256 * 256);
        }
        return f % 2 == 0 ? magnitude : -magnitude;
    });
}

struct Track {
    Bytes bytes;          // as the file receives them
    std::vector<int> fed; // indices of the buffers written, held ones excluded
    int preRollBytes = 0;
};

// The recorder around the loop, as its track sink: a requested stop
// completes after the buffer, a split restarts at once.
class Recording : TrackSink {
public:
    Recording(const SplitSettings& settings, const SampleLayout& layout, int rate, int preRollMs)
        : settings_(settings), layout_(layout), rate_(rate), preRollMs_(preRollMs) {
        Start();
    }

    void Feed(double level, int count) {
        for (int i = 0; i < count && running_; ++i) {
            Bytes buffer = Marked(layout_, kBufferBytes / layout_.bytesPerFrame(), level, fed_);
            loop_.Feed(*this, buffer.data(), static_cast<int>(buffer.size()), layout_, settings_);
            processed_.push_back(buffer); // as muted and scaled
            ++fed_;
        }
    }

    // The processed buffers [first, first + count) joined.
    Bytes Joined(int first, int count) const {
        Bytes all;
        for (int i = first; i < first + count; ++i) {
            all.insert(all.end(), processed_[static_cast<std::size_t>(i)].begin(),
                       processed_[static_cast<std::size_t>(i)].end());
        }
        return all;
    }

    const std::vector<Track>& tracks() const { return tracks_; }
    const RecordingSession& session() const { return session_; }
    int fed() const { return fed_; }

private:
    void Start() {
        session_.SetPreRoll(preRollMs_, layout_, rate_);
        previous_ = session_.TrackStarted(rate_ * layout_.bytesPerFrame(), previous_);
        tracks_.emplace_back();
        running_ = true;
    }

    void WriteHeld(ByteSpan run) override {
        Track& track = tracks_.back();
        EXPECT_TRUE(track.fed.empty()) << "held sound after the track's first buffer";
        track.bytes.insert(track.bytes.end(), run.data, run.data + run.bytes);
        track.preRollBytes += run.bytes;
    }
    void Write(ByteSpan bytes) override {
        Track& track = tracks_.back();
        track.bytes.insert(track.bytes.end(), bytes.data, bytes.data + bytes.bytes);
        track.fed.push_back(fed_);
    }
    bool EndTrack() override {
        running_ = false;
        return true;
    }
    void StartNextTrack() override {
        session_.Record();
        Start();
    }

    RecordingSession session_;
    RecordingLoop loop_{session_};
    std::optional<TrackId> previous_;
    SplitSettings settings_;
    SampleLayout layout_;
    int rate_;
    int preRollMs_;
    bool running_ = false;
    int fed_ = 0;
    std::vector<Track> tracks_;
    std::vector<Bytes> processed_;
};

Bytes Tail(const Bytes& bytes, std::size_t count) {
    count = std::min(count, bytes.size());
    return Bytes(bytes.end() - static_cast<std::ptrdiff_t>(count), bytes.end());
}

SplitSettings AutoStart(int volume = 100) {
    SplitSettings s;
    s.autoStart = true;
    s.noiseGate = 132;
    s.timeGate = 8;
    s.minSec = 30;
    s.volume = volume;
    return s;
}

// ---- Keeping the attack ----------------------------------------------------

struct PreRollCase {
    std::string name;
    SampleLayout layout;
    int rate;
    int preRollMs;
    int volume;
    int quietBuffers;        // waited through before the music
    std::int64_t heldFrames; // expected ahead of the first music buffer
};

void PrintTo(const PreRollCase& c, std::ostream* os) {
    *os << c.name;
}

class PreRollTable : public ::testing::TestWithParam<PreRollCase> {};

TEST_P(PreRollTable, TheTrackBeginsThePreRollBeforeTheBufferThatEndsTheWait) {
    const PreRollCase& c = GetParam();
    Recording rec(AutoStart(c.volume), c.layout, c.rate, c.preRollMs);
    rec.Feed(1, c.quietBuffers);
    rec.Feed(kMusic, 30);
    ASSERT_EQ(rec.tracks().size(), 1u);
    const Track& track = rec.tracks()[0];

    const auto held = static_cast<std::size_t>(c.heldFrames * c.layout.bytesPerFrame());
    EXPECT_EQ(track.preRollBytes, static_cast<int>(held));
    Bytes expected = Tail(rec.Joined(0, c.quietBuffers), held);
    const Bytes music = rec.Joined(c.quietBuffers, 30);
    expected.insert(expected.end(), music.begin(), music.end());
    EXPECT_TRUE(track.bytes == expected) << "the track's bytes differ from the held sound and "
                                            "the music as the session processed them";
    // Only the first written buffer carries held sound.
    EXPECT_EQ(track.fed.front(), c.quietBuffers);
    EXPECT_EQ(track.fed.size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreRollTable,
    ::testing::Values(
        // Off: the track begins at the first loud buffer, as always.
        PreRollCase{"Off", kStereo16, 44100, 0, 100, 20, 0},
        // Half a second of 44.1 kHz is 22050 frames; 20 buffers held more.
        PreRollCase{"HalfSecond", kStereo16, 44100, 500, 100, 20, 22050},
        // A wait shorter than the pre-roll gives all it has.
        PreRollCase{"ShortWait", kStereo16, 44100, 500, 100, 3, 3 * 2024},
        // No wait at all: the first buffer is loud.
        PreRollCase{"NoWait", kStereo16, 44100, 500, 100, 0, 0},
        // The gain applies to held sound as it does to written sound.
        PreRollCase{"Gain", kStereo16, 48000, 250, 200, 12, 12000},
        // Frames of the actual format: 1 byte mono, 4 bytes stereo.
        PreRollCase{"Mono8", SampleLayout{1, 8}, 22050, 1000, 100, 40, 22050},
        PreRollCase{"Mono16OddFrames", SampleLayout{1, 16}, 11025, 333, 50, 10, 3671},
        // 6-byte frames, 1349 to a buffer, scaled as they are held.
        PreRollCase{"Stereo24", SampleLayout{2, 24}, 96000, 250, 150, 20, 24000}),
    [](const auto& info) { return info.param.name; });

// A wait longer than the minimum length marks a pause: the first file gets
// the held sound and the buffer that ended the wait, the next track goes on
// from the buffer after it, without the held sound again.
TEST(PreRollTest, AfterALongWaitOnlyTheFirstFileGetsTheHeldSound) {
    SplitSettings settings = AutoStart();
    settings.minSec = 1;
    Recording rec(settings, kStereo16, 44100, 200);
    rec.Feed(1, 60); // 2.8 s
    rec.Feed(kMusic, 20);
    ASSERT_EQ(rec.tracks().size(), 2u);
    Bytes expected = Tail(rec.Joined(0, 60), 8820 * 4);
    const Bytes loud = rec.Joined(60, 1);
    expected.insert(expected.end(), loud.begin(), loud.end());
    EXPECT_TRUE(rec.tracks()[0].bytes == expected);
    EXPECT_EQ(rec.tracks()[1].preRollBytes, 0);
    EXPECT_TRUE(rec.tracks()[1].bytes == rec.Joined(61, 19));
}

// A track after a split waits again and holds its own wait only.
TEST(PreRollTest, EachTrackHoldsOnlyWhatItWaitedThrough) {
    SplitSettings settings = AutoStart();
    settings.allowMaxRec = true;
    settings.maxMin = 1;
    Recording rec(settings, kStereo16, 44100, 1000);
    rec.Feed(kMusic, 1400); // past one minute: the limit cuts at buffer 1307
    ASSERT_EQ(rec.tracks().size(), 2u);
    const int secondStart = static_cast<int>(rec.tracks()[0].fed.size());
    // The ring is full of music, so the next track starts at once.
    EXPECT_EQ(rec.tracks()[1].preRollBytes, 0);
    EXPECT_EQ(rec.tracks()[1].fed.front(), secondStart);
}

TEST(PreRollTest, TheRoomIsSizedOnceForTheFormatAndHoldsWholeFrames) {
    RecordingSession session;
    session.SetPreRoll(1000, kStereo16, 44100);
    EXPECT_EQ(session.PreRollCapacityBytes(), 44100 * 4);
    session.SetPreRoll(10, SampleLayout{1, 8}, 44100);
    EXPECT_EQ(session.PreRollCapacityBytes(), 441);
    session.SetPreRoll(0, kStereo16, 44100);
    EXPECT_EQ(session.PreRollCapacityBytes(), 0);
    session.SetPreRoll(-5, kStereo16, 44100);
    EXPECT_EQ(session.PreRollCapacityBytes(), 0);
}

TEST(PreRollRingTest, KeepsTheNewestWholeFramesInOrderAcrossTheWrap) {
    PreRollRing ring;
    ring.Resize(5, 2); // 10 bytes
    Bytes pushed;
    std::uint8_t next = 0;
    for (int size : {4, 4, 5, 1, 12, 3}) {
        Bytes chunk(static_cast<std::size_t>(size));
        for (auto& b : chunk) {
            b = next++;
        }
        ring.Push(chunk.data(), size);
        // A trailing odd byte is not a frame and is left out.
        pushed.insert(pushed.end(), chunk.begin(), chunk.end() - size % 2);
        Bytes held;
        for (const ByteSpan& run : ring.Held()) {
            held.insert(held.end(), run.data, run.data + run.bytes);
        }
        EXPECT_EQ(held, Tail(pushed, 10)) << "after a push of " << size;
    }
    ring.Clear();
    EXPECT_EQ(ring.HeldBytes(), 0);
}

// ---- Cutting at a quiet moment near the limit ------------------------------

// Buffers of 2024 frames at 44.1 kHz: buffer i (from 0) ends at
// (i + 1) * 2024 * 1000 / 44100 ms; the first past 40 s is 871, past 60 s
// is 1307.
constexpr int kFirstPast40s = 871;
constexpr int kFirstPast60s = 1307;

struct QuietCutCase {
    std::string name;
    bool autoTrack;
    bool allowMax;
    bool quietCut;
    int leadSec;
    int minSec;
    int pauseAt; // first silent buffer of a 20-buffer pause; -1 for none
    int cutAt;   // the buffer that ends the first track; -1 for none within 1400
};

void PrintTo(const QuietCutCase& c, std::ostream* os) {
    *os << c.name;
}

class QuietCutTable : public ::testing::TestWithParam<QuietCutCase> {};

TEST_P(QuietCutTable, TheFirstPauseInTheLeadCutsElseTheLimit) {
    const QuietCutCase& c = GetParam();
    SplitSettings s;
    s.noiseGate = 132;
    s.timeGate = 8;
    s.minSec = c.minSec;
    s.maxMin = 1;
    s.autoTrack = c.autoTrack;
    s.allowMaxRec = c.allowMax;
    s.quietCut = c.quietCut;
    s.quietCutLeadSec = c.leadSec;
    Recording rec(s, kStereo16, 44100, 0);
    if (c.pauseAt >= 0) {
        rec.Feed(kMusic, c.pauseAt);
        rec.Feed(0, 20);
    }
    rec.Feed(kMusic, 1400 - rec.fed());
    if (c.cutAt < 0) {
        EXPECT_EQ(rec.tracks().size(), 1u);
        return;
    }
    ASSERT_GE(rec.tracks().size(), 2u);
    EXPECT_EQ(rec.tracks()[0].fed.back(), c.cutAt);
    EXPECT_EQ(rec.tracks()[1].fed.front(), c.cutAt + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietCutTable,
    ::testing::Values(
        // A pause inside the last 20 s cuts on its 8th silent buffer, when
        // the time gate holds nothing but silence.
        QuietCutCase{"PauseInTheLead", false, true, true, 20, 30, 1000, 1007},
        // A pause before the lead does not; the limit cuts.
        QuietCutCase{"PauseBeforeTheLead", false, true, true, 20, 30, 500, kFirstPast60s},
        // No pause: the limit cuts as before.
        QuietCutCase{"NoPause", false, true, true, 20, 30, -1, kFirstPast60s},
        // The option off, or Allow Max off, changes nothing.
        QuietCutCase{"Off", false, true, false, 20, 30, 1000, kFirstPast60s},
        QuietCutCase{"NoLimit", false, false, true, 20, 30, 1000, -1},
        // A pause straddling the start of the lead: the gate is fed from the
        // lead on, so the cut waits for 8 silent buffers inside it.
        QuietCutCase{"PauseAcrossTheLeadsStart", false, true, true, 20, 30, kFirstPast40s - 5,
                     kFirstPast40s + 7},
        // A lead as long as the limit starts at the track's start.
        QuietCutCase{"LeadCoversTheTrack", false, true, true, 600, 30, 100, 107},
        // Auto Track with a minimum length past the lead's start: the quiet
        // cut does not wait for the minimum length.
        QuietCutCase{"AutoTrackBeforeItsMinimum", true, true, true, 20, 50, 1000, 1007},
        // Auto Track past its minimum cuts at the pause by itself.
        QuietCutCase{"AutoTrackPastItsMinimum", true, true, true, 20, 10, 1000, 1007}),
    [](const auto& info) { return info.param.name; });

// Auto Start: the pause in the lead ends the track; the next one waits for
// sound, and with the pre-roll keeps the attack of the next item.
TEST(QuietCutTest, WithAutoStartTheNextTrackWaitsAndKeepsItsAttack) {
    SplitSettings s = AutoStart();
    s.minSec = 5;
    s.allowMaxRec = true;
    s.maxMin = 1;
    s.quietCut = true;
    s.quietCutLeadSec = 20;
    Recording rec(s, kStereo16, 44100, 100);
    rec.Feed(kMusic, 1000);
    rec.Feed(0, 30);
    rec.Feed(kMusic, 10);
    ASSERT_EQ(rec.tracks().size(), 2u);
    // Seven silent buffers still see music; the 8th is a pause after the
    // minimum length (dropped) and the quiet cut.
    EXPECT_EQ(rec.tracks()[0].fed.back(), 1006);
    const Track& next = rec.tracks()[1];
    EXPECT_EQ(next.fed.front(), 1030);
    EXPECT_EQ(next.preRollBytes, 4410 * 4);
    Bytes expected = Tail(rec.Joined(1008, 22), 4410 * 4);
    const Bytes music = rec.Joined(1030, 10);
    expected.insert(expected.end(), music.begin(), music.end());
    EXPECT_TRUE(next.bytes == expected);
}

} // namespace
} // namespace kavoth::engine
