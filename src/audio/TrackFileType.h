#pragma once
// The kinds of track file the programs write, and how a track's file name
// tells its kind: a name ending in ".flac" (any case) is a FLAC track,
// every other name a WAV track. Names are what the track list, the
// playlist and the tools pass around, so the name is the one place a
// track's kind is kept.
//
// Plain C++ without Qt: any thread.

#include <string_view>

namespace kavoth::audio {

enum class TrackFileType { Wav, Flac };

// ".wav" or ".flac".
std::string_view TrackFileExtension(TrackFileType type);
// The kind of track a file of this name (or path) holds.
TrackFileType TrackFileTypeOf(std::string_view name);
// "WAV" or "FLAC", for messages and the options.
std::string_view TrackFileTypeName(TrackFileType type);

} // namespace kavoth::audio
