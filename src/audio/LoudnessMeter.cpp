#include "audio/LoudnessMeter.h"

#include "audio/SndFile.h"

#include <ebur128.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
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
// The loudness range's gate (EBU Tech 3342) and its percentiles.
constexpr double kRangeGateLu = -20.0;
constexpr double kRangeLow = 0.10;
constexpr double kRangeHigh = 0.95;
// Hops in a gating block (400 ms), in a short-term block (3 s) and between
// two short-term blocks (1 s), as libebur128 takes them.
constexpr std::size_t kBlockHops = 4;
constexpr std::size_t kShortTermHops = 30;
constexpr std::size_t kShortTermEvery = 10;

// Frames converted at a time for the layouts libebur128 takes no pointer
// to directly.
constexpr std::size_t kChunkFrames = 4096;

// The true peak (ITU-R BS.1770-4, annex 2): the sound oversampled four
// times by a 48-tap polyphase FIR, 12 taps a phase, and the highest
// magnitude of the result or of the samples themselves. libebur128 has one
// too, at four times the cost of everything else it measures; this one
// skips, exactly, the stretches that cannot raise the peak: no output of a
// phase exceeds the largest input under its taps times the sum of their
// magnitudes.
class TruePeak {
public:
    static constexpr int kPhases = 4;
    static constexpr int kTaps = 12;
    static constexpr std::size_t kBlock = 256;

    explicit TruePeak(int channels) : channels_(channels) {
        constexpr int n = kPhases * kTaps;
        for (int k = 0; k < kPhases; ++k) {
            double sum = 0.0;
            for (int j = 0; j < kTaps; ++j) {
                // A windowed sinc cut off at the input's Nyquist frequency.
                const int tap = k + kPhases * j;
                const double t = (tap - (n - 1) / 2.0) / kPhases;
                const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
                const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * (tap + 0.5) / n);
                taps_[k][j] = sinc * window;
                sum += taps_[k][j];
            }
            double magnitude = 0.0;
            for (int j = 0; j < kTaps; ++j) {
                taps_[k][j] /= sum; // each phase passes DC unchanged
                magnitude += std::fabs(taps_[k][j]);
                h_[k][j] = static_cast<float>(taps_[k][j]);
            }
            gain_ = std::max(gain_, magnitude);
        }
        lines_.assign(static_cast<std::size_t>(channels), std::vector<float>(kTaps - 1 + kBlock));
    }

    // Interleaved samples, `scale` the magnitude of full scale. Samples not
    // `measured` only lead into the next ones: no peak is taken from them.
    template <typename Sample>
    void add(const Sample* in, std::size_t frames, float scale, bool measured) {
        while (frames > 0) {
            const std::size_t n = std::min(frames, kBlock);
            for (int c = 0; c < channels_; ++c) {
                addBlock(lines_[static_cast<std::size_t>(c)], in + c, n, scale, measured);
            }
            in += n * static_cast<std::size_t>(channels_);
            frames -= n;
        }
    }

    double peak() const { return peak_; }

private:
    template <typename Sample>
    void addBlock(std::vector<float>& line, const Sample* in, std::size_t n, float scale,
                  bool measured) {
        float* x = line.data() + (kTaps - 1);
        float largest = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = static_cast<float>(in[i * static_cast<std::size_t>(channels_)]) / scale;
            largest = std::max(largest, std::fabs(x[i]));
        }
        if (!measured) {
            std::copy(x + n - (kTaps - 1), x + n, line.begin());
            return;
        }
        peak_ = std::max(peak_, static_cast<double>(largest));
        for (int j = 0; j < kTaps - 1; ++j) {
            largest = std::max(largest, std::fabs(line[static_cast<std::size_t>(j)]));
        }
        if (largest * gain_ > peak_) {
            peak_ = std::max(peak_, static_cast<double>(Highest(x, n)));
        }
        // The last inputs stay under the taps of the next block.
        std::copy(x + n - (kTaps - 1), x + n, line.begin());
    }

    // The highest magnitude the phases give for x[0] to x[n - 1], four
    // outputs at a time, each tap's input loaded once for all four phases;
    // every output is summed in the order of its taps, as one at a time.
    float Highest(const float* x, std::size_t n) const {
        Lanes top = {};
        Lanes bottom = {};
        std::size_t i = 0;
        for (; i + kLanes <= n; i += kLanes) {
            Lanes out[kPhases] = {};
            for (int j = 0; j < kTaps; ++j) {
                Lanes in;
                std::memcpy(&in, x + i - j, sizeof in);
                for (int k = 0; k < kPhases; ++k) {
                    out[k] += h_[k][j] * in;
                }
            }
            for (const Lanes& phase : out) {
                top = Max(top, phase);
                bottom = Max(bottom, -phase);
            }
        }
        float high = 0.0f;
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            high = std::max({high, top[lane], bottom[lane]});
        }
        for (; i < n; ++i) {
            for (int k = 0; k < kPhases; ++k) {
                float out = 0.0f;
                for (int j = 0; j < kTaps; ++j) {
                    out += h_[k][j] * x[static_cast<std::ptrdiff_t>(i) - j];
                }
                high = std::max(high, std::fabs(out));
            }
        }
        return high;
    }

    // Four floats in a vector register.
    using Lanes = float __attribute__((vector_size(16)));
    static constexpr std::size_t kLanes = 4;
    static Lanes Max(Lanes a, Lanes b) {
        using Mask = std::int32_t __attribute__((vector_size(16)));
        const Mask pick = a > b;
        return reinterpret_cast<Lanes>((reinterpret_cast<Mask>(a) & pick) |
                                       (reinterpret_cast<Mask>(b) & ~pick));
    }

    int channels_;
    double taps_[kPhases][kTaps] = {};
    float h_[kPhases][kTaps] = {};
    double gain_ = 0.0;
    std::vector<std::vector<float>> lines_;
    double peak_ = 0.0;
};

