#pragma once
// One track to encode and what became of it. Plain values, copied freely
// between the UI thread and the encoding workers.

#include "audio/TrackTags.h"

#include <QString>

namespace kavoth::encoder {

// The ID3v2 text frames written into every MP3. An empty value writes no
// frame.
struct Mp3Tags {
    QString artist;
    QString album;
    QString year;
    QString genre;
    QString title;
    // As TXXX frames; where none is set, those of the source file are
    // taken.
    audio::ReplayGainTags replayGain{};
};

struct EncodeTask {
    QString source; // the track's WAV file
    QString target; // the MP3 beside it
    Mp3Tags tags;
};

struct EncodeResult {
    enum class Status { Made, Failed, Cancelled };
    Status status = Status::Cancelled;
    // Why the track was not made: "File not found", "Can not read the
    // file: ...", "Disk full", ...; empty when it was made.
    QString reason;
};

} // namespace kavoth::encoder
