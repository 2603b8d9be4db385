/*
 * Passes each buffer through the session, hands the sink the result, and lets the session's answer
 * to a stop decide whether another track starts.
 */
#include "engine/RecordingLoop.h"

namespace kavoth::engine {

BufferAction RecordingLoop::Feed(TrackSink& sink, std::uint8_t* data, int bytes,
                                 const SampleLayout& layout, const SplitSettings& settings) {
    const BufferAction action = session_.ProcessBuffer(data, bytes, layout, settings);
    if (action.write) {
        // Held sound is older than this buffer, so it goes first.
        for (const ByteSpan& run : action.preRoll) {
            if (run.bytes > 0) {
                sink.WriteHeld(run);
            }
        }
        sink.Write({data, bytes});
    } else {
        sink.Drop();
    }
    sink.Show(action);
    if (action.track != TrackStep::Continue && sink.EndTrack()) {
        RecorderStopped(sink);
    }
    return action;
}

bool RecordingLoop::RecorderStopped(TrackSink& sink) {
    // Asking also clears the pending split, so a repeated call starts no second track.
    if (!session_.RecorderStopped()) {
        return false;
    }
    sink.StartNextTrack();
    return true;
}

} // namespace kavoth::engine
