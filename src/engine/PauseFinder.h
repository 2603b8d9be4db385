#pragma once
// Finds the pauses of a recorded track with the rules Auto Track splits by:
// the samples are measured in recorder-sized buffers, their levels go
// through the time-gate ring, and a pause is a run of buffers at which the
// ring's sums lie below the noise gate, that lasts until the track is older
// than the minimum length or starts after that. Where Auto Track cuts at the first such
// buffer, the finder keeps the whole pause: where it starts and ends, and
// its quietest moment, the place to cut.
//
// Silence at the very start or running to the very end is lead-in or
// run-out, not a pause between two songs, and is not listed.
//
// Feed it the track's samples in blocks of any size, in order, then call
// Finish. Feeding allocates nothing; only a recognised pause adds to the
// list. Plain C++; one thread at a time.

#include "engine/LevelHistory.h"
#include "engine/SampleLayout.h"
#include "engine/SplitSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavoth::engine {

struct Pause {
    std::int64_t startFrame = 0; // first frame of the quiet stretch
    std::int64_t endFrame = 0;   // one past its last frame
    // The cut point: the middle of the pause's quietest stretch, from the
    // start of its first quietest buffer to the end of its last one. In
    // digital silence every buffer is equally quiet and this is the middle
    // of the pause; in hiss it is the quietest buffer, away from the fade-out
    // of the song before and the first notes of the next.
    std::int64_t cutFrame = 0;

    std::int64_t frames() const { return endFrame - startFrame; }

    friend constexpr bool operator==(const Pause&, const Pause&) = default;
};

class PauseFinder {
public:
    static constexpr int kDefaultBufferBytes = 8096;
    // Quiet windows kept for tracks without a pause.
    static constexpr int kQuietWindows = 32;

    // The noise gate, the time gate and the minimum length come from
    // `settings`; the other switches play no part. `bufferBytes` is the size
    // of one analysed buffer, rounded down to whole frames (at least one).
    PauseFinder(const SplitSettings& settings, const SampleLayout& layout, int sampleRate,
                int bufferBytes = kDefaultBufferBytes);

    // The next samples of the track, as the recorder stores them (in the
    // layout given, interleaved). Blocks need not hold whole buffers or
    // whole frames.
    void Feed(const std::uint8_t* data, std::size_t bytes);
    // The track has ended: a last short buffer is measured, and a pause
    // still running is the run-out and is dropped.
    void Finish();

    // The pauses recognised, in file order.
    const std::vector<Pause>& Pauses() const { return pauses_; }
    // The pauses at which to cut the track into `tracks` tracks: the
    // tracks - 1 longest, in file order (an earlier pause wins a tie). Fewer
    // when fewer were found; none for fewer than two tracks.
    std::vector<Pause> BestCuts(int tracks) const;
    // Suggested places for a cut, in file order, at most `count`: the cut
    // points of the longest pauses; in a track without a pause the middles
    // of its quietest time-gate windows, no two of them overlapping or
    // closer than the minimum track length.
    std::vector<std::int64_t> SuggestedMarks(int count) const;

    // Whole frames fed so far.
    std::int64_t Frames() const { return frames_; }

private:
    struct QuietWindow {
        double level = 0.0; // sum of both channels' levels over the window
        std::int64_t buffer = -1;
        std::int64_t centreFrame = 0;
    };

    void Analyse(const std::uint8_t* data, int bytes);
    void NoteQuietWindow(double level, std::int64_t buffer, std::int64_t centreFrame);
    void NoteQuietBuffer(std::int64_t buffer, double level);
    void EndPause(std::int64_t endFrame);

    SampleLayout layout_;
    int noiseGate_;
    int timeGate_; // as the ring takes it
    int window_;   // buffers the ring sums: the time gate within the ring's reach
    std::int64_t minMs_;
    int sampleRate_;
    int bufferBytes_;
    std::int64_t bufferFrames_;
    std::int64_t separation_; // buffers between two quiet windows kept

    LevelHistory history_;
    std::vector<double> recent_; // both channels' level of the last window_ buffers
    double windowSum_ = 0.0;
    std::vector<std::uint8_t> partial_; // a buffer's bytes not complete yet
    std::size_t partialBytes_ = 0;

    std::int64_t buffers_ = 0; // buffers analysed
    std::int64_t frames_ = 0;

    bool soundHeard_ = false; // the track's sound has begun
    bool inPause_ = false;    // in a quiet stretch
    bool recognised_ = false; // it lasts past the minimum length
    bool leadIn_ = false;     // it started before any sound
    std::int64_t lastEndFrame_ = 0;
    Pause pause_;
    double quietest_ = 0.0;
    std::int64_t firstQuietest_ = 0; // buffer numbers
    std::int64_t lastQuietest_ = 0;

    std::vector<Pause> pauses_;
    std::array<QuietWindow, kQuietWindows> windows_{};
    int windowCount_ = 0;
};

} // namespace kavoth::engine
