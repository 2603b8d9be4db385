// Whole recordings fed buffer by buffer through the recording loop, with a
// small stand-in for the recorder as its track sink: the stop a track asks
// for completes after the buffer, and a stop that the session answers with
// a split runs Record and starts the next track.
#include "SignalGenerator.h"
#include "engine/RecordingLoop.h"
#include "engine/RecordingSession.h"
#include "engine/TrackSink.h"
#include "support/GeneratedSide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavoth::engine {
namespace {

constexpr int kBufferBytes = 8096;

struct Track {
    std::vector<int> written;              // indices of the buffers written to the file
    std::optional<std::int64_t> endSizeKb; // the size the session kept when it ended
    TrackId id = 0;
};

class RecordingSimulation : TrackSink {
public:
    RecordingSimulation(const SplitSettings& settings, const SampleLayout& layout)
        : settings_(settings), layout_(layout),
          bytesPerSecond_(44100 * static_cast<std::int32_t>(layout.bytesPerFrame())) {
        Record();
    }

    void Feed(double level, int count) {
        for (int i = 0; i < count && recording_; ++i) {
            FeedOne(level);
        }
    }

    // Feeds `level` until a buffer is cut off by a split or the end; returns
    // whether that happened within `limit` buffers.
    bool FeedUntilSplit(double level, int limit) {
        const std::size_t tracks = tracks_.size();
        for (int i = 0; i < limit && recording_; ++i) {
            FeedOne(level);
            if (tracks_.size() != tracks) {
                return true;
            }
        }
        return !recording_;
    }

    const std::vector<Track>& tracks() const { return tracks_; }
    const RecordingSession& session() const { return session_; }
    bool recording() const { return recording_; }
    bool timerEnabled() const { return timerEnabled_; }
    int buffersFed() const { return fed_; }
    std::int64_t lastRecordedMs() const { return lastMs_; }

private:
    // Record: the counter, the next row and its track file.
    void Record() {
        session_.Record();
        const std::optional<TrackId> previous =
            tracks_.empty() ? std::nullopt : std::optional<TrackId>(tracks_.back().id);
        tracks_.emplace_back();
        tracks_.back().id = session_.TrackStarted(bytesPerSecond_, previous);
        capturedBytes_ = 0;
        timerEnabled_ = !settings_.disableTimeCounters;
        recording_ = true;
    }

    void FeedOne(double level) {
        auto [cached, added] = buffers_.try_emplace(level);
        if (added) {
            cached->second =
                test::SteadyBuffer(layout_, kBufferBytes / layout_.bytesPerFrame(), level, level);
        }
        FeedBuffer(cached->second);
    }

public:
    // Feeds one recorded buffer as it is.
    void FeedBuffer(const std::vector<std::uint8_t>& buffer) {
        if (!recording_) {
            return;
        }
        work_ = buffer;
        const int bytes = static_cast<int>(work_.size());
        capturedBytes_ += bytes;
        lastMs_ = capturedBytes_ * 1000 / bytesPerSecond_;
        const BufferAction action = loop_.Feed(*this, work_.data(), bytes, layout_, settings_);
        ++fed_;
        EXPECT_EQ(ended_.has_value(), action.track != TrackStep::Continue);
        EXPECT_EQ(restarted_, action.track == TrackStep::Split);
        if (ended_) {
            Track& ended = tracks_[*ended_];
            ended.endSizeKb = session_.EndSizeKb(ended.id);
        }
        ended_.reset();
        restarted_ = false;
    }

private:
    void Write(ByteSpan bytes) override {
        EXPECT_EQ(bytes.data, work_.data());
        tracks_.back().written.push_back(fed_);
    }
    void Show(const BufferAction& action) override {
        if (action.timer != TimerAction::Unchanged) {
            timerEnabled_ = action.timer == TimerAction::Enable;
        }
    }
    // The stop completes after the buffer.
    bool EndTrack() override {
        EXPECT_FALSE(timerEnabled_);
        ended_ = tracks_.size() - 1;
        recording_ = false;
        return true;
    }
    // A split restarts at once.
    void StartNextTrack() override {
        restarted_ = true;
        Record();
    }

