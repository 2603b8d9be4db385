#include "engine/RecordingCounters.h"

#include <cstdio>
#include <limits>

namespace kavoth::engine {

namespace {
constexpr std::int64_t msPerSecond = 1000;
constexpr std::int64_t msPerMinute = 60 * msPerSecond;
constexpr std::int64_t msPerHour = 60 * msPerMinute;
constexpr std::int64_t msPerDay = 24 * msPerHour;
constexpr std::int64_t bytesPerKB = 1024;

// Nearest integer of num / 1000. Whether ties go up or to even makes no
// difference after the division by 1024: the only tie that straddles a
// multiple of 1024 lies between 1024k - 1 and 1024k, and both rules pick
// 1024k.
std::int64_t roundThousandths(std::int64_t num) {
    if (num < 0) {
        return -((-num + 500) / 1000);
    }
    return (num + 500) / 1000;
}
} // namespace

RecordingCounters FormatRecordingCounters(std::int64_t timeMs, std::int32_t bytesPerSecond) {
    // A track of more than a day starts again from zero on both counters.
    const std::int64_t t = timeMs < 0 ? 0 : timeMs % msPerDay;
    const std::int64_t hours = t / msPerHour;
    const std::int64_t minutes = (t % msPerHour) / msPerMinute;
    const std::int64_t seconds = (t % msPerMinute) / msPerSecond;
    const std::int64_t ms = t % msPerSecond;

    char time[32];
    std::snprintf(time, sizeof time, "%1.1lld:%2.2lld:%2.2lld:%2.2lld",
                  static_cast<long long>(hours), static_cast<long long>(minutes),
                  static_cast<long long>(seconds), static_cast<long long>(ms / 10));

    return RecordingCounters{time, std::to_string(RecordingSizeKb(timeMs, bytesPerSecond)),
                             ms < 250};
}

std::int32_t NextTrackCounter(std::int32_t counter) {
    return counter < std::numeric_limits<std::int32_t>::max() - 1 ? counter + 1 : 1;
}

std::int64_t RecordingSizeKb(std::int64_t timeMs, std::int32_t bytesPerSecond) {
    const std::int64_t t = timeMs < 0 ? 0 : timeMs % msPerDay;
    // t < 8.64e7 and |bytesPerSecond| < 2^31, so the product fits in 64 bits.
    return roundThousandths(static_cast<std::int64_t>(bytesPerSecond) * t) / bytesPerKB;
}

} // namespace kavoth::engine
