// The recording session's rules between tracks: the counter, the state a
// track start resets, the recorded time, the split that the rules ask for and
// that a command may overtake, failures of ended and running tracks, the
// sizes the end of the source is found by, and the time gate that judges a
// new track by its own levels.
#include "engine/RecordingSession.h"
#include "SignalGenerator.h"
#include "engine/RecordingCounters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace kavoth::engine {
namespace {

constexpr int kFrames = 2024; // a default buffer of 8096 bytes, 16-bit stereo
constexpr int kRate = 44100;
constexpr std::int32_t kBytesPerSecond = kRate * 4;
constexpr std::int32_t kMaxCounter = std::numeric_limits<std::int32_t>::max();
constexpr double kMusic = 320;

class RecordingSessionTest : public ::testing::Test {
protected:
    RecordingSessionTest() {
        settings.noiseGate = 132;
        settings.timeGate = 8;
        settings.minSec = 1;
    }

    // Record and the start of the track it names, in the list right after
    // `previous` (nullopt: in the first row).
    std::int32_t RecordAfter(std::optional<TrackId> previous) {
        const std::int32_t counter = session.Record();
        StartAfter(previous);
        return counter;
    }
    // Record and a track after the last one started.
    std::int32_t RecordNext() { return RecordAfter(track); }
    void StartAfter(std::optional<TrackId> previous) {
        track = session.TrackStarted(kBytesPerSecond, previous);
        captured = 0;
    }
    void Restart() {
        session = RecordingSession();
        track.reset();
    }

    // The session counts the recorded time as the recorder does: every
    // captured frame of the track, up to the end of the buffer.
    BufferAction Feed(double level) {
        buffer = test::SteadyBuffer(kStereo16, kFrames, level, level);
        captured += kFrames;
        lastMs = captured * 1000 / kRate;
        const BufferAction action = session.ProcessBuffer(
            buffer.data(), static_cast<int>(buffer.size()), kStereo16, settings);
        EXPECT_EQ(session.RecordedMs(), lastMs);
        return action;
    }

    // Feeds `level` until the track stops; the number of buffers it took,
    // or -1 when it did not stop within `limit`.
    int FeedUntilStop(double level, int limit, BufferAction* last = nullptr) {
        for (int i = 1; i <= limit; ++i) {
            const BufferAction action = Feed(level);
            if (action.track != TrackStep::Continue) {
                if (last) {
                    *last = action;
                }
                return i;
            }
        }
        return -1;
    }

    RecordingSession session;
    std::optional<TrackId> track; // the last track started
    SplitSettings settings;
    std::vector<std::uint8_t> buffer;
    std::int64_t captured = 0;
    std::int64_t lastMs = 0;
};

TEST_F(RecordingSessionTest, RecordCountsOnWithoutOverflowAndATrackStartResetsItsState) {
    const std::pair<std::int32_t, std::int32_t> counters[] = {
        {0, 1}, {41, 42}, {-5, -4}, {kMaxCounter - 1, 1}, {kMaxCounter, 1}};
    for (const auto& [stored, first] : counters) {
        SCOPED_TRACE(stored);
        RecordingSession fresh;
        fresh.SetTrackCounter(stored);
        EXPECT_EQ(fresh.Record(), first);
        EXPECT_EQ(fresh.TrackStarted(kBytesPerSecond, std::nullopt), 1);
        EXPECT_EQ(fresh.TrackCounter(), first);
        EXPECT_EQ(fresh.SplitMark(), first);
        EXPECT_TRUE(fresh.WaitingForSound());
        EXPECT_TRUE(fresh.TrackRunning());
        EXPECT_FALSE(fresh.SplitPending());
    }
}

// The highest counter a track gets is one below the top of the range, so
// that the Auto Start mark of a pause, one above it, still fits; the next
// track starts again at 1.
TEST_F(RecordingSessionTest, AnAutoStartPauseAtTheTopOfTheCounterDoesNotOverflow) {
    settings.autoStart = true;
    session.SetTrackCounter(kMaxCounter - 2);
    ASSERT_EQ(RecordNext(), kMaxCounter - 1);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(Feed(kMusic).write); // 1.4 s of sound
    }
    for (int i = 0; i < 7; ++i) {
        Feed(0); // the time gate still hears the sound
    }
    EXPECT_FALSE(Feed(0).write);
    EXPECT_EQ(session.SplitMark(), kMaxCounter);
    EXPECT_EQ(Feed(kMusic).track, TrackStep::Split);
    ASSERT_TRUE(session.RecorderStopped());
    EXPECT_EQ(RecordNext(), 1);
    EXPECT_EQ(session.SplitMark(), 1);
}

