#include "audio/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace kavoth::audio {

namespace {

// BS.1770's conversions between a block's mean-square energy and its
// loudness, and its gates.
double EnergyToLoudness(double energy) {
    return 10.0 * std::log10(energy) - 0.691;
}
double LoudnessToEnergy(double lufs) {
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;

// Frames converted at a time for the layouts libebur128 takes no pointer
// to directly.
constexpr std::size_t kChunkFrames = 4096;

} // namespace

struct LoudnessMeter::State {
    ebur128_state* st = nullptr;
    ~State() { ebur128_destroy(&st); }
};

LoudnessMeter::LoudnessMeter(const WaveFormat& format)
    : format_(format), frameBytes_(static_cast<std::size_t>(format.bytesPerFrame())),
      // libebur128's own 100 ms, rounded as it rounds it.
      hopFrames_((static_cast<std::uint64_t>(format.sampleRate) + 5) / 10) {
    if ((format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24) ||
        format.sampleRate <= 0) {
        throw std::invalid_argument("unsupported format");
    }
    state_ = std::make_unique<State>();
    state_->st = ebur128_init(static_cast<unsigned>(format.channels),
                              static_cast<unsigned long>(format.sampleRate),
                              EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    if (state_->st == nullptr) {
        throw std::bad_alloc();
    }
    const auto samples = kChunkFrames * static_cast<std::size_t>(format.channels);
    if (format.bitsPerSample == 24) {
        ints_.resize(samples);
    } else {
        shorts_.resize(samples);
    }
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const void* data, std::size_t bytes) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t frames = bytes / frameBytes_;
    while (frames > 0) {
        // Fed up to each 100 ms boundary, where the block that ends there
        // is taken.
        const std::uint64_t toHop = hopFrames_ - frames_ % hopFrames_;
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({frames, toHop, static_cast<std::uint64_t>(kChunkFrames)}));
        addFrames(in, n);
        in += n * frameBytes_;
        frames -= n;
        frames_ += n;
        if (frames_ % hopFrames_ == 0 && frames_ >= 4 * hopFrames_) {
            // The block libebur128 gates has just been completed: the same
            // 400 ms, the same sum.
            double lufs = -HUGE_VAL;
            if (ebur128_loudness_momentary(state_->st, &lufs) == EBUR128_SUCCESS &&
                lufs >= kAbsoluteGateLufs) {
                blocks_.push_back(static_cast<float>(LoudnessToEnergy(lufs)));
            }
        }
    }
}

void LoudnessMeter::addFrames(const std::uint8_t* in, std::size_t frames) {
    const std::size_t count = frames * static_cast<std::size_t>(format_.channels);
    switch (format_.bitsPerSample) {
    case 8:
        // Unsigned bytes onto the 16-bit scale.
        for (std::size_t i = 0; i < count; ++i) {
            shorts_[i] = static_cast<std::int16_t>((in[i] - 128) * 256);
        }
        ebur128_add_frames_short(state_->st, shorts_.data(), frames);
        break;
    case 16:
        for (std::size_t i = 0; i < count; ++i) {
            shorts_[i] = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
        }
        ebur128_add_frames_short(state_->st, shorts_.data(), frames);
        break;
    default:
        // 24-bit packed: the sample in the top three bytes of an int.
        for (std::size_t i = 0; i < count; ++i) {
            ints_[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(in[3 * i]) << 8 |
                                                 static_cast<std::uint32_t>(in[3 * i + 1]) << 16 |
                                                 static_cast<std::uint32_t>(in[3 * i + 2]) << 24);
        }
        ebur128_add_frames_int(state_->st, ints_.data(), frames);
        break;
    }
}

TrackLoudness LoudnessMeter::result() const {
    TrackLoudness track;
    double value = 0.0;
    if (ebur128_loudness_global(state_->st, &value) == EBUR128_SUCCESS) {
        track.integrated = value;
    }
    if (!track.measured()) {
        track.integrated = -HUGE_VAL;
    }
    if (ebur128_loudness_range(state_->st, &value) == EBUR128_SUCCESS && std::isfinite(value)) {
        track.range = value;
    }
    for (int channel = 0; channel < format_.channels; ++channel) {
        if (ebur128_true_peak(state_->st, static_cast<unsigned>(channel), &value) ==
            EBUR128_SUCCESS) {
            track.truePeak = std::max(track.truePeak, value);
        }
    }
    track.blockEnergies = blocks_;
    return track;
}

AlbumLoudness AlbumLoudnessOf(const std::vector<const TrackLoudness*>& tracks) {
    // BS.1770's gating over the blocks of all tracks: those above the
    // absolute gate (all that were kept), then those within 10 LU of their
    // mean.
    AlbumLoudness album;
    double sum = 0.0;
    std::size_t count = 0;
    for (const TrackLoudness* track : tracks) {
        if (!track->measured()) {
            continue;
        }
        album.truePeak = std::max(album.truePeak, track->truePeak);
        for (const float energy : track->blockEnergies) {
            sum += energy;
        }
        count += track->blockEnergies.size();
    }
    if (count == 0) {
        return album;
    }
    const double threshold =
        sum / static_cast<double>(count) * std::pow(10.0, kRelativeGateLu / 10.0);
    double gated = 0.0;
    std::size_t passed = 0;
    for (const TrackLoudness* track : tracks) {
        if (!track->measured()) {
            continue;
        }
        for (const float energy : track->blockEnergies) {
            if (energy >= threshold) {
                gated += energy;
                ++passed;
            }
        }
    }
    if (passed > 0) {
        album.integrated = EnergyToLoudness(gated / static_cast<double>(passed));
    }
    return album;
}

std::string ReplayGainText(double gainDb) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f dB", gainDb);
    // A gain that rounds to nothing is no loss: "+0.00 dB", never "-0.00".
    if (std::string(text) == "-0.00 dB") {
        return "+0.00 dB";
    }
    return text;
}

std::string ReplayGainPeakText(double peak) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", peak);
    return text;
}

ReplayGainTags TrackReplayGain(const TrackLoudness& track) {
    ReplayGainTags tags;
    if (track.measured()) {
        tags.trackGain = ReplayGainText(track.replayGain());
        tags.trackPeak = ReplayGainPeakText(track.truePeak);
    }
    return tags;
}

void SetAlbumReplayGain(ReplayGainTags& tags, const AlbumLoudness& album) {
    if (album.measured()) {
        tags.albumGain = ReplayGainText(kReplayGainReferenceLufs - album.integrated);
        tags.albumPeak = ReplayGainPeakText(album.truePeak);
    } else {
        tags.albumGain.clear();
        tags.albumPeak.clear();
    }
}

} // namespace kavoth::audio
