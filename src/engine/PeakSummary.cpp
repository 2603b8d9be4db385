#include "PeakSummary.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

// The vectors below never cross a call (their helpers are all inlined), so
// how a call would pass them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kavoth::engine {

namespace {

constexpr std::int16_t kLowest = std::numeric_limits<std::int16_t>::min();
constexpr std::int16_t kHighest = std::numeric_limits<std::int16_t>::max();

// The 16-bit value of the sample at `p`: the top two bytes of a wider
// sample, an 8-bit one moved to the signed scale.
inline std::int16_t SampleAt(const std::uint8_t* p, PcmEncoding encoding) {
    switch (encoding) {
    case PcmEncoding::Unsigned8:
        return static_cast<std::int16_t>((p[0] - 128) * 256);
    case PcmEncoding::Signed16:
        break;
    case PcmEncoding::Signed24:
        p += 1;
        break;
    case PcmEncoding::Signed32:
        p += 2;
        break;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void ScanSamples(const std::uint8_t* data, std::int64_t frames, int channels, PcmEncoding encoding,
                 std::int16_t* lo, std::int16_t* hi) {
    const int step = BytesPerSample(encoding);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const std::int16_t sample = SampleAt(data, encoding);
            lo[channel] = std::min(lo[channel], sample);
            hi[channel] = std::max(hi[channel], sample);
            data += step;
        }
    }
}

// 16-bit samples, 32 at a time: where the channel count divides 32 (mono,
// stereo, 4 channels...), 32 samples are whole frames, so lane k of the
// accumulators always sees channel k mod channels. Other counts take the
// sample-by-sample path.
// This is the path of every recorded track, and it has to keep up with the
// disk.
template <int N> struct LanesType;
template <> struct LanesType<32> { using type = std::int16_t __attribute__((vector_size(64))); };
template <> struct LanesType<16> { using type = std::int16_t __attribute__((vector_size(32))); };
template <> struct LanesType<8> { using type = std::int16_t __attribute__((vector_size(16))); };
template <> struct LanesType<4> { using type = std::int16_t __attribute__((vector_size(8))); };
template <> struct LanesType<2> { using type = std::int16_t __attribute__((vector_size(4))); };
template <int N> using LanesOf = typename LanesType<N>::type;
constexpr int kLanes = 32;
using Lanes = LanesOf<kLanes>;

// The clones are chosen by a resolver that the dynamic loader runs before
// any sanitizer's run-time is up; an instrumented resolver crashes there.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&                \
    !defined(__SANITIZE_THREAD__)
#define KAVOTH_PEAK_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define KAVOTH_PEAK_CLONES
#endif

template <int N, int From, std::size_t... I>
__attribute__((always_inline)) inline LanesOf<N / 2> HalfOf(const LanesOf<N>& lanes,
                                                            std::index_sequence<I...>) {
    return __builtin_shufflevector(lanes, lanes, (From + static_cast<int>(I))...);
}

// Folds the upper half of the lanes onto the lower half down to `channels`
// lanes (or fewer halvings when the channels do not divide the lanes), and
// takes what is left into the channels' extremes.
template <int N>
__attribute__((always_inline)) inline void FoldLanes(const LanesOf<N>& low, const LanesOf<N>& high,
                                                     int channels, std::int16_t* lo,
                                                     std::int16_t* hi) {
    if constexpr (N > 2) {
        if (N % (2 * channels) == 0) {
            constexpr auto half = std::make_index_sequence<N / 2>();
            const LanesOf<N / 2> lowA = HalfOf<N, 0>(low, half);
            const LanesOf<N / 2> lowB = HalfOf<N, N / 2>(low, half);
            const LanesOf<N / 2> highA = HalfOf<N, 0>(high, half);
            const LanesOf<N / 2> highB = HalfOf<N, N / 2>(high, half);
            FoldLanes<N / 2>(lowB < lowA ? lowB : lowA, highB > highA ? highB : highA, channels, lo,
                             hi);
            return;
        }
    }
    for (int lane = 0; lane < N; ++lane) {
        const int channel = lane % channels;
        lo[channel] = std::min(lo[channel], static_cast<std::int16_t>(low[lane]));
        hi[channel] = std::max(hi[channel], static_cast<std::int16_t>(high[lane]));
    }
}

__attribute__((always_inline)) inline void ScanSigned16(const std::uint8_t* data,
                                                        std::int64_t frames, int channels,
                                                        std::int16_t* lo, std::int16_t* hi) {
    const std::int64_t samples = frames * channels;
    std::int64_t done = 0;
    if (kLanes % channels == 0 && samples >= kLanes) {
        Lanes low;
        std::memcpy(&low, data, sizeof low);
        Lanes high = low;
        for (done = kLanes; done + kLanes <= samples; done += kLanes) {
            Lanes next;
            std::memcpy(&next, data + 2 * done, sizeof next);
            low = next < low ? next : low;
            high = next > high ? next : high;
        }
        FoldLanes<kLanes>(low, high, channels, lo, hi);
    }
    ScanSamples(data + 2 * done, (samples - done) / channels, channels, PcmEncoding::Signed16, lo,
                hi);
}

// Part of a block of 16-bit samples, into the channels' extremes.
KAVOTH_PEAK_CLONES
void ScanPart16(const std::uint8_t* data, std::int64_t frames, int channels, std::int16_t* lo,
                std::int16_t* hi) {
    ScanSigned16(data, frames, channels, lo, hi);
}

// The lowest (or highest) of lanes k, k + 2, k + 4... for k = 0 and 1.
template <int N, bool Highest>
__attribute__((always_inline)) inline LanesOf<2> FoldToTwo(const LanesOf<N>& lanes) {
    if constexpr (N == 2) {
        return lanes;
    } else {
        constexpr auto half = std::make_index_sequence<N / 2>();
        const LanesOf<N / 2> a = HalfOf<N, 0>(lanes, half);
        const LanesOf<N / 2> b = HalfOf<N, N / 2>(lanes, half);
        if constexpr (Highest) {
            return FoldToTwo<N / 2, Highest>(b > a ? b : a);
        } else {
            return FoldToTwo<N / 2, Highest>(b < a ? b : a);
        }
    }
}

// Whole blocks of mono or stereo, kept in vector registers from the first
// sample to the stored peaks.
template <int Channels>
__attribute__((always_inline)) inline void ScanBlocksOf(const std::uint8_t* data,
                                                        std::int64_t blocks, Peak* peaks) {
    constexpr int kSamples = PeakSummary::kBlockFrames * Channels;
    static_assert(kSamples % kLanes == 0);
    for (std::int64_t block = 0; block < blocks; ++block) {
        Lanes low;
        std::memcpy(&low, data, sizeof low);
        Lanes high = low;
        for (int at = kLanes; at < kSamples; at += kLanes) {
            Lanes next;
            std::memcpy(&next, data + 2 * at, sizeof next);
            low = next < low ? next : low;
            high = next > high ? next : high;
        }
        const LanesOf<2> low2 = FoldToTwo<kLanes, false>(low);
        const LanesOf<2> high2 = FoldToTwo<kLanes, true>(high);
        if constexpr (Channels == 2) {
            // Left {min, max}, then right: the order of Peak in memory.
            const LanesOf<4> pairs = __builtin_shufflevector(low2, high2, 0, 2, 1, 3);
            std::memcpy(static_cast<void*>(peaks), &pairs, sizeof pairs);
        } else {
            peaks[0] = {std::min<std::int16_t>(low2[0], low2[1]),
                        std::max<std::int16_t>(high2[0], high2[1])};
        }
        data += 2 * kSamples;
        peaks += Channels;
    }
}

// Whole blocks of 16-bit samples: the peaks of each, channel by channel.
KAVOTH_PEAK_CLONES
void ScanBlocks16(const std::uint8_t* data, std::int64_t blocks, int channels, Peak* peaks) {
    if (channels == 2) {
        ScanBlocksOf<2>(data, blocks, peaks);
        return;
    }
    if (channels == 1) {
        ScanBlocksOf<1>(data, blocks, peaks);
        return;
    }
    const std::int64_t blockBytes = std::int64_t{2} * PeakSummary::kBlockFrames * channels;
    for (std::int64_t block = 0; block < blocks; ++block) {
        std::int16_t lo[PeakSummary::kMaxChannels];
        std::int16_t hi[PeakSummary::kMaxChannels];
        std::fill_n(lo, channels, kHighest);
        std::fill_n(hi, channels, kLowest);
        ScanSigned16(data, PeakSummary::kBlockFrames, channels, lo, hi);
        for (int channel = 0; channel < channels; ++channel) {
            peaks[channel] = {lo[channel], hi[channel]};
        }
        data += blockBytes;
        peaks += channels;
    }
}

// Folds `count` peaks, `stride` apart, into `into`.
KAVOTH_PEAK_CLONES
void FoldPeaks(const Peak* peaks, std::int64_t count, std::int64_t stride, Peak& into) {
    std::int16_t lo = into.min;
    std::int16_t hi = into.max;
    for (std::int64_t i = 0; i < count; ++i) {
        lo = std::min(lo, peaks[i * stride].min);
        hi = std::max(hi, peaks[i * stride].max);
    }
    into = {lo, hi};
}

} // namespace

