/*
 * Feeds generated 16-bit stereo square waves to a SplitAnalyser and checks the BufferDecision it
 * returns, along with the measured levels, the ring index and the samples left in the buffer. The
 * analyser carries its ring of levels from one buffer to the next, while recorded time, track
 * counter and split mark are passed in anew with each call. A case that depends on a pause
 * therefore fills the time gate first and hands in the split mark itself. Where a new track begins
 * on the same analyser, StartTrack must come before its first buffer.
 */
#include "engine/SplitAnalyser.h"
#include "SignalGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavoth::engine {
namespace {

using test::SampleAt;
using test::SteadyBuffer;

// At 4 bytes a frame this makes 8096 bytes, about 46 ms at 44.1 kHz, which is why several tests
// step the recorded time by 46. The number is even, so the positive and negative halves of the
// square wave balance.
constexpr int kFrames = 2024;
constexpr std::int64_t kMinute = 60'000;

// Noise gate 132 and time gate 8, with a 10 s minimum track length.
SplitSettings Gates() {
    // The maximum length is not set here, so the 74-minute cases further down rest on the default
    // in SplitSettings.
    SplitSettings s;
    s.noiseGate = 132;
    s.timeGate = 8;
    s.minSec = 10;
    return s;
}

// The split mark equals the track counter, which stands for a track with no pause marked yet. A
// test that needs a marked pause raises the mark to 4, one past the counter.
SplitInputs At(std::int64_t recordedMs) {
    SplitInputs in;
    in.recordedMs = recordedMs;
    in.trackCounter = 3;
    in.splitMark = 3;
    return in;
}

BufferDecision Process(SplitAnalyser& analyser, double level, const SplitSettings& settings,
                       const SplitInputs& inputs) {
    // Built anew for each call because ProcessBuffer works on the samples in place: muting and
    // gain would otherwise carry over into the next buffer.
    auto buffer = SteadyBuffer(kStereo16, kFrames, level, level);
    return analyser.ProcessBuffer(buffer.data(), static_cast<int>(buffer.size()), kStereo16,
                                  settings, inputs);
}

// The defaults describe a decision that changes nothing, with the split mark still at the 3 that
// At() passes in. A table row names only the fields in which its outcome differs, so {} means that
// recording simply goes on.
struct Expected {
    bool drop = false;
    bool stop = false;
    bool restartOnStop = false;
    TimerAction timer = TimerAction::Unchanged;
    std::int32_t splitMark = 3;
    bool waitingForSound = false;
    bool showIdleLook = false;
};

void ExpectDecision(const BufferDecision& d, const Expected& e) {
    EXPECT_EQ(d.drop, e.drop);
    EXPECT_EQ(d.stop, e.stop);
    EXPECT_EQ(d.restartOnStop, e.restartOnStop);
    EXPECT_EQ(d.timer, e.timer);
    EXPECT_EQ(d.splitMark, e.splitMark);
    EXPECT_EQ(d.waitingForSound, e.waitingForSound);
    EXPECT_EQ(d.showIdleLook, e.showIdleLook);
    // Fixed rather than part of Expected, because none of the rule tables turns allowMute on. A
    // table that did would need its own fields for these two.
    EXPECT_EQ(d.muteLabel, MuteLabel::Hide);
    EXPECT_FALSE(d.muted);
}

struct RuleCase {
    const char* name;
    double level; // of the one buffer, in a ring that is otherwise 0
    SplitSettings settings;
    SplitInputs inputs;
    Expected expected;
};

// The first G - 1 slots of the time gate hold silence measured in the
// running track, so that the next buffer completes the gate.
void PrimeGate(SplitAnalyser& analyser, const SplitSettings& settings) {
    // Starts at 1, so a time gate of 8 gets 7 buffers and the caller's buffer is the eighth. The
    // time lies 1 ms past the minimum length because auto track does not feed the ring before
    // that; without an auto mode these calls leave the ring empty.
    for (int i = 1; i < settings.timeGate; ++i) {
        Process(analyser, 0, settings, At(settings.minSec * 1000 + 1));
    }
}

void RunCases(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh analyser for each row keeps the ring levels of one case out of the next, so rows
        // can be added or reordered freely.
        SplitAnalyser analyser;
        PrimeGate(analyser, c.settings);
        ExpectDecision(Process(analyser, c.level, c.settings, c.inputs), c.expected);
    }
}