    RecordingSession session_;
    RecordingLoop loop_{session_};
    SplitSettings settings_;
    SampleLayout layout_;
    std::int32_t bytesPerSecond_;
    bool timerEnabled_ = false;
    bool recording_ = false;
    std::optional<std::size_t> ended_; // the track the last buffer ended
    bool restarted_ = false;
    std::int64_t capturedBytes_ = 0;
    std::int64_t lastMs_ = 0;
    int fed_ = 0;
    std::vector<Track> tracks_;
    std::map<double, std::vector<std::uint8_t>> buffers_;
    std::vector<std::uint8_t> work_;
};

std::vector<int> Range(int first, int count) {
    std::vector<int> r;
    for (int i = 0; i < count; ++i) {
        r.push_back(first + i);
    }
    return r;
}

SplitSettings Settings(int minSec, auto change) {
    SplitSettings s;
    s.noiseGate = 132;
    s.timeGate = 8;
    s.minSec = minSec;
    change(s);
    return s;
}

const auto kAutoTrack = [](SplitSettings& s) { s.autoTrack = true; };
const auto kAutoStart = [](SplitSettings& s) { s.autoStart = true; };

// Levels are multiples of 16 so that every format holds them exactly.
constexpr double kMusic = 320;

class AutoTrackScenario : public ::testing::TestWithParam<SampleLayout> {};

TEST_P(AutoTrackScenario, SplitsOnceTheTimeGateIsSilentAndEndsWhenTracksRepeat) {
    const SampleLayout layout = GetParam();
    RecordingSimulation sim(Settings(10, kAutoTrack), layout);
    // Music well past the minimum length, then silence: the ring still holds
    // music for seven silent buffers, and the eighth cuts the track.
    const int music = 12 * 44100 * layout.bytesPerFrame() / kBufferBytes;
    sim.Feed(kMusic, music);
    ASSERT_TRUE(sim.FeedUntilSplit(0, 100));
    EXPECT_EQ(sim.tracks()[0].written, Range(0, music + 8));

    // Silent tracks are cut at their first buffer past 10 s, and the second
    // silent one has the size of the first: the recording ends there.
    ASSERT_TRUE(sim.FeedUntilSplit(0, 1000));
    ASSERT_TRUE(sim.FeedUntilSplit(0, 1000));
    EXPECT_FALSE(sim.recording());
    ASSERT_EQ(sim.tracks().size(), 3u);
    EXPECT_GT(sim.lastRecordedMs(), 10'000);
    const auto& silent = sim.tracks()[1].written;
    EXPECT_EQ(sim.tracks()[2].written.size(), silent.size());
    ASSERT_TRUE(sim.tracks()[1].endSizeKb.has_value());
    EXPECT_EQ(sim.tracks()[2].endSizeKb, sim.tracks()[1].endSizeKb);
}

INSTANTIATE_TEST_SUITE_P(Formats, AutoTrackScenario,
                         ::testing::Values(kStereo16, SampleLayout{1, 16}, SampleLayout{2, 8},
                                           SampleLayout{1, 8}, SampleLayout{2, 24},
                                           SampleLayout{1, 24}));

// A generated side, songs with pauses of hiss and of digital silence, in
// buffers of the same frames at 16 and at 24 bits (with a low byte of
// noise): the tracks end at the same buffers.
TEST(SplitScenarioTest, TwentyFourBitSplitsWhereSixteenBitDoes) {
    const kavoth::test::GeneratedSide side = kavoth::test::GenerateSide({{12, 8000},
                                                                         {2.5, 0, 40},
                                                                         {14, 6000},
                                                                         {2.5, 0},
                                                                         {11, 8000},
                                                                         {1.5, 0, 30},
                                                                         {1.5, 0},
                                                                         {12, 8000},
                                                                         {3, 0}});
    constexpr int kFrames = kBufferBytes / 4;
    const auto tracksAt = [&](const SampleLayout& layout) {
        RecordingSimulation sim(Settings(10, kAutoTrack), layout);
        std::uint32_t seed = 5;
        const std::size_t buffers = side.samples.size() / 2 / kFrames;
        for (std::size_t b = 0; b < buffers && sim.recording(); ++b) {
            std::vector<std::uint8_t> buffer;
            for (std::size_t i = 2 * kFrames * b; i < 2 * kFrames * (b + 1); ++i) {
                const auto s = static_cast<std::uint16_t>(side.samples[i]);
                if (layout.twentyFourBit()) {
                    seed = seed * 1664525U + 1013904223U;
                    buffer.push_back(static_cast<std::uint8_t>(seed >> 24));
                }
                buffer.push_back(static_cast<std::uint8_t>(s & 0xFF));
                buffer.push_back(static_cast<std::uint8_t>(s >> 8));
            }
            sim.FeedBuffer(buffer);
        }
        std::vector<std::vector<int>> written;
        for (const Track& track : sim.tracks()) {
            written.push_back(track.written);
        }
        return written;
    };
    const auto sixteen = tracksAt(kStereo16);
    // Four songs, each cut in the pause after it, and the run-out begun.
    ASSERT_EQ(sixteen.size(), 5u);
    EXPECT_EQ(tracksAt(SampleLayout{2, 24}), sixteen);
}

// The end of the source rests on the sizes the tracks really have, not on
// what the counters last showed, so it is found with the counters off too.
TEST(SplitScenarioTest, AutoTrackFindsTheEndOfTheSourceWithTheCountersOff) {
    RecordingSimulation sim(Settings(10,
                                     [](SplitSettings& s) {
                                         s.autoTrack = true;
                                         s.disableTimeCounters = true;
                                     }),
                            kStereo16);
    ASSERT_TRUE(sim.FeedUntilSplit(0, 1000));
    ASSERT_TRUE(sim.FeedUntilSplit(0, 1000));
    EXPECT_FALSE(sim.recording());
    ASSERT_EQ(sim.tracks().size(), 2u);
    for (const Track& track : sim.tracks()) {
        // Past 10 s (buffer 218), once the time gate holds 8 of its levels.
        EXPECT_EQ(track.written.size(), 225u);
    }
}

// A side of quiet music (a level of 60 a buffer: 480 over the time gate,
// one buffer alone well under the gate of 132) with pauses of digital
// silence: each song becomes one track, however long the minimum length,
// and the recording ends only after the side, on two silent tracks.
TEST(SplitScenarioTest, QuietSongsAfterDigitalPausesAreCutOnlyAtTheirPauses) {
    constexpr double kQuiet = 60;
    const int songs[] = {872, 930, 800, 1000, 850}; // about 40 s each
    constexpr int kPause = 54;                      // 2.5 s
    RecordingSimulation sim(Settings(20, kAutoTrack), kStereo16);
    for (int song : songs) {
        sim.Feed(kQuiet, song);
        sim.Feed(0, kPause);
    }
    ASSERT_TRUE(sim.recording());
    ASSERT_EQ(sim.tracks().size(), 6u);
    // Every cut falls on the 6th silent buffer of a pause, where the two
    // levels of music left in the time gate (120) fall below the gate.
    int start = 0;
    int end = -1;
    for (int song = 0; song < 5; ++song) {
        SCOPED_TRACE(song);
        const std::vector<int>& written = sim.tracks()[song].written;
        EXPECT_EQ(written.front(), end + 1);
        start += songs[song];
        end = start + 5;
        start += kPause;
        EXPECT_EQ(written.back(), end);
    }
    for (int i = 0; i < 3 && sim.recording(); ++i) {
        sim.FeedUntilSplit(0, 2000);
    }
    EXPECT_FALSE(sim.recording());
    EXPECT_EQ(sim.tracks().size(), 7u);
}

TEST(SplitScenarioTest, AutoStartShortLeadingSilenceIsNotWritten) {
    RecordingSimulation sim(Settings(10, kAutoStart), kStereo16);
    sim.Feed(0, 40); // 1.8 s
    sim.Feed(kMusic, 100);
    ASSERT_EQ(sim.tracks().size(), 1u);
    EXPECT_EQ(sim.tracks()[0].written, Range(40, 100));
    EXPECT_TRUE(sim.timerEnabled());
}

TEST(SplitScenarioTest, AutoStartLongLeadingSilenceLeavesOneBufferInTheFirstFile) {
    RecordingSimulation sim(Settings(5, kAutoStart), kStereo16);
    sim.Feed(0, 150); // 6.9 s
    sim.Feed(kMusic, 50);
    ASSERT_EQ(sim.tracks().size(), 2u);
    EXPECT_EQ(sim.tracks()[0].written, Range(150, 1));
    EXPECT_EQ(sim.tracks()[1].written, Range(151, 49));
}

TEST(SplitScenarioTest, AutoStartPauseMidTrackIsDroppedAndSplitsWhenSoundReturns) {
    RecordingSimulation sim(Settings(5, kAutoStart), kStereo16);
    sim.Feed(kMusic, 200); // 9.2 s
    sim.Feed(0, 60);
    // Seven silent buffers still see music in the ring; the rest are
    // dropped with the counters frozen.
    EXPECT_FALSE(sim.timerEnabled());
    ASSERT_EQ(sim.tracks().size(), 1u);
    sim.Feed(kMusic, 50);
    ASSERT_EQ(sim.tracks().size(), 2u);
    std::vector<int> first = Range(0, 207);
    first.push_back(260); // the buffer that brought the sound back
    EXPECT_EQ(sim.tracks()[0].written, first);
    EXPECT_EQ(sim.tracks()[1].written, Range(261, 49));
}

TEST(SplitScenarioTest, AllowMaxCutsAtTheFirstBufferPast74Minutes) {
    for (bool allowMax : {true, false}) {
        SCOPED_TRACE(allowMax);
        RecordingSimulation sim(Settings(10,
                                         [=](SplitSettings& s) {
                                             s.allowMaxRec = allowMax;
                                             s.maxMin = 74;
                                         }),
                                kStereo16);
        std::int64_t before = 0;
        while (sim.tracks().size() == 1 && sim.lastRecordedMs() <= 80 * 60'000) {
            before = sim.lastRecordedMs();
            sim.Feed(kMusic, 1);
        }
        if (allowMax) {
            ASSERT_EQ(sim.tracks().size(), 2u);
            EXPECT_LE(before, 74 * 60'000);
            EXPECT_GT(sim.lastRecordedMs(), 74 * 60'000); // the trigger, still in track 1
            EXPECT_EQ(sim.tracks()[0].written.size(), static_cast<std::size_t>(sim.buffersFed()));
        } else {
            EXPECT_EQ(sim.tracks().size(), 1u);
        }
    }
}

} // namespace
} // namespace kavoth::engine
