#pragma once
// Measures a track's loudness as its PCM passes by (EBU R128, ITU-R
// BS.1770): the integrated loudness, the loudness range and the true peak,
// in one pass over the sound as it is written. libebur128 weights the sound
// and gives the energy of each 100 ms of it; the gates are applied here
// over those energies, as libebur128 applies them, so that a track can also
// be measured in parts on several threads and the parts put together give
// what one meter over the whole track gives. (At 11025 Hz libebur128's
// 100 ms are 1102 frames and its hops 1103, so there the figures differ
// from its own gating's by up to a thousandth of a LU.) The true peak is found by an
// oversampler of this meter's own, which skips what cannot raise the peak:
// libebur128's costs four times its loudness measurement.
//
// A track's measurement also keeps the energies of its gating blocks (the
// 400 ms blocks, 100 ms apart, above the absolute gate of -70 LUFS): that
// is all the gated loudness of several tracks taken together needs, so the
// album loudness of any set of measured tracks is computed from their
// measurements alone, without keeping a libebur128 state per track (which
// holds seconds of sound) or reading the files again. About 40 bytes per
// second of sound that is not silence.
//
// Threads: one thread at a time per meter; the free functions on any
// thread. Plain C++ without Qt.

#include "audio/TrackTags.h"
#include "audio/WaveFormat.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kavoth::audio {

// ReplayGain 2.0 plays every track at this loudness.
inline constexpr double kReplayGainReferenceLufs = -18.0;

struct TrackLoudness {
    // LUFS; -infinity when no block passed the gates (silence, or a track
    // shorter than one 400 ms block).
    double integrated = -HUGE_VAL;
    // Loudness range in LU (EBU Tech 3342); 0 for a track too short or too
    // even for one.
    double range = 0.0;
    // The highest true peak (4x oversampled, BS.1770-4) of any channel, as
    // a ratio to full scale: 1.0 is 0 dBTP.
    double truePeak = 0.0;
    // Mean-square energies of the gating blocks above the absolute gate.
    std::vector<float> blockEnergies;

    bool measured() const { return std::isfinite(integrated); }
    // Gain to the ReplayGain reference, in dB.
    double replayGain() const { return kReplayGainReferenceLufs - integrated; }
};

struct AlbumLoudness {
    double integrated = -HUGE_VAL; // LUFS, -infinity when nothing was measured
    double truePeak = 0.0;         // the highest of the tracks'
    bool measured() const { return std::isfinite(integrated); }
};

// The measurement of one stretch of a track, to be put together with those
// of the stretches around it (LoudnessOfParts).
struct LoudnessPart {
    // The mean-square energy of each whole 100 ms hop of the stretch.
    std::vector<double> hopEnergies;
    double truePeak = 0.0;
    std::uint64_t frames = 0;
    std::uint64_t hopFrames = 0;
};

// The frames of the 100 ms hops at `sampleRate`. Every part of a track but
// its last holds a whole number of them.
std::uint64_t LoudnessHopFrames(int sampleRate);
// How much of the sound just before a part settles the meter's filters for
// it (LoudnessMeter::warmUp), in frames: 200 ms.
std::uint64_t LoudnessWarmUpFrames(int sampleRate);

class LoudnessMeter {
public:
    // For interleaved little-endian PCM of `format`: 8-bit unsigned, 16- or
    // 24-bit (packed, 3 bytes) signed, one or two channels. Throws
    // std::invalid_argument for other layouts, std::bad_alloc.
    explicit LoudnessMeter(const WaveFormat& format);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // For a meter that measures a part of a track from its middle: the
    // sound just before the part, LoudnessWarmUpFrames of it (or all there
    // is, when the track began later), which the filters take in but which
    // is not measured. Only before the first add.
    void warmUp(const void* data, std::size_t bytes);
    // Takes in the whole frames of `bytes`; a partial frame at the end is
    // left out.
    void add(const void* data, std::size_t bytes);
    // The measurement of everything added so far.
    TrackLoudness result() const;
    LoudnessPart part() const;
    std::uint64_t frames() const { return frames_; }

private:
    void addFrames(const std::uint8_t* in, std::size_t frames, bool measured);

    WaveFormat format_;
    std::size_t frameBytes_;
    std::uint64_t hopFrames_;
    struct State; // libebur128's, which has no name to declare
    std::unique_ptr<State> state_;
    std::uint64_t frames_ = 0;
    std::vector<double> hops_;
    std::vector<std::int16_t> shorts_;
    std::vector<std::int32_t> ints_;
};

// The measurement of a track from those of its parts, in their order.
// Throws std::invalid_argument when a part but the last holds a partial
// 100 ms hop.
TrackLoudness LoudnessOfParts(const std::vector<const LoudnessPart*>& parts);

// The loudness of the finished track file at `path` (any format libsndfile
// reads, as 16-bit samples), read once from its start to its end; for the
// files an edit makes, which nobody measured as they were written. Throws
// std::runtime_error when the file cannot be read.
TrackLoudness MeasureTrackFile(const std::string& path);

// The gated loudness and highest peak of `tracks` taken as one programme,
// the album gain of ReplayGain. Tracks that were not measured add nothing.
AlbumLoudness AlbumLoudnessOf(const std::vector<const TrackLoudness*>& tracks);

// ReplayGain texts: a gain as "-3.21 dB" or "+1.50 dB" (two decimals, the
// sign always, as metaflac writes them), a peak as a ratio with six
// decimals, "0.988553".
std::string ReplayGainText(double gainDb);
std::string ReplayGainPeakText(double peak);

// The track's ReplayGain tags; all empty when it was not measured, so a
// silent track gets none.
ReplayGainTags TrackReplayGain(const TrackLoudness& track);
// The album fields for `tags`, empty when the album was not measured.
void SetAlbumReplayGain(ReplayGainTags& tags, const AlbumLoudness& album);

} // namespace kavoth::audio
