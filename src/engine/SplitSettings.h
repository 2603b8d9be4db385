#pragma once

namespace kavoth::engine {

// The switches and slider positions of the auto-split panel: what the rules
// that split a recording into tracks go by.
struct SplitSettings {
    bool autoStart = false;
    bool autoTrack = false;
    bool allowMute = false;
    bool allowMuteEnabled = true; // the box is enabled while neither auto mode is on
    bool allowMaxRec = false;
    bool disableTimeCounters = false;
    int noiseGate = 132; // level units, compared with a sum over the time gate
    int timeGate = 8;    // buffers
    int minSec = 132;    // minimum track length, seconds (minutes for muting)
    int maxMin = 74;     // maximum track length, minutes
    int volume = 100;    // percent
    // With Allow Max: from `quietCutLeadSec` before the maximum length on,
    // the first pause the time gate recognises cuts the track.
    bool quietCut = false;
    int quietCutLeadSec = 60;
};

} // namespace kavoth::engine