PeakSummary::PeakSummary(int channels, PcmEncoding encoding)
    : channels_(std::clamp(channels, 1, kMaxChannels)), encoding_(encoding),
      bytesPerFrame_(channels_ * BytesPerSample(encoding)),
      partialFrame_(static_cast<std::size_t>(bytesPerFrame_)) {}

PeakSummary::PeakSummary(const SampleLayout& layout)
    : PeakSummary(layout.mono() ? 1 : 2, layout.eightBit()        ? PcmEncoding::Unsigned8
                                         : layout.twentyFourBit() ? PcmEncoding::Signed24
                                                                  : PcmEncoding::Signed16) {}

PeakSummary PeakSummary::FromBlocks(int channels, std::int64_t frames, std::vector<Peak> peaks) {
    PeakSummary summary(channels, PcmEncoding::Signed16);
    const std::int64_t blocks = (frames + kBlockFrames - 1) / kBlockFrames;
    if (frames > 0 && channels == summary.channels_ &&
        static_cast<std::int64_t>(peaks.size()) == blocks * summary.channels_) {
        summary.frames_ = frames;
        summary.peaks_ = std::move(peaks);
    }
    return summary;
}

void PeakSummary::Reserve(std::int64_t frames) {
    const std::int64_t blocks = (frames + kBlockFrames - 1) / kBlockFrames;
    peaks_.reserve(static_cast<std::size_t>(blocks * channels_));
}