// libebur128 sets constants of its own (the gates' energies) in every
// ebur128_init, which the other calls read: a meter started while another
// measures on another thread would write them as they are read. Starting
// takes this lock alone; measuring shares it, so meters still run side by
// side. A start waiting goes first, or meters that measure all the time on
// several threads would keep it waiting.
class StaticsLock {
public:
    StaticsLock() {
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &attributes);
        pthread_rwlockattr_destroy(&attributes);
    }
    StaticsLock(const StaticsLock&) = delete;
    StaticsLock& operator=(const StaticsLock&) = delete;
    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

    static StaticsLock& Get() {
        static StaticsLock lock;
        return lock;
    }

private:
    pthread_rwlock_t lock_;
};

} // namespace

struct LoudnessMeter::State {
    ebur128_state* st = nullptr;
    explicit State(int channels) : truePeak(channels) {}
    ~State() { ebur128_destroy(&st); }
    TruePeak truePeak;
};

LoudnessMeter::LoudnessMeter(const WaveFormat& format)
    : format_(format), frameBytes_(static_cast<std::size_t>(format.bytesPerFrame())),
      hopFrames_(LoudnessHopFrames(format.sampleRate)) {
    if ((format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24) ||
        format.sampleRate <= 0) {
        throw std::invalid_argument("unsupported format");
    }
    state_ = std::make_unique<State>(format.channels);
    const std::unique_lock starting(StaticsLock::Get());
    state_->st = ebur128_init(static_cast<unsigned>(format.channels),
                              static_cast<unsigned long>(format.sampleRate),
                              // Its filter and the energy of the last 100
                              // ms are all that is asked of it.
                              EBUR128_MODE_M);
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

void LoudnessMeter::warmUp(const void* data, std::size_t bytes) {
    if (frames_ > 0) {
        throw std::logic_error("the meter is measuring already");
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t frames = bytes / frameBytes_;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunkFrames);
        addFrames(in, n, false);
        in += n * frameBytes_;
        frames -= n;
    }
}

void LoudnessMeter::add(const void* data, std::size_t bytes) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t frames = bytes / frameBytes_;
    while (frames > 0) {
        // Fed up to each 100 ms boundary, where the hop that ends there is
        // taken.
        const std::uint64_t toHop = hopFrames_ - frames_ % hopFrames_;
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({frames, toHop, static_cast<std::uint64_t>(kChunkFrames)}));
        addFrames(in, n, true);
        in += n * frameBytes_;
        frames -= n;
        frames_ += n;
        if (frames_ % hopFrames_ == 0) {
            double lufs = -HUGE_VAL;
            {
                const std::shared_lock measuring(StaticsLock::Get());
                ebur128_loudness_window(state_->st, 100, &lufs);
            }
            hops_.push_back(std::isfinite(lufs) ? LoudnessToEnergy(lufs) : 0.0);
        }
    }
}

void LoudnessMeter::addFrames(const std::uint8_t* in, std::size_t frames, bool measured) {
    const std::size_t count = frames * static_cast<std::size_t>(format_.channels);
    const std::shared_lock measuring(StaticsLock::Get());
    switch (format_.bitsPerSample) {
    case 8:
        // Unsigned bytes onto the 16-bit scale.
        for (std::size_t i = 0; i < count; ++i) {
            shorts_[i] = static_cast<std::int16_t>((in[i] - 128) * 256);
        }
        ebur128_add_frames_short(state_->st, shorts_.data(), frames);
        state_->truePeak.add(shorts_.data(), frames, 32768.0f, measured);
        break;
    case 16:
        for (std::size_t i = 0; i < count; ++i) {
            shorts_[i] = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
        }
        ebur128_add_frames_short(state_->st, shorts_.data(), frames);
        state_->truePeak.add(shorts_.data(), frames, 32768.0f, measured);
        break;
    default:
        // 24-bit packed: the sample in the top three bytes of an int.
        for (std::size_t i = 0; i < count; ++i) {
            ints_[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(in[3 * i]) << 8 |
                                                 static_cast<std::uint32_t>(in[3 * i + 1]) << 16 |
                                                 static_cast<std::uint32_t>(in[3 * i + 2]) << 24);
        }
        ebur128_add_frames_int(state_->st, ints_.data(), frames);
        state_->truePeak.add(ints_.data(), frames, 2147483648.0f, measured);
        break;
    }
}