// Applies one change to a copy of the Gates() settings, so that a test states only what it varies.
template <typename Change> SplitSettings With(Change change) {
    SplitSettings s = Gates();
    change(s);
    return s;
}

template <typename Change> SplitInputs InputsAt(std::int64_t ms, Change change) {
    SplitInputs in = At(ms);
    change(in);
    return in;
}

TEST(SplitAnalyserTest, MeasuresEveryBufferFirst) {
    SplitAnalyser analyser;
    // Different levels left and right, so that swapped or mixed channels would show up.
    auto buffer = SteadyBuffer(kStereo16, kFrames, 50, 7);
    analyser.ProcessBuffer(buffer.data(), static_cast<int>(buffer.size()), kStereo16, Gates(),
                           At(0));
    EXPECT_DOUBLE_EQ(analyser.LevelLeft(), 50);
    EXPECT_DOUBLE_EQ(analyser.LevelRight(), 7);
    // Without an auto mode the ring is left alone.
    EXPECT_EQ(analyser.history().HistoryIndex(), 0);
}

TEST(SplitAnalyserTest, AutoStartDropsSilenceAndSplitsWhenSoundReturns) {
    const SplitSettings autoStart = With([](SplitSettings& s) { s.autoStart = true; });
    const SplitSettings noCounters = With([](SplitSettings& s) {
        s.autoStart = true;
        s.disableTimeCounters = true;
    });
    const auto waiting = [](SplitInputs& in) { in.waitingForSound = true; };
    // One past the track counter of 3, as the analyser itself leaves it after marking a pause.
    const auto marked = [](SplitInputs& in) { in.splitMark = 4; };
    const auto stopped = [](SplitInputs& in) { in.recorderRecording = false; };
    // Seven primed zeros plus the buffer's own level make up the gate: 0 is below 132 and counts
    // as silence, 300 counts as sound. The minimum length of 10 s is exclusive, so 10'000 ms is
    // still within it and 10'001 is past it.
    RunCases({
        // Leading silence is dropped; the timer is disabled for it and then
        // enabled again because the recorder records.
        {"leading silence",
         0,
         autoStart,
         InputsAt(5000, waiting),
         {.drop = true, .timer = TimerAction::Enable, .waitingForSound = true}},
        {"leading silence, counters off",
         0,
         noCounters,
         InputsAt(5000, waiting),
         {.drop = true, .timer = TimerAction::Disable, .waitingForSound = true}},
        {"first sound", 300, autoStart, InputsAt(5000, waiting), {.timer = TimerAction::Enable}},
        {"first sound, counters off", 300, noCounters, InputsAt(5000, waiting), {}},
        {"silence within the minimum length, not waiting",
         0,
         autoStart,
         At(10'000),
         {.timer = TimerAction::Enable}},
        // A pause after the minimum length marks the track once.
        {"pause",
         0,
         autoStart,
         At(10'001),
         {.drop = true, .timer = TimerAction::Disable, .splitMark = 4}},
        {"pause already marked",
         0,
         autoStart,
         InputsAt(10'001, marked),
         {.drop = true, .timer = TimerAction::Disable, .splitMark = 4}},
        {"pause marked further ahead",
         0,
         autoStart,
         InputsAt(10'001, [](SplitInputs& in) { in.splitMark = 5; }),
         {.drop = true, .timer = TimerAction::Disable, .splitMark = 5}},
        {"pause while waiting",
         0,
         autoStart,
         InputsAt(10'001, waiting),
         {.drop = true, .timer = TimerAction::Disable, .splitMark = 4, .waitingForSound = true}},
        {"pause, recorder not recording", 0, autoStart, InputsAt(10'001, stopped), {}},
        {"sound after a marked pause",
         300,
         autoStart,
         InputsAt(10'001, marked),
         {.stop = true, .restartOnStop = true, .timer = TimerAction::Enable, .splitMark = 4}},
        {"sound, no pause marked", 300, autoStart, At(10'001), {.timer = TimerAction::Enable}},
        {"sound after a pause, recorder not recording",
         300,
         autoStart,
         InputsAt(10'001,
                  [](SplitInputs& in) {
                      in.splitMark = 4;
                      // Even with a pause marked, returning sound must not ask for a stop while
                      // the recorder is not recording; the mark is handed back unchanged.
                      in.recorderRecording = false;
                  }),
         {.splitMark = 4}},
    });
}

TEST(SplitAnalyserTest, AutoStartFeedsTheRingWithEveryBuffer) {
    const SplitSettings autoStart = With([](SplitSettings& s) { s.autoStart = true; });
    SplitAnalyser analyser;
    // All three times lie below the 10 s minimum, yet auto start stores each level, unlike auto
    // track.
    for (std::int64_t t : {0, 46, 92}) {
        Process(analyser, 20, autoStart, At(t));
    }
    EXPECT_EQ(analyser.history().HistoryIndex(), 3);
    // 20 + 20 + 20 + 80 = 140 reaches the gate only with the earlier buffers.
    const BufferDecision d = Process(analyser, 80, autoStart,
                                     InputsAt(20'000, [](SplitInputs& in) { in.splitMark = 4; }));
    // The marked pause turns returning sound into a split. With 80 alone in the ring the sum would
    // stay under 132, and the buffer would be dropped as part of the pause instead.
    EXPECT_TRUE(d.split());
    EXPECT_FALSE(d.drop);
}

TEST(SplitAnalyserTest, AutoTrackSplitsAtAPauseAfterTheMinimumLength) {
    const SplitSettings autoTrack = With([](SplitSettings& s) { s.autoTrack = true; });
    const Expected split{
        .stop = true, .restartOnStop = true, .timer = TimerAction::Disable, .showIdleLook = true};
    // Builds inputs just past the minimum length with the given sizes. Sizes are compared as whole
    // tens of kB: 1722 and 1728 both give 172 and end the recording, while 1719 and 1720 give 171
    // and 172 and split, though only 1 kB apart.
    const auto sizes = [](std::optional<std::int64_t> current,
                          std::optional<std::int64_t> previous) {
        return InputsAt(10'001, [=](SplitInputs& in) {
            in.trackSizeKb = current;
            in.previousTrackSizeKb = previous;
        });
    };
    // At the end of the source the track stops just as for a split, with the timer off and the
    // idle look on, but no new track is asked for.
    Expected ended = split;
    ended.restartOnStop = false;
    RunCases({
        {"silence within the minimum length", 0, autoTrack, At(10'000), {}},
        {"sound after the minimum length", 140, autoTrack, At(10'001), {}},
        {"pause after the minimum length", 0, autoTrack, At(10'001), split},
        {"pending split passes through",
         140,
         autoTrack,
         InputsAt(10'001, [](SplitInputs& in) { in.restartOnStop = true; }),
         {.restartOnStop = true}},
        // Two tracks in the same ten kB: the source has run out.
        {"sizes 1722 and 1728", 0, autoTrack, sizes(1722, 1728), ended},
        {"sizes 1719 and 1720", 0, autoTrack, sizes(1719, 1720), split},
        {"current size not known", 0, autoTrack, sizes(std::nullopt, 1728), split},
        // The first track of the list has none before it.
        {"previous size not known", 0, autoTrack, sizes(1728, std::nullopt), split},
        {"quotients truncate toward zero", 0, autoTrack, sizes(-9, 9), ended},
    });
}

TEST(SplitAnalyserTest, AutoTrackFeedsTheRingOnlyAfterTheMinimumLength) {
    const SplitSettings autoTrack = With([](SplitSettings& s) { s.autoTrack = true; });
    SplitAnalyser analyser;
    Process(analyser, 500, autoTrack, At(9'000));
    EXPECT_EQ(analyser.history().HistoryIndex(), 0);
    // Had the loud buffer been fed, 500 + 8 x 10 would count as sound.
    for (int i = 0; i < 7; ++i) {
        // The sum is far below 132 from the first of these buffers. What holds the stop back is
        // that only 7 of the 8 slots hold levels of this track.
        EXPECT_FALSE(Process(analyser, 10, autoTrack, At(10'001 + i)).stop);
    }
    EXPECT_TRUE(Process(analyser, 10, autoTrack, At(10'008)).stop);
    // Eight stored levels, not nine: the buffer at 9 s never entered the ring.
    EXPECT_EQ(analyser.history().HistoryIndex(), 8);
}

// After a pause of digital silence the ring restarts at slot 1 with the
// pause's zeros in the other slots. A pause is recognised only once the whole
// time gate holds levels of the new track: quiet music (a level of 100 a
// buffer, 800 over the gate) goes on, however it starts, while a track that
// really is silent is cut when its gate is full.
TEST(SplitAnalyserTest, AutoTrackJudgesAPauseOnlyFromTheRunningTracksLevels) {
    const SplitSettings autoTrack = With([](SplitSettings& s) { s.autoTrack = true; });
    // A split restart resets the ring's index; a manual split does not.
    for (bool resetIndex : {true, false}) {
        for (double level : {100.0, 0.0}) {
            SCOPED_TRACE(std::string(resetIndex ? "split restart" : "manual split") + ", level " +
                         std::to_string(level));
            SplitAnalyser analyser;
            // Fills the whole gate with the old track's silence. The decisions are ignored, as
            // only the zeros left in the ring matter.
            for (int i = 0; i < 8; ++i) {
                Process(analyser, 0, autoTrack, At(10'001 + i));
            }
            if (resetIndex) {
                analyser.history().ResetIndex();
            }
            // Needed in both variants: it marks the levels already in the ring as belonging to the
            // previous track. Without it the first quiet buffer would be judged as 100 plus seven
            // old zeros, below 132, and the new track would be cut at once.
            analyser.StartTrack();
            // Nothing of the new track may end it before its gate is full,
            // also not the end-of-source rule with equal sizes.
            SplitInputs inputs = At(10'046);
            inputs.trackSizeKb = 1728;
            inputs.previousTrackSizeKb = 1728;
            for (int i = 0; i < 7; ++i) {
                EXPECT_FALSE(Process(analyser, level, autoTrack, inputs).stop) << "buffer " << i;
            }
            const BufferDecision eighth = Process(analyser, level, autoTrack, inputs);
            // Now the gate holds only the new track's levels: 8 x 100 = 800 is sound and goes on,
            // 8 x 0 is a pause and stops.
            EXPECT_EQ(eighth.stop, level == 0);
            EXPECT_FALSE(eighth.restartOnStop); // equal sizes: the source ran out
        }
    }
}

TEST(SplitAnalyserTest, AutoStartMarksAPauseOnlyFromTheRunningTracksLevels) {
    const SplitSettings autoStart = With([](SplitSettings& s) {
        s.autoStart = true;
        // With a minimum of 1 s and a gate of 40 buffers, about 1.8 s, the minimum length passes
        // before the gate is full. That opens the stretch in which old silence could be mistaken
        // for a pause.
        s.minSec = 1;
        s.timeGate = 40;
    });
    SplitAnalyser analyser;
    for (int i = 0; i < 40; ++i) {
        Process(analyser, 0, autoStart, At(i * 46)); // the previous track's silence
    }
    analyser.history().ResetIndex();
    analyser.StartTrack();
    // Quiet sound, 40 x 5 = 200 over the gate: before the gate holds 40 of
    // its levels the old silence would make it a pause past 1 s.
    for (int i = 0; i < 60; ++i) {
        const BufferDecision d = Process(analyser, 5, autoStart, At(i * 46));
        EXPECT_FALSE(d.drop) << "buffer " << i;
        EXPECT_EQ(d.splitMark, 3) << "buffer " << i;
    }
    // A real pause is marked once the track's own levels fall below the
    // gate: 26 x 5 = 130 after 14 silent buffers.
    int firstDropped = -1;
    for (int i = 0; i < 40 && firstDropped < 0; ++i) {
        const BufferDecision d = Process(analyser, 0, autoStart, At(3'000 + i * 46));
        if (d.drop) {
            firstDropped = i;
            EXPECT_EQ(d.splitMark, 4);
        }
    }
    // Index 13 is the 14th silent buffer. One earlier, 27 levels of music still add up to 135 and
    // keep the track going.
    EXPECT_EQ(firstDropped, 13);
}

TEST(SplitAnalyserTest, AllowMuteSilencesQuietBuffersAfterMinSecMinutes) {
    struct MuteCase {
        const char* name;
        double left;
        double right;
        std::int64_t ms;
        bool allowMute;
        bool enabled;
        bool muted;
        MuteLabel label;
    };
    // Muting reads minSec as minutes, so 6 s is far too early and exactly 5 min is not yet past.
    // Each channel's level in this one buffer is held against the noise gate, and one channel
    // below it is enough: 131 mutes, 132 does not. Disabling the box hides the label but does not
    // stop the muting.
    const MuteCase cases[] = {
        {"after 5 s, not yet", 10, 10, 6'000, true, true, false, MuteLabel::Hide},
        {"at exactly 5 min", 10, 10, 5 * kMinute, true, true, false, MuteLabel::Hide},
        {"one quiet channel", 300, 10, 5 * kMinute + 1, true, true, true, MuteLabel::Show},
        {"quiet left", 131, 300, 5 * kMinute + 1, true, true, true, MuteLabel::Show},
        {"both at the gate", 132, 132, 5 * kMinute + 1, true, true, false, MuteLabel::Hide},
        {"box disabled", 10, 10, 5 * kMinute + 1, true, false, true, MuteLabel::Hide},
        {"not allowed", 10, 10, 5 * kMinute + 1, false, true, false, MuteLabel::Hide},
    };
    for (const MuteCase& c : cases) {
        SCOPED_TRACE(c.name);
        SplitSettings settings = Gates();
        settings.minSec = 5;
        settings.allowMute = c.allowMute;
        settings.allowMuteEnabled = c.enabled;
        SplitAnalyser analyser;
        auto buffer = SteadyBuffer(kStereo16, kFrames, c.left, c.right);
        // Copied before the call, since the analyser overwrites the buffer in place.
        const auto original = buffer;
        const BufferDecision d = analyser.ProcessBuffer(
            buffer.data(), static_cast<int>(buffer.size()), kStereo16, settings, At(c.ms));
        EXPECT_EQ(d.muted, c.muted);
        EXPECT_EQ(d.muteLabel, c.label);
        EXPECT_FALSE(d.drop);
        EXPECT_FALSE(d.stop);
        if (c.muted) {
            // Muting clears both channels, also the one that was loud; in 16-bit samples silence
            // is all zero bytes.
            EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), 0));
        } else {
            EXPECT_EQ(buffer, original);
        }
    }
}

TEST(SplitAnalyserTest, AllowMaxSplitsInEveryModePastTheMaximumLength) {
    struct ModeCase {
        const char* name;
        bool autoStart;
        bool autoTrack;
        double level;
    };
    const ModeCase modes[] = {
        {"no auto mode", false, false, 300},
        {"auto track, sound", false, true, 300},
        {"auto track, source ran out", false, true, 0},
        {"auto start, sound", true, false, 300},
        {"auto start, pause", true, false, 0},
    };
    for (const ModeCase& m : modes) {
        for (bool allowMax : {true, false}) {
            // The limit itself, 1 ms past it and far beyond it: exactly 74 minutes must not split
            // yet, and with allowMaxRec off even 600 minutes must not.
            for (std::int64_t ms : {74 * kMinute, 74 * kMinute + 1, 600 * kMinute}) {
                SCOPED_TRACE(std::string(m.name) + (allowMax ? " allowed " : " not allowed ") +
                             std::to_string(ms));
                SplitSettings settings = Gates();
                settings.autoStart = m.autoStart;
                settings.autoTrack = m.autoTrack;
                settings.allowMaxRec = allowMax;
                SplitInputs inputs = At(ms);
                // Equal sizes, so that a pause in auto track means the end of the source and would
                // by itself stop without a restart.
                inputs.trackSizeKb = 1000;
                inputs.previousTrackSizeKb = 1000;
                SplitAnalyser analyser;
                PrimeGate(analyser, settings);
                const BufferDecision d = Process(analyser, m.level, settings, inputs);
                const bool pastMax = allowMax && ms > 74 * kMinute;
                const bool autoTrackPause = m.autoTrack && m.level == 0;
                EXPECT_EQ(d.stop, pastMax || autoTrackPause);
                // The maximum length wins over the end of the source: past it the silent auto
                // track case restarts too, although its equal sizes would otherwise end the
                // recording.
                EXPECT_EQ(d.restartOnStop, pastMax);
            }
        }
    }
}

TEST(SplitAnalyserTest, AppliesTheGainLastAndToDroppedBuffersToo) {
    struct GainCase {
        const char* name;
        SplitSettings settings;
        std::int64_t ms;
        // Counted in halves, so 2 leaves the sample as it is and 4 doubles it: 4 x 40 / 2 = 80.
        int factor; // expected sample = factor x original / 2
    };
    const auto volume = [](int percent, auto change) {
        SplitSettings s = Gates();
        s.volume = percent;
        change(s);
        return s;
    };
    const auto none = [](SplitSettings&) {};
    const GainCase cases[] = {
        {"200 %", volume(200, none), 0, 4},
        {"100 % leaves the data", volume(100, none), 0, 2},
        {"25 %", volume(25, none), 0, 0}, // 40 x 0.25 = 10 is checked below
        {"dropped leading silence", volume(200, [](SplitSettings& s) { s.autoStart = true; }), 0,
         4},
        {"muted",
         volume(200,
                [](SplitSettings& s) {
                    s.allowMute = true;
                    s.minSec = 1;
                }),
         kMinute + 1, 0},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.name);
        SplitAnalyser analyser;
        auto buffer = SteadyBuffer(kStereo16, kFrames, 2.5, 2.5); // samples of +-40
        SplitInputs inputs = At(c.ms);
        // Makes the quiet buffer count as leading silence in the auto start case, which drops it.
        // The gain must reach its samples all the same.
        inputs.waitingForSound = true;
        analyser.ProcessBuffer(buffer.data(), static_cast<int>(buffer.size()), kStereo16,
                               c.settings, inputs);
        // The levels are those of the buffer as recorded.
        EXPECT_DOUBLE_EQ(analyser.LevelLeft(), 2.5);
        // 25 % has no whole factor in halves, so its result of 10 is given directly and the 0 in
        // its row is not used.
        const int expected = c.settings.volume == 25 ? 10 : 40 * c.factor / 2;
        EXPECT_EQ(SampleAt(buffer, kStereo16, 0, Channel::Left), expected);
        // Odd frames hold the negative half of the wave, so this checks the other sign and the
        // other channel in one go.
        EXPECT_EQ(SampleAt(buffer, kStereo16, 1, Channel::Right), -expected);
    }
}

} // namespace
} // namespace kavoth::engine
