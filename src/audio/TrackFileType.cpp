/*
 * Derives a track's kind from its name and gives each kind its extension and display name.
 */
#include "audio/TrackFileType.h"

#include <algorithm>
#include <cctype>

namespace kavoth::audio {

std::string_view TrackFileExtension(TrackFileType type) {
    return type == TrackFileType::Flac ? ".flac" : ".wav";
}

TrackFileType TrackFileTypeOf(std::string_view name) {
    constexpr std::string_view flac = ".flac";
    // A shorter name would make the subtraction below wrap around.
    if (name.size() < flac.size()) {
        return TrackFileType::Wav;
    }
    const std::string_view tail = name.substr(name.size() - flac.size());
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    const bool same = std::equal(tail.begin(), tail.end(), flac.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return same ? TrackFileType::Flac : TrackFileType::Wav;
}

std::string_view TrackFileTypeName(TrackFileType type) {
    return type == TrackFileType::Flac ? "FLAC" : "WAV";
}

} // namespace kavoth::audio
