#pragma once
// A TrackRecorder as a recording loop's track sink, for the data event's
// buffer: the buffer is the event's own and the recorder writes it once the
// event returns, with the held sound the header names ahead of it, or drops
// it; a track that ends stops the recorder, which completes the stop after
// the event and emits stopped(). Its stopped() handler hands the stop on to
// RecordingLoop::RecorderStopped, with a sink made without a header, which
// then starts the next track of a split: what that takes is the subclass's.
//
// Made on the UI thread, for one buffer (or one stop), and used at once.

#include "audio/TrackRecorder.h"
#include "engine/TrackSink.h"

#include <cstddef>

namespace kavoth::audio {

class RecorderTrackSink : public engine::TrackSink {
public:
    // `header`: the data event's buffer; nullptr for the stop event.
    RecorderTrackSink(TrackRecorder& recorder, WaveHeader* header)
        : recorder_(recorder), header_(header) {}

    // The header's own buffer: the recorder writes it.
    void Write(engine::ByteSpan /*buffer*/) override {}
    void WriteHeld(engine::ByteSpan run) override;
    void Drop() override;
    bool EndTrack() override;

private:
    TrackRecorder& recorder_;
    WaveHeader* header_;
    std::size_t held_ = 0;
};

} // namespace kavoth::audio
