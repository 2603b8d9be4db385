/*
 * Turns a track's outcome into marks on the buffer header: held runs fill its slots, zero recorded
 * bytes drop it.
 */
#include "audio/RecorderTrackSink.h"

namespace kavoth::audio {

void RecorderTrackSink::WriteHeld(engine::ByteSpan run) {
    if (held_ < header_->before.size()) {
        header_->before[held_++] = {run.data, run.bytes};
    }
}

void RecorderTrackSink::Drop() {
    header_->bytesRecorded = 0;
}

bool RecorderTrackSink::EndTrack() {
    recorder_.stop();
    return false;
}

} // namespace kavoth::audio
