/*
 * Computes a repeatable stereo signal and finds it again in a recording. Playback data and
 * checking both derive each frame from its index through the same two helpers, so locate() needs
 * no copy of what was played.
 */
#include "TestSignal.h"

#include <cmath>
#include <numbers>

namespace kavoth::audio::test {

namespace {

// The tone repeats every 100 frames: frames 25 and 125 both give the peak 12000, so only the
// counter can tell them apart.
std::int16_t toneAt(std::size_t frame) {
    const double phase =
        2.0 * std::numbers::pi * 441.0 * static_cast<double>(frame) / TestSignal::kSampleRate;
    return static_cast<std::int16_t>(std::lround(12000.0 * std::sin(phase)));
}

// Frame 0 gives 1, frame 65534 gives 65535 (stored as -1), and frame 65535 gives 1 again.
std::int16_t counterAt(std::size_t frame) {
    // 1 to 65535 as the bit patterns of signed samples: never silent.
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(frame % TestSignal::kCounterPeriod + 1));
}

} // namespace

std::vector<std::int16_t> TestSignal::samples(std::size_t frames) {
    std::vector<std::int16_t> out;
    out.reserve(frames * kChannels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        out.push_back(toneAt(frame));
        out.push_back(counterAt(frame));
    }
    return out;
}

std::vector<std::uint8_t> TestSignal::bytes(std::size_t frames) {
    std::vector<std::uint8_t> out;
    out.reserve(frames * kChannels * 2);
    for (const std::int16_t sample : samples(frames)) {
        const auto word = static_cast<std::uint16_t>(sample);
        out.push_back(static_cast<std::uint8_t>(word & 0xff));
        out.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return out;
}

TestSignal::Match TestSignal::locate(const std::vector<std::int16_t>& recorded,
                                     std::size_t signalFrames) {
    Match match;
    const std::size_t recordedFrames = recorded.size() / kChannels;
    std::size_t first = 0;
    // Both channels must be zero to count as silence: the tone is also zero at frame 0, where the
    // counter already reads 1.
    while (first < recordedFrames && recorded[2 * first] == 0 && recorded[2 * first + 1] == 0) {
        ++first;
    }
    if (first == recordedFrames) {
        return match;
    }
    match.found = true;
    // Assumes less than one counter period of the signal went missing before
    // the first frame recorded; otherwise the tone no longer lines up and
    // every frame counts as a mismatch.
    const auto counter = static_cast<std::uint16_t>(recorded[2 * first + 1]);
    // Undoes the +1 in counterAt(); a zero counter would otherwise wrap to a huge frame number.
    // With first = 1000 and counter 201, the signal frame is 200 and the onset 800.
    match.firstSignalFrame = counter == 0 ? 0 : counter - 1u;
    match.onsetFrame =
        static_cast<std::int64_t>(first) - static_cast<std::int64_t>(match.firstSignalFrame);
    // Positions are not realigned after a gap, so one lost frame also makes the frames after it
    // mismatch.
    for (std::size_t frame = match.firstSignalFrame, at = first;
         frame < signalFrames && at < recordedFrames; ++frame, ++at) {
        ++match.framesCompared;
        if (recorded[2 * at] != toneAt(frame) || recorded[2 * at + 1] != counterAt(frame)) {
            ++match.mismatches;
        }
    }
    return match;
}

} // namespace kavoth::audio::test
