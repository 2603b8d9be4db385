/*
 * Cuts a track's byte stream into fixed-size buffers and turns their levels into two results: a
 * list of pauses and, as a fallback, a small set of the quietest windows. Each buffer takes one
 * pass through the analysis, which updates the window sum and the level ring before silence is
 * judged. Positions are computed from buffer numbers, so samples must arrive in order and a short
 * buffer may only come last. The cut queries just read what has been gathered.
 */
#include "engine/PauseFinder.h"

#include "engine/BufferOps.h"

#include <algorithm>
#include <cstring>

namespace kavoth::engine {

// Later members are computed from earlier ones, so the declaration order matters. With 4-byte
// frames, 8096 bytes make 2024 frames; a 10 s minimum at 44100 Hz then gives a separation of
// 441000 / 2024 = 217 buffers, unless the window is longer.
PauseFinder::PauseFinder(const SplitSettings& settings, const SampleLayout& layout, int sampleRate,
                         int bufferBytes)
    : layout_(layout), noiseGate_(settings.noiseGate), timeGate_(settings.timeGate),
      window_(std::clamp(settings.timeGate, 1, LevelHistory::kWrapLimit - 1)),
      minMs_(static_cast<std::int64_t>(settings.minSec) * 1000),
      sampleRate_(std::max(1, sampleRate)),
      bufferBytes_(std::max(bufferBytes / layout.bytesPerFrame(), 1) * layout.bytesPerFrame()),
      bufferFrames_(bufferBytes_ / layout.bytesPerFrame()),
      separation_(std::max<std::int64_t>(window_, minMs_ * sampleRate_ / 1000 / bufferFrames_)),
      recent_(static_cast<std::size_t>(window_)), partial_(static_cast<std::size_t>(bufferBytes_)) {
    pauses_.reserve(64);
}

void PauseFinder::Feed(const std::uint8_t* data, std::size_t bytes) {
    const auto whole = static_cast<std::size_t>(bufferBytes_);
    if (partialBytes_ > 0) {
        const std::size_t n = std::min(bytes, whole - partialBytes_);
        std::memcpy(partial_.data() + partialBytes_, data, n);
        partialBytes_ += n;
        data += n;
        bytes -= n;
        if (partialBytes_ < whole) {
            return;
        }
        Analyse(partial_.data(), bufferBytes_);
        partialBytes_ = 0;
    }
    // Whole buffers are measured in the caller's memory; only leftovers are copied.
    for (; bytes >= whole; data += whole, bytes -= whole) {
        Analyse(data, bufferBytes_);
    }
    if (bytes > 0) {
        std::memcpy(partial_.data(), data, bytes);
        partialBytes_ = bytes;
    }
}

void PauseFinder::Finish() {
    const int frameBytes = layout_.bytesPerFrame();
    // Bytes of an incomplete last frame are dropped: 10 bytes of 4-byte frames count as 8.
    const int bytes = static_cast<int>(partialBytes_) / frameBytes * frameBytes;
    if (bytes > 0) {
        Analyse(partial_.data(), bytes);
    }
    partialBytes_ = 0;
    // Silence up to the end is the run-out.
    inPause_ = false;
}

void PauseFinder::Analyse(const std::uint8_t* data, int bytes) {
    const LevelPair levels = BufferLevels(data, bytes, layout_);
    const std::int64_t buffer = buffers_++;
    const std::int64_t startFrame = frames_;
    frames_ += bytes / layout_.bytesPerFrame();

    // The window's running sum, summed afresh once per round of the ring so
    // that rounding errors do not pile up.
    const double level = levels.left + levels.right;
    // The slot still holds the level from window_ buffers ago, which leaves the sum as the new one
    // enters. With a window of 3, buffer 4 replaces buffer 1 in slot 1.
    const auto slot = static_cast<std::size_t>(buffer % window_);
    windowSum_ += level - recent_[slot];
    recent_[slot] = level;
    if (slot + 1 == recent_.size()) {
        windowSum_ = 0.0;
        for (const double l : recent_) {
            windowSum_ += l;
        }
    }

    history_.Step(levels.left, levels.right, timeGate_);
    const bool filled = history_.GateFilledByTrack(timeGate_);
    if (filled) {
        // Once the gate is filled, at least window_ buffers exist, so this cannot be negative.
        // Using frames_ as the window's end keeps the centre right for a short last buffer.
        const std::int64_t firstFrame = (buffer + 1 - window_) * bufferFrames_;
        NoteQuietWindow(windowSum_, buffer, (firstFrame + frames_) / 2);
    }

    // Silence is judged from the track's start so that a pause's length
    // and quietest moment are true ones; it only counts as a pause once the
    // track is older than the minimum length.
    const bool sound = history_.SoundPresent(noiseGate_, timeGate_);
    if (sound || !filled) {
        soundHeard_ = soundHeard_ || sound;
        if (inPause_) {
            EndPause(startFrame);
        }
        return;
    }
    if (!inPause_) {
        // The window that fell below the gate is the pause's first stretch,
        // from the end of the last pause on.
        inPause_ = true;
        recognised_ = false;
        leadIn_ = !soundHeard_;
        // Reaches back over the window, but not into the previous stretch: with a window of 4 at
        // buffer 20 and a last end at the start of buffer 18, it begins at 18, not 17. The levels
        // needed are therefore still in recent_.
        const std::int64_t first =
            std::max(buffer + 1 - window_, (lastEndFrame_ + bufferFrames_ - 1) / bufferFrames_);
        pause_ = Pause{first * bufferFrames_, 0, 0};
        firstQuietest_ = first;
        lastQuietest_ = first;
        quietest_ = recent_[static_cast<std::size_t>(first % window_)];
        for (std::int64_t b = first + 1; b < buffer; ++b) {
            NoteQuietBuffer(b, recent_[static_cast<std::size_t>(b % window_)]);
        }
    }
    NoteQuietBuffer(buffer, level);
    // This tests the track's age, not the pause's length, and stays true once reached.
    recognised_ = recognised_ || frames_ * 1000 / sampleRate_ > minMs_;
}

void PauseFinder::NoteQuietBuffer(std::int64_t buffer, double level) {
    if (level < quietest_) {
        quietest_ = level;
        firstQuietest_ = buffer;
        lastQuietest_ = buffer;
    } else if (level == quietest_) {
        // An equal level only moves the end, so the quietest stretch may span louder buffers in
        // between.
        lastQuietest_ = buffer;
    }
}

void PauseFinder::EndPause(std::int64_t endFrame) {
    inPause_ = false;
    // Set for discarded stretches too, so the next one cannot reach back into them.
    lastEndFrame_ = endFrame;
    // Quiet from the very start is the lead-in; quiet that ended before the
    // minimum length is part of the track.
    if (leadIn_ || !recognised_) {
        return;
    }
    pause_.endFrame = endFrame;
    // Quietest buffers 10 to 13 of 2024 frames give (20240 + 28336) / 2 = 24288.
    pause_.cutFrame = (firstQuietest_ * bufferFrames_ + (lastQuietest_ + 1) * bufferFrames_) / 2;
    pauses_.push_back(pause_);
}

void PauseFinder::NoteQuietWindow(double level, std::int64_t buffer, std::int64_t centreFrame) {
    // A window too close to a kept one replaces it when quieter.
    for (int i = 0; i < windowCount_; ++i) {
        QuietWindow& kept = windows_[static_cast<std::size_t>(i)];
        // Buffer numbers rise from call to call, so only the latest kept window can be this close,
        // and moving it later keeps its distance from the others.
        if (buffer - kept.buffer < separation_) {
            if (level < kept.level) {
                kept = {level, buffer, centreFrame};
            }
            return;
        }
    }
    if (windowCount_ < kQuietWindows) {
        windows_[static_cast<std::size_t>(windowCount_++)] = {level, buffer, centreFrame};
        return;
    }
    QuietWindow* loudest = std::max_element(
        windows_.begin(), windows_.end(),
        [](const QuietWindow& a, const QuietWindow& b) { return a.level < b.level; });
    if (level < loudest->level) {
        *loudest = {level, buffer, centreFrame};
    }
}

std::vector<Pause> PauseFinder::BestCuts(int tracks) const {
    if (tracks < 2) {
        return {};
    }
    std::vector<Pause> longest = pauses_;
    // Stability lets the earlier pause win a tie: lengths 5, 9, 5 cut to two keep the first 5 and
    // the 9.
    std::stable_sort(longest.begin(), longest.end(),
                     [](const Pause& a, const Pause& b) { return a.frames() > b.frames(); });
    longest.resize(std::min(longest.size(), static_cast<std::size_t>(tracks - 1)));
    std::sort(longest.begin(), longest.end(),
              [](const Pause& a, const Pause& b) { return a.startFrame < b.startFrame; });
    return longest;
}

std::vector<std::int64_t> PauseFinder::SuggestedMarks(int count) const {
    std::vector<std::int64_t> marks;
    if (count <= 0) {
        return marks;
    }
    if (!pauses_.empty()) {
        // One more track than marks, since n tracks need n - 1 cuts.
        for (const Pause& pause : BestCuts(count + 1)) {
            marks.push_back(pause.cutFrame);
        }
        return marks;
    }
    // Unused entries have level 0 and would sort as the quietest, so only the filled ones are
    // copied.
    std::vector<QuietWindow> quiet(windows_.begin(), windows_.begin() + windowCount_);
    std::stable_sort(quiet.begin(), quiet.end(),
                     [](const QuietWindow& a, const QuietWindow& b) { return a.level < b.level; });
    quiet.resize(std::min(quiet.size(), static_cast<std::size_t>(count)));
    for (const QuietWindow& window : quiet) {
        marks.push_back(window.centreFrame);
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

} // namespace kavoth::engine
