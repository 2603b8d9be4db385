#pragma once
// Everything one run of the file splitter needs: the split rules in force,
// where the tracks go, how they are named and the playlist's source data.
// Plain value types: usable from any thread.

#include "audio/TrackFileType.h"
#include "engine/SplitSettings.h"
#include "settings/SplitSettingsStore.h"
#include "settings/StoredSplitSettings.h"

#include <QString>

#include <cstdint>

namespace kavoth::split {

// The process exit codes, also listed by --help.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1, // reading or writing failed part-way; nothing is left behind
    kExitUsage = 2,  // unknown option, missing value, value out of its range
    kExitInput = 3,  // the input file cannot be read or its format is not supported
    kExitOutput = 4, // the output folder cannot be made or written to
    kExitExists = 5, // a track or the playlist exists already and --overwrite was not given
    kExitPauses = 6, // --tracks: fewer pauses were found than the tracks need; nothing is written
    kExitSheet = 7,  // --from-cue: the sheet cannot be read, is malformed or does not fit the input
};

// What a run does with the tracks it finds.
enum class CueMode {
    None,  // writes them as files
    Write, // writes a cue sheet of them beside the input instead
    Cut,   // finds none: cuts the input at a cue sheet's indexes
};

// The lowest and highest value a setting may take.
using Range = settings::SettingRange;

// The ranges of the auto-split sliders and what the recorder applies at
// start-up from the user's settings store.
using SplitRanges = settings::SplitRanges;
using StoredSettings = settings::StoredSplitSettings;

struct SplitConfig {
    QString input; // with CueMode::Cut it may be empty: the file the sheet names
    QString outputDir;
    QString playlist; // empty: the input's base name with ".m3u", in the output folder
    bool writePlaylist = true;
    QString name;                                            // empty: "Track"
    audio::TrackFileType format = audio::TrackFileType::Wav; // of the tracks written
    std::int32_t firstTrack = 1;
    QString artist;
    QString album;
    QString genre;
    int year = 0;
    engine::SplitSettings split;
    int preRollMs = 0; // with Auto Start: the track begins this long before the sound
    // 0: the rules split as they would while recording. N: exactly N tracks,
    // cut at the N - 1 longest pauses and copied as they are (no gain, no
    // muting, nothing dropped), so that together they are the input.
    int tracks = 0;
    // Given with --buffer-size it must hold whole frames; the default holds
    // as many whole frames as fit (8094 bytes at 24 bits).
    int bufferBytes = 8096;
    bool bufferBytesGiven = false;
    CueMode cue = CueMode::None;
    QString cueSheet; // CueMode::Cut: the sheet to cut by
    bool overwrite = false;
    bool quiet = false;
};

} // namespace kavoth::split