void PeakSummary::Append(const std::uint8_t* data, std::size_t bytes) {
    // Nothing read (an empty file) may come as no buffer at all.
    if (bytes == 0) {
        return;
    }
    if (partialBytes_ > 0) {
        const std::size_t take =
            std::min(bytes, static_cast<std::size_t>(bytesPerFrame_) - partialBytes_);
        std::memcpy(partialFrame_.data() + partialBytes_, data, take);
        partialBytes_ += take;
        data += take;
        bytes -= take;
        if (partialBytes_ < static_cast<std::size_t>(bytesPerFrame_)) {
            return;
        }
        partialBytes_ = 0;
        TakeFrames(partialFrame_.data(), 1);
    }
    const std::size_t whole = bytes / static_cast<std::size_t>(bytesPerFrame_);
    TakeFrames(data, static_cast<std::int64_t>(whole));
    partialBytes_ = bytes - whole * static_cast<std::size_t>(bytesPerFrame_);
    if (partialBytes_ > 0) {
        std::memcpy(partialFrame_.data(), data + whole * bytesPerFrame_, partialBytes_);
    }
}

void PeakSummary::TakeFrames(const std::uint8_t* data, std::int64_t frames) {
    while (frames > 0) {
        const int filled = static_cast<int>(frames_ % kBlockFrames);
        if (filled == 0 && frames >= kBlockFrames && encoding_ == PcmEncoding::Signed16) {
            // Whole blocks in one go: the way a track file is read.
            const std::int64_t blocks = frames / kBlockFrames;
            const std::size_t at = peaks_.size();
            peaks_.resize(at + static_cast<std::size_t>(blocks * channels_));
            ScanBlocks16(data, blocks, channels_, peaks_.data() + at);
            data += blocks * kBlockFrames * bytesPerFrame_;
            frames_ += blocks * kBlockFrames;
            frames -= blocks * kBlockFrames;
            continue;
        }
        if (filled == 0) {
            // A new block: any sample replaces these.
            peaks_.insert(peaks_.end(), static_cast<std::size_t>(channels_),
                          Peak{kHighest, kLowest});
        }
        const std::int64_t take = std::min<std::int64_t>(frames, kBlockFrames - filled);
        Peak* block = peaks_.data() + peaks_.size() - channels_;
        std::int16_t lo[kMaxChannels];
        std::int16_t hi[kMaxChannels];
        for (int channel = 0; channel < channels_; ++channel) {
            lo[channel] = block[channel].min;
            hi[channel] = block[channel].max;
        }
        if (encoding_ == PcmEncoding::Signed16) {
            ScanPart16(data, take, channels_, lo, hi);
        } else {
            ScanSamples(data, take, channels_, encoding_, lo, hi);
        }
        for (int channel = 0; channel < channels_; ++channel) {
            block[channel] = {lo[channel], hi[channel]};
        }
        data += take * bytesPerFrame_;
        frames_ += take;
        frames -= take;
    }
}

void PeakSummary::Reduce(int columns, std::vector<Peak>& out, int channel) const {
    out.assign(static_cast<std::size_t>(std::max(columns, 0)), Peak{});
    const std::int64_t blocks = Blocks();
    if (columns <= 0 || blocks == 0) {
        return;
    }
    const bool all = channel == kAllChannels || channels_ == 1;
    const int first = all ? 0 : std::clamp(channel, 0, channels_ - 1);
    for (int column = 0; column < columns; ++column) {
        const std::int64_t from = frames_ * column / columns;
        const std::int64_t to = frames_ * (column + 1) / columns;
        const std::int64_t firstBlock = std::min(from / kBlockFrames, blocks - 1);
        const std::int64_t endBlock =
            std::clamp((to + kBlockFrames - 1) / kBlockFrames, firstBlock + 1, blocks);
        Peak peak{kHighest, kLowest};
        const Peak* start = peaks_.data() + firstBlock * channels_ + first;
        if (all) {
            FoldPeaks(start, (endBlock - firstBlock) * channels_, 1, peak);
        } else {
            FoldPeaks(start, endBlock - firstBlock, channels_, peak);
        }
        out[static_cast<std::size_t>(column)] = peak;
    }
}

} // namespace kavoth::engine
