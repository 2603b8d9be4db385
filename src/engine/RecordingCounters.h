#pragma once
// The time and size counters shown in the current track's row and under the
// transport buttons while a track records, and the recording lamp's blink.
// Pure function: callable from any thread.

#include <cstdint>
#include <string>

namespace kavoth::engine {

struct RecordingCounters {
    std::string timeText; // "h:mm:ss:hh", hours modulo 24
    std::string sizeText; // estimated kB from the time and the byte rate
    bool ledOn;           // lamp lit in the first quarter of every second
};

// timeMs is the recorded time of the track; a negative time counts as 0.
// The size is estimated from the time, not read from the file, so it is
// the same for every track of the same length and format.
RecordingCounters FormatRecordingCounters(std::int64_t timeMs, std::int32_t bytesPerSecond);

// The track counter after `counter`: one more, or 1 again once the counter
// has reached the top of its range, so that neither it nor the split mark
// one above it (the Auto Start rule) ever overflows.
std::int32_t NextTrackCounter(std::int32_t counter);

// The size in kB that the counters show for `timeMs`, as a number.
std::int64_t RecordingSizeKb(std::int64_t timeMs, std::int32_t bytesPerSecond);

} // namespace kavoth::engine
