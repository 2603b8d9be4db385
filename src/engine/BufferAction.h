#pragma once
// What the recording session tells whoever records after each buffer: what
// becomes of the buffer, of the running track, of the counters and of the
// mute label.

#include "engine/ByteSpan.h"

#include <array>

namespace kavoth::engine {

// What becomes of the running track after a buffer.
enum class TrackStep {
    Continue, // it goes on
    Split,    // stop the recorder; once it has stopped the next track starts
    End,      // stop the recorder; the source has run out and the recording ends
};

// The time and size counters' timer.
enum class TimerAction { Unchanged, Enable, Disable };
enum class MuteLabel { Hide, Show };

// What the caller does after a buffer.
struct BufferAction {
    bool write = true; // false: nothing of the buffer is written
    TrackStep track = TrackStep::Continue;
    TimerAction timer = TimerAction::Unchanged;
    MuteLabel muteLabel = MuteLabel::Hide;
    // The recording looks idle and the track list can be used again, until
    // the next track starts.
    bool showIdleLook = false;
    // Sound the track waited through, to write ahead of this buffer (first
    // run first) when this buffer is the first of the track that is
    // written; empty otherwise. Already muted and scaled as the buffer is.
    // Valid until the next call into the session.
    std::array<ByteSpan, 2> preRoll{};

    int PreRollBytes() const { return preRoll[0].bytes + preRoll[1].bytes; }
};

} // namespace kavoth::engine