// Record or Stop handled after the rules asked for a split and before the
// recorder's stop completed (F12, a remote message or a click queued behind
// the buffer): the split is cancelled, so its stop starts no second track.
TEST_F(RecordingSessionTest, ACommandDuringAPendingSplitCancelsTheSplit) {
    settings.autoTrack = true;
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record ? "Record" : "Stop");
        Restart();
        RecordNext();
        ASSERT_EQ(FeedUntilStop(0, 100), 29); // past 1 s, once the gate is full
        ASSERT_TRUE(session.SplitPending());
        if (record) {
            EXPECT_EQ(session.Record(), 2);
        } else {
            session.Stop();
        }
        EXPECT_FALSE(session.SplitPending());
        // The ending track's stop: through the new file name, or Stop's.
        EXPECT_FALSE(session.RecorderStopped());
        EXPECT_FALSE(session.TrackRunning());
        EXPECT_TRUE(session.EndSizeKb(*track).has_value());
        if (record) {
            StartAfter(track);
            EXPECT_TRUE(session.TrackRunning());
        }
        EXPECT_EQ(session.TrackCounter(), record ? 2 : 1);
    }
}

// The writer lags behind a split, so a track that has already ended can
// still fail while the next one records: that failure is the ended track's
// alone. A failure reported once the recorder has stopped is the running
// track's, and the recording has ended with it.
TEST_F(RecordingSessionTest, AFailureActsOnlyOnTheTrackThatFailed) {
    settings.autoTrack = true;
    RecordNext();
    Feed(kMusic);
    session.Record(); // a manual split
    EXPECT_FALSE(session.RecorderStopped());
    StartAfter(track);
    ASSERT_EQ(FeedUntilStop(0, 100), 29);
    ASSERT_TRUE(session.SplitPending());

    EXPECT_EQ(session.TrackFailed(), FailedTrack::Ended);
    EXPECT_TRUE(session.TrackRunning());
    EXPECT_TRUE(session.SplitPending()); // the running track still splits
    ASSERT_TRUE(session.RecorderStopped());
    EXPECT_EQ(RecordNext(), 3);
    Feed(kMusic);

    // The running track's own failure: the recorder stops it, then says why.
    EXPECT_FALSE(session.RecorderStopped());
    EXPECT_EQ(session.TrackFailed(), FailedTrack::Running);
    EXPECT_FALSE(session.TrackRunning());
    EXPECT_FALSE(session.SplitPending());
}

// After a pause of digital silence the ring restarts at slot 1 with the
// pause's zeros in its other slots. Quiet music (100 a buffer, under the
// noise gate of 132 alone, 800 over the time gate) in the next track is not
// a pause, whichever way that track started; a real pause cuts it once only
// one level of the music is left in the gate.
TEST_F(RecordingSessionTest, ATracksPausesAreJudgedOnlyFromItsOwnLevels) {
    settings.autoTrack = true;
    settings.minSec = 10;
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "after an automatic split" : "after a manual split");
        Restart();
        RecordNext();
        for (int i = 0; i < 230; ++i) {
            Feed(kMusic);
        }
        // The ring is written from slot 1 again after an automatic split
        // only; its slots keep the pause either way.
        if (automatic) {
            ASSERT_EQ(FeedUntilStop(0, 100), 8);
            ASSERT_TRUE(session.RecorderStopped());
            EXPECT_EQ(session.History().HistoryIndex(), 0);
        } else {
            for (int i = 0; i < 7; ++i) {
                ASSERT_EQ(Feed(0).track, TrackStep::Continue);
            }
            session.Record();
            ASSERT_FALSE(session.RecorderStopped());
            EXPECT_NE(session.History().HistoryIndex(), 0);
        }
        StartAfter(track);
        for (int i = 0; i < 400; ++i) {
            ASSERT_EQ(Feed(100).track, TrackStep::Continue) << "buffer " << i;
        }
        ASSERT_GT(lastMs, 10'000);
        BufferAction cut;
        EXPECT_EQ(FeedUntilStop(0, 100, &cut), 7);
        EXPECT_EQ(cut.track, TrackStep::Split);
    }
}

