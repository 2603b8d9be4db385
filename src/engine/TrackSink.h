#pragma once
// Where a recording's tracks go, as the RecordingLoop drives it: the
// recorder's writer, the file splitter's writer, a test's byte collector.
// Called on the thread that drives the loop, one buffer at a time.

#include "engine/BufferAction.h"
#include "engine/ByteSpan.h"

namespace kavoth::engine {

class TrackSink {
public:
    virtual ~TrackSink() = default;

    // Bytes for the end of the running track, as the session left them.
    virtual void Write(ByteSpan bytes) = 0;
    // A run of the sound the track waited through, ahead of the buffer that
    // ended the wait (at most two runs a buffer, first run first, each valid
    // until the next buffer). Written as any other bytes, unless the sink
    // hands them on with its buffer.
    virtual void WriteHeld(ByteSpan run) { Write(run); }
    // Nothing of the buffer goes into the track.
    virtual void Drop() {}
    // What the session says of the buffer for a sink that shows it (the
    // counters' timer, the mute label, the idle look), once the buffer is
    // written or dropped and before its track ends: it is the running
    // track's, never the next one's.
    virtual void Show(const BufferAction& /*action*/) {}
    // The running track ends after this buffer: a split, or the end of the
    // recording. True when it is closed once this returns; the loop then
    // goes on as after any stop of the recorder. False when the close
    // completes later: whoever sees it complete calls
    // RecordingLoop::RecorderStopped.
    virtual bool EndTrack() = 0;
    // A split the rules asked for has completed: run the session's Record
    // and start the next track.
    virtual void StartNextTrack() = 0;
};

} // namespace kavoth::engine
