#pragma once
// Builds the ID3v2.3 tag that opens each MP3: text frames in UTF-16 with a
// byte-order mark, the encoding every ID3v2.3 reader understands for text
// beyond Latin-1, and the ReplayGain values as TXXX frames
// ("REPLAYGAIN_TRACK_GAIN" and so on, in Latin-1), as the track files carry
// them.

#include "EncodeTask.h"

#include <QByteArray>

namespace kavoth::encoder {

class Id3v2Tag {
public:
    Id3v2Tag() = delete;

    // The whole tag, header included. Tags with no text give an empty array,
    // so the file then starts with its first audio frame.
    static QByteArray Build(const Mp3Tags& tags);
};

} // namespace kavoth::encoder
