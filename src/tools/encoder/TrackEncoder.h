#pragma once
// Encodes one WAV track to a constant 128 kbit/s MP3 with LAME (quality 3,
// as the `lame` command writes by default), the ID3v2 tag in front and
// LAME's Info frame, which carries the encoder delay and padding, as the
// first audio frame. The MP3 is written to an unnamed or hidden temporary
// file in the target's folder and appears under its own name only when
// complete, so a cancelled or failed track leaves no partial file (and an
// older MP3 of the same name stays as it was). Any thread; one call per
// track; calls for different tracks may run at once.

#include "EncodeTask.h"

#include <atomic>
#include <cstdint>

namespace kavoth::encoder {

class TrackEncoder {
public:
    // Frames of the source read so far and in all; written by the encoding
    // thread, read by anyone.
    struct Progress {
        std::atomic<std::int64_t> done{0};
        std::atomic<std::int64_t> total{0};
    };

    TrackEncoder() = delete;

    // Checks `cancel` between blocks of audio and answers Cancelled soon
    // after it is set.
    static EncodeResult Encode(const EncodeTask& task, const std::atomic<bool>& cancel,
                               Progress& progress);

    // The frames per block read from the WAV and handed to the encoder, as
    // 16-bit samples.
    static constexpr int kBlockFrames = 8192;
};

} // namespace kavoth::encoder
