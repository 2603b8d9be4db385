#pragma once
// Drives a recording session buffer by buffer and carries out what it
// decides through a TrackSink: a buffer is dropped or written (the sound the
// track waited through first), what it says of the counters is shown, a
// track that ends is closed, and once its recorder has stopped a split the
// rules asked for starts the next track. The only place where a
// BufferAction is applied.
//
// Plain C++; the thread that handles the recorder's buffers calls it. Feed
// allocates nothing of its own: what the sink does is the sink's.

#include "engine/BufferAction.h"
#include "engine/RecordingSession.h"
#include "engine/SampleLayout.h"
#include "engine/SplitSettings.h"
#include "engine/TrackSink.h"

#include <cstdint>

namespace kavoth::engine {

class RecordingLoop {
public:
    explicit RecordingLoop(RecordingSession& session) : session_(session) {}

    // One buffer of the running track: the session decides, mutes and
    // scales it in place, and the sink gets it or is told to drop it. At a
    // split or the end the sink ends the track; when it is closed at once,
    // RecorderStopped follows at once.
    BufferAction Feed(TrackSink& sink, std::uint8_t* data, int bytes, const SampleLayout& layout,
                      const SplitSettings& settings);

    // The recorder has stopped, whatever stopped it. When the stop was a
    // split the rules asked for, the sink starts the next track; returns
    // whether it was told to.
    bool RecorderStopped(TrackSink& sink);

private:
    RecordingSession& session_;
};

} // namespace kavoth::engine