// Two consecutive tracks of the list that end within the same ten kB mean
// the source has run out. The sizes are the session's own, by track: a track
// is compared with the one the list holds before it (none for the first
// row), whichever track that is; an edit of the list and Clear forget them.
TEST_F(RecordingSessionTest, TheEndOfTheSourceComparesATrackWithTheOneBeforeIt) {
    settings.autoTrack = true;
    RecordNext();
    const TrackId first = *track;
    ASSERT_EQ(FeedUntilStop(0, 100), 29);
    ASSERT_TRUE(session.RecorderStopped());
    const std::int64_t silentTrackKb = RecordingSizeKb(lastMs, kBytesPerSecond);
    EXPECT_EQ(session.EndSizeKb(first), silentTrackKb);

    RecordNext();
    const TrackId second = *track;
    EXPECT_NE(second, first);
    EXPECT_EQ(session.EndSizeKb(second), std::nullopt);
    BufferAction end;
    ASSERT_EQ(FeedUntilStop(0, 100, &end), 29);
    EXPECT_EQ(end.track, TrackStep::End);
    EXPECT_TRUE(end.showIdleLook);
    EXPECT_FALSE(session.RecorderStopped());
    EXPECT_EQ(session.EndSizeKb(second), silentTrackKb);

    // Recording again into the first row: no track before it.
    session.Stop();
    RecordAfter(std::nullopt);
    ASSERT_EQ(FeedUntilStop(0, 100, &end), 29);
    EXPECT_EQ(end.track, TrackStep::Split);
    ASSERT_TRUE(session.RecorderStopped());
    // A silent track after a longer one: a split.
    RecordNext();
    for (int i = 0; i < 100; ++i) {
        Feed(kMusic);
    }
    session.Record();
    session.RecorderStopped();
    StartAfter(track);
    ASSERT_EQ(FeedUntilStop(0, 100, &end), 29);
    EXPECT_EQ(end.track, TrackStep::Split);
    ASSERT_TRUE(session.RecorderStopped());

    // The same silent track after the first one, wherever that one is now.
    session.Record();
    StartAfter(first);
    ASSERT_EQ(FeedUntilStop(0, 100, &end), 29);
    EXPECT_EQ(end.track, TrackStep::End);
    session.RecorderStopped();

    session.TrackListEdited();
    EXPECT_EQ(session.EndSizeKb(first), std::nullopt);
    session.Record();
    StartAfter(second);
    ASSERT_EQ(FeedUntilStop(0, 100, &end), 29);
    EXPECT_EQ(end.track, TrackStep::Split);
    ASSERT_TRUE(session.RecorderStopped());

    session.ClearTrackList();
    EXPECT_EQ(session.TrackCounter(), 1);
    EXPECT_EQ(session.EndSizeKb(*track), std::nullopt);
}

// What the caller is told besides the buffer's fate: a stop always halts the
// counters (also where the rules had just let them run again), and only an
// Auto Track cut shows the idle look until the next track.
TEST_F(RecordingSessionTest, AStopHaltsTheCountersAndOnlyAnAutoTrackCutLooksIdle) {
    struct Case {
        const char* name;
        void (*change)(SplitSettings&);
        double level;
        bool idleLook;
    };
    const Case cases[] = {
        {"Auto Track pause", [](SplitSettings& s) { s.autoTrack = true; }, 0, true},
        {"Allow Max", [](SplitSettings& s) { s.allowMaxRec = true; }, kMusic, false},
        {"Allow Max in Auto Start",
         [](SplitSettings& s) {
             s.allowMaxRec = true;
             s.autoStart = true;
         },
         kMusic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        settings = SplitSettings();
        settings.minSec = 1;
        settings.maxMin = 1;
        c.change(settings);
        RecordNext();
        BufferAction stop;
        ASSERT_GT(FeedUntilStop(c.level, 1400, &stop), 0);
        EXPECT_EQ(stop.track, TrackStep::Split);
        EXPECT_EQ(stop.timer, TimerAction::Disable);
        EXPECT_EQ(stop.showIdleLook, c.idleLook);
        EXPECT_TRUE(stop.write);
        EXPECT_TRUE(session.SplitPending());
    }
}

} // namespace
} // namespace kavoth::engine