LoudnessPart LoudnessMeter::part() const {
    LoudnessPart part;
    part.hopEnergies = hops_;
    part.truePeak = state_->truePeak.peak();
    part.frames = frames_;
    part.hopFrames = hopFrames_;
    return part;
}

TrackLoudness LoudnessMeter::result() const {
    const LoudnessPart whole = part();
    return LoudnessOfParts({&whole});
}

std::uint64_t LoudnessHopFrames(int sampleRate) {
    // libebur128's own 100 ms, rounded as it rounds it.
    return (static_cast<std::uint64_t>(sampleRate) + 5) / 10;
}

std::uint64_t LoudnessWarmUpFrames(int sampleRate) {
    // The K-weighting's slowest pole, of its 38 Hz high-pass, has decayed
    // by 10^-20 in 200 ms; the oversampler needs 11 frames.
    return 2 * LoudnessHopFrames(sampleRate);
}

namespace {

// The energies of the blocks of `length` hops, one every `every` hops, that
// pass the absolute gate, and their `sum`.
std::vector<double> GatedBlocks(const std::vector<double>& hops, std::size_t length,
                                std::size_t every, double& sum) {
    const double absoluteGate = LoudnessToEnergy(kAbsoluteGateLufs);
    std::vector<double> blocks;
    sum = 0.0;
    for (std::size_t k = length - 1; k < hops.size(); k += every) {
        double energy = 0.0;
        for (std::size_t j = k + 1 - length; j <= k; ++j) {
            energy += hops[j];
        }
        energy /= static_cast<double>(length);
        if (energy >= absoluteGate) {
            blocks.push_back(energy);
            sum += energy;
        }
    }
    return blocks;
}

} // namespace

TrackLoudness LoudnessOfParts(const std::vector<const LoudnessPart*>& parts) {
    std::vector<double> hops;
    TrackLoudness track;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const LoudnessPart& part = *parts[i];
        if (i + 1 < parts.size() && part.frames != part.hopEnergies.size() * part.hopFrames) {
            throw std::invalid_argument("a loudness part ends within a hop");
        }
        hops.insert(hops.end(), part.hopEnergies.begin(), part.hopEnergies.end());
        track.truePeak = std::max(track.truePeak, part.truePeak);
    }

    // The integrated loudness (BS.1770): the 400 ms blocks above the
    // absolute gate, then those within 10 LU of their mean.
    double sum = 0.0;
    const std::vector<double> blocks = GatedBlocks(hops, kBlockHops, 1, sum);
    if (!blocks.empty()) {
        const double threshold =
            sum / static_cast<double>(blocks.size()) * std::pow(10.0, kRelativeGateLu / 10.0);
        double gated = 0.0;
        std::size_t passed = 0;
        for (const double energy : blocks) {
            if (energy >= threshold) {
                gated += energy;
                ++passed;
            }
        }
        if (passed > 0) {
            track.integrated = EnergyToLoudness(gated / static_cast<double>(passed));
        }
    }
    track.blockEnergies.assign(blocks.begin(), blocks.end());

    // The loudness range (EBU Tech 3342): the 3 s blocks, one a second,
    // above the absolute gate, then those within 20 LU of their mean;
    // from the 10th to the 95th percentile of what is left.
    double shortSum = 0.0;
    std::vector<double> shortTerm = GatedBlocks(hops, kShortTermHops, kShortTermEvery, shortSum);
    if (!shortTerm.empty()) {
        std::sort(shortTerm.begin(), shortTerm.end());
        const double gate =
            shortSum / static_cast<double>(shortTerm.size()) * std::pow(10.0, kRangeGateLu / 10.0);
        const auto first = std::lower_bound(shortTerm.begin(), shortTerm.end(), gate);
        const auto left = static_cast<std::size_t>(shortTerm.end() - first);
        if (left > 0) {
            const auto at = [&](double percentile) {
                return first[static_cast<std::ptrdiff_t>(
                    static_cast<double>(left - 1) * percentile + 0.5)];
            };
            track.range = EnergyToLoudness(at(kRangeHigh)) - EnergyToLoudness(at(kRangeLow));
        }
    }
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

TrackLoudness MeasureTrackFile(const std::string& path) {
    SF_INFO info{};
    SndFile file(path.c_str(), SFM_READ, info);
    if (!file) {
        throw std::runtime_error("cannot read '" + path + "': " + file.error());
    }
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
        throw std::runtime_error("'" + path + "' is no mono or stereo track");
    }
    LoudnessMeter meter(WaveFormat{info.channels, 16, info.samplerate});
    constexpr sf_count_t kFrames = 16384;
    std::vector<short> samples(static_cast<std::size_t>(kFrames * info.channels));
    for (;;) {
        const sf_count_t frames = sf_readf_short(file.get(), samples.data(), kFrames);
        if (frames <= 0) {
            break;
        }
        meter.add(samples.data(), static_cast<std::size_t>(frames * info.channels) * sizeof(short));
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        throw std::runtime_error("cannot read '" + path + "': " + file.error());
    }
    return meter.result();
}

} // namespace kavoth::audio
