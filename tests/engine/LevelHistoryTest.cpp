/*
 * Drives a ring of left/right levels and checks where each level lands and what is later read
 * back. Step moves the index on, starts again at slot 1 once the time gate or the ring's own limit
 * is reached, and stores the pair there. The index and the count of levels in the running track
 * are separate state: ResetIndex rewinds the first, StartTrack the second. SoundPresent and
 * GateFilledByTrack then judge the slots and that count against a gate.
 */
#include "engine/LevelHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavoth::engine {
namespace {

TEST(LevelHistoryTest, StepsThroughTheTimeGateAndRestartsAtOne) {
    LevelHistory history;
    std::vector<int> indices;
    for (int i = 0; i < 7; ++i) {
        history.Step(i, -i, 3);
        indices.push_back(history.HistoryIndex());
    }
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
    // Seven steps through a gate of 3 overwrite slot 1 at i = 0, 3 and 6, and slot 3 at i = 2 and
    // 5, so the latest pair survives in each.
    EXPECT_EQ(history.Slot(1), (LevelPair{6, -6}));
    EXPECT_EQ(history.Slot(3), (LevelPair{5, -5}));

    // A smaller time gate takes effect at the next step.
    history.Step(0, 0, 3);
    history.Step(0, 0, 3);
    // The index stands at 3 here, already past the new gate of 1, so the wrap has to catch an
    // index beyond the gate and not just one equal to it.
    history.Step(9, 9, 1);
    EXPECT_EQ(history.HistoryIndex(), 1);
    EXPECT_EQ(history.Slot(1), (LevelPair{9, 9}));
}

TEST(LevelHistoryTest, WrapsAt4168WhateverTheTimeGate) {
    LevelHistory history;
    for (int i = 0; i < 4167; ++i) {
        history.Step(1, 1, 20000);
    }
    EXPECT_EQ(history.HistoryIndex(), 4167);
    history.Step(2, 2, 20000);
    EXPECT_EQ(history.HistoryIndex(), 1);
    EXPECT_EQ(history.Slot(1), (LevelPair{2, 2}));
    // The index goes from 4167 straight to 1, so slot 4168 can be read but keeps its default pair.
    EXPECT_EQ(history.Slot(4168), (LevelPair{}));
}

TEST(LevelHistoryTest, ResetIndexKeepsTheLevels) {
    LevelHistory history;
    for (int i = 1; i <= 8; ++i) {
        history.Step(i, i, 8);
    }
    history.ResetIndex();
    EXPECT_EQ(history.HistoryIndex(), 0);
    history.Step(100, 100, 8);
    EXPECT_EQ(history.HistoryIndex(), 1);
    EXPECT_EQ(history.Slot(1), (LevelPair{100, 100}));
    // Slot 8 was not overwritten by the reset, so a sum over the gate can still include levels
    // from before it.
    EXPECT_EQ(history.Slot(8), (LevelPair{8, 8}));
}

TEST(LevelHistoryTest, GateIsFilledOnlyByTheRunningTracksLevels) {
    LevelHistory history;
    EXPECT_FALSE(history.GateFilledByTrack(8));
    for (int i = 1; i <= 7; ++i) {
        history.Step(0, 0, 8);
    }
    // Seven levels fill a gate of 7 but not one of 8; the eighth step tips it.
    EXPECT_FALSE(history.GateFilledByTrack(8));
    EXPECT_TRUE(history.GateFilledByTrack(7));
    history.Step(0, 0, 8);
    EXPECT_TRUE(history.GateFilledByTrack(8));
    // A new track starts counting again, whatever the ring's index does.
    history.StartTrack();
    EXPECT_FALSE(history.GateFilledByTrack(2));
    history.Step(0, 0, 8);
    history.Step(0, 0, 8);
    EXPECT_TRUE(history.GateFilledByTrack(2));
    // A gate wider than the ring's slots is full once every slot is the
    // track's.
    history.StartTrack();
    for (int i = 1; i < LevelHistory::kWrapLimit; ++i) {
        history.Step(0, 0, 32767);
    }
    EXPECT_TRUE(history.GateFilledByTrack(32767));
}

struct PresenceCase {
    const char* name;
    std::vector<LevelPair> steps; // written from slot 1 with a time gate of 9
    int noiseGate;
    int timeGate;
    bool present;
};

TEST(LevelHistoryTest, SoundPresentComparesTheGateWithSumsOverTheTimeGate) {
    const auto steady = [](double left, double right, int count) {
        return std::vector<LevelPair>(static_cast<std::size_t>(count), LevelPair{left, right});
    };
    std::vector<LevelPair> loudNinth = steady(0, 0, 8);
    loudNinth.push_back({500, 500});
    // Each channel is summed on its own: 16 on both sides gives 128 per channel, below 132,
    // although the two together would pass. Reaching the gate exactly counts as sound, as 8 x 16.5
    // = 132 shows.
    const PresenceCase cases[] = {
        {"steady 16 sums to 128", steady(16, 16, 8), 132, 8, false},
        {"left sums to exactly the gate", steady(16.5, 0, 8), 132, 8, true},
        {"right sums to exactly the gate", steady(0, 16.5, 8), 132, 8, true},
        {"one channel is enough", steady(0, 17, 8), 132, 8, true},
        {"unwritten slots count as 0", steady(100, 100, 1), 132, 8, false},
        {"one loud buffer carries the sum", steady(140, 0, 1), 132, 8, true},
        {"slots past the time gate do not count", loudNinth, 132, 8, false},
        {"the time gate bounds the sum", loudNinth, 132, 9, true},
        {"no slots, gate 0", {}, 0, 0, true},
        {"time gate past the slots", steady(1, 1, 5), 5, 40000, true},
    };
    for (const PresenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        LevelHistory history;
        for (const LevelPair& level : c.steps) {
            // No case has more than nine steps, so with a gate of 9 nothing wraps and step n stays
            // in slot n.
            history.Step(level.left, level.right, 9);
        }
        EXPECT_EQ(history.SoundPresent(c.noiseGate, c.timeGate), c.present);
    }
}

} // namespace
} // namespace kavoth::engine
