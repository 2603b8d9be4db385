/*
 * Checks the texts and lamp derived from a recording's elapsed time and byte rate, and the counter
 * given to the next track. Both functions are called with plain values and keep no state between
 * calls, so each table row stands alone. The rows concentrate on the edges: truncation against
 * rounding, the daily wrap, negative time and the top of the counter's range.
 */
#include "engine/RecordingCounters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

using kavoth::engine::FormatRecordingCounters;
using kavoth::engine::NextTrackCounter;

namespace {

// The time reads hours, minutes, seconds and hundredths; the size is in units of 1024 bytes. The
// lamp follows the milliseconds within the current second, so 60'000 ms lights it and 1'999 ms
// does not.
struct CounterCase {
    std::int64_t timeMs;
    std::int32_t bytesPerSecond;
    std::string time;
    std::string size;
    bool led;
};

class RecordingCountersTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(RecordingCountersTest, FormatsTimeSizeAndLamp) {
    const CounterCase& c = GetParam();
    const auto counters = FormatRecordingCounters(c.timeMs, c.bytesPerSecond);
    EXPECT_EQ(counters.timeText, c.time);
    EXPECT_EQ(counters.sizeText, c.size);
    EXPECT_EQ(counters.ledOn, c.led);
}

// Being 64-bit, it keeps products such as 1'000 * 24 * hour, about 86.4 billion, from overflowing
// int.
constexpr std::int64_t hour = 3'600'000;

INSTANTIATE_TEST_SUITE_P(
    Table, RecordingCountersTest,
    ::testing::Values(
        // 176400 x 60 / 1024 = 10335.9: truncated, not rounded
        CounterCase{60'000, 176400, "0:01:00:00", "10335", true},
        CounterCase{0, 176400, "0:00:00:00", "0", true},
        // hundredths are truncated; the lamp is lit only below 250 ms
        CounterCase{hour + 2 * 60'000 + 3'456, 176400, "1:02:03:45", "641423", false},
        CounterCase{249, 176400, "0:00:00:24", "42", true},
        CounterCase{250, 176400, "0:00:00:25", "43", false},
        CounterCase{1'999, 176400, "0:00:01:99", "344", false},
        // more than a day: both counters start again from zero
        CounterCase{25 * hour, 176400, "1:00:00:00", "620156", true},
        CounterCase{24 * hour, 176400, "0:00:00:00", "0", true},
        CounterCase{24 * hour - 1, 176400, "23:59:59:99", "14883749", false},
        // 64-bit time far beyond 32 bits
        CounterCase{1'000 * 24 * hour + 90'000, 88200, "0:01:30:00", "7751", true},
        // the bytes are rounded before the division: 8191.575 -> 8192 -> 8
        CounterCase{743, 11025, "0:00:00:74", "8", false},
        // an exact half rounds up here: 195583.5 -> 195584 -> 191
        CounterCase{8'870, 22050, "0:00:08:87", "191", false},
        CounterCase{60'000, 22050, "0:01:00:00", "1291", true},
        CounterCase{-5, 176400, "0:00:00:00", "0", true}));

} // namespace

TEST(NextTrackCounterTest, CountsOnAndStartsAgainAtOneBeforeTheTopOfTheRange) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The wrap comes one step early: kMax - 1 gives 1, so kMax is not handed out, and a stored
    // kMax also gives 1 instead of overflowing.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 1}, {41, 42}, {kMax - 2, kMax - 1}, {kMax - 1, 1}, {kMax, 1}};
    for (const auto& [counter, next] : cases) {
        EXPECT_EQ(NextTrackCounter(counter), next) << counter;
    }
}
