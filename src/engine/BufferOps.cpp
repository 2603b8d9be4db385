#include "engine/BufferOps.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KAVOTH_WIDE_VECTORS 1
#endif

namespace kavoth::engine {

namespace {

// The hot loops are also built for AVX2, picked at load time where the
// processor has it: twice the samples per instruction. The pick is made by a
// resolver that the dynamic loader runs before the thread sanitizer's
// run-time is up, and an instrumented resolver crashes there.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define KAVOTH_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAVOTH_VECTOR_CLONES
#endif

// The hot loops run over a count of samples rounded down to a multiple of
// 16, so that the compiler turns them into whole vector operations without
// a scalar epilogue (which -O2 would otherwise refuse to vectorise); the few
// samples after that go through the same per-sample code one by one.
constexpr std::size_t kBlock = 16;

// Magnitude sums run 32-bit within a fold: 65536 samples of at most 32768
// each stay below 2^31 before they are added into 64 bits.
constexpr std::size_t kPairsPerFold = 65536;

constexpr std::uint8_t kSilence8 = 128;

std::uint16_t LoadWord(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
    }
    return v;
}

void StoreWord(std::uint8_t* p, std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::big) {
        v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
    }
    std::memcpy(p, &v, sizeof v);
}

// |s| of a 16-bit sample; -32768 gives 32768.
std::uint32_t Magnitude16(const std::uint8_t* p) {
    const auto s = static_cast<std::int16_t>(LoadWord(p));
    return static_cast<std::uint32_t>(s < 0 ? -s : s);
}

// |s >> 8| of a 24-bit sample: the magnitude of its top 16 bits, the
// 16-bit scale the levels are taken on.
std::uint32_t Magnitude24(const std::uint8_t* p) {
    return Magnitude16(p + 1);
}

// |b - 128| of an 8-bit sample, on the 8-bit scale.
std::uint32_t Magnitude8(const std::uint8_t* p) {
    const int b = *p;
    return static_cast<std::uint32_t>(b < kSilence8 ? kSilence8 - b : b - kSilence8);
}

struct ParitySums {
    std::int64_t even = 0; // samples 0, 2, 4, ...: the left channel of stereo
    std::int64_t odd = 0;
};

// Sums the magnitudes of `samples` consecutive samples of `width` bytes,
// split by the parity of the sample index. Always inlined, so that each
// build of the callers below gets its own vector code.
template <std::size_t width, std::uint32_t (*magnitude)(const std::uint8_t*)>
[[gnu::always_inline]] inline ParitySums SumMagnitudes(const std::uint8_t* data,
                                                       std::size_t samples) {
    ParitySums sums;
    const std::size_t vectorPairs = samples / kBlock * (kBlock / 2);
    for (std::size_t start = 0; start < vectorPairs; start += kPairsPerFold) {
        const std::size_t count = std::min(vectorPairs - start, kPairsPerFold) / 8 * 8;
        const std::uint8_t* p = data + 2 * width * start;
        std::uint32_t even = 0;
        std::uint32_t odd = 0;
        for (std::size_t i = 0; i < count; ++i) {
            even += magnitude(p + 2 * width * i);
            odd += magnitude(p + 2 * width * i + width);
        }
        sums.even += even;
        sums.odd += odd;
    }
    for (std::size_t i = 2 * vectorPairs; i < samples; ++i) {
        (i % 2 == 0 ? sums.even : sums.odd) += magnitude(data + width * i);
    }
    return sums;
}

KAVOTH_VECTOR_CLONES ParitySums PortableSumMagnitudes16(const std::uint8_t* data,
                                                        std::size_t samples) {
    return SumMagnitudes<2, Magnitude16>(data, samples);
}

KAVOTH_VECTOR_CLONES ParitySums SumMagnitudes8(const std::uint8_t* data, std::size_t samples) {
    return SumMagnitudes<1, Magnitude8>(data, samples);
}

KAVOTH_VECTOR_CLONES ParitySums PortableSumMagnitudes24(const std::uint8_t* data,
                                                        std::size_t samples) {
    return SumMagnitudes<3, Magnitude24>(data, samples);
}

std::size_t WholeFrames(int bytes, const SampleLayout& layout) {
    return bytes > 0 ? static_cast<std::size_t>(bytes) / layout.bytesPerFrame() : 0;
}

std::size_t SampleCount(int bytes, const SampleLayout& layout) {
    return WholeFrames(bytes, layout) * (layout.mono() ? 1 : 2);
}

// round(p / 100) with ties to even.
std::int64_t DivideBy100Rounded(std::int64_t p) {
    const std::int64_t magnitude = p < 0 ? -p : p;
    std::int64_t q = magnitude / 100;
    const std::int64_t r = magnitude % 100;
    if (r > 50 || (r == 50 && q % 2 == 1)) {
        ++q;
    }
    return p < 0 ? -q : q;
}

std::int64_t ScaleAndLimit(std::int64_t sample, int percent, std::int64_t low, std::int64_t high) {
    return std::clamp(DivideBy100Rounded(sample * percent), low, high);
}

std::uint16_t MulHigh(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>((std::uint32_t{a} * b) >> 16);
}

// Exact round(s x V / 100), ties to even, limited to [-32768, 32767], in
// 16-bit integer operations only, so that eight or sixteen samples go
// through each vector instruction. For 0 <= V <= 65535.
//
// With u = |s| and V = 100 h + w, u x V / 100 = u h + u w / 100. The second
// term is computed in fixed point as u x W / 2^32 with W = ceil(w 2^32 / 100)
// split into 16-bit halves: its integer part comes out exact and its 16-bit
// fraction within one unit of the true one. The true fraction is a
// multiple of 1/100, so a tie (exactly 1/2) reads exactly 0x8000 and any
// other fraction lies at least 655 units away from 0x8000 and from 1 (the
// fraction never reaches 0xFFFF). |s| is capped first at a value whose result
// already saturates, so that no intermediate leaves 16 bits.
class VolumeGain16 {
public:
    static constexpr int kMaxPercent = 65535;

    // Out of line on purpose: once the compiler can bound the constants it
    // widens one of the high multiplies to 32 bits, which costs a dozen
    // shuffles per vector.
    [[gnu::noinline]] explicit VolumeGain16(int percent) {
        whole_ = static_cast<std::uint16_t>(percent / 100);
        const std::uint64_t w = static_cast<std::uint64_t>(percent % 100);
        const std::uint64_t fraction = ((w << 32) + 99) / 100;
        high_ = static_cast<std::uint16_t>(fraction >> 16);
        low_ = static_cast<std::uint16_t>(fraction & 0xFFFF);
        if (percent > 100) {
            const int cap = (32768 * 100 + percent - 1) / percent;
            lowest_ = static_cast<std::int16_t>(-cap);
            highest_ = static_cast<std::int16_t>(cap);
        }
    }

    std::uint16_t whole() const { return whole_; }
    std::uint16_t high() const { return high_; }
    std::uint16_t low() const { return low_; }
    // The largest |s| worth scaling: anything above saturates anyway.
    std::uint16_t magnitudeCap() const {
        return static_cast<std::uint16_t>(-static_cast<int>(lowest_));
    }

    std::uint16_t operator()(std::uint16_t raw) const {
        const auto s = std::clamp(static_cast<std::int16_t>(raw), lowest_, highest_);
        const std::uint16_t sign = s < 0 ? 0xFFFF : 0;
        const auto u = static_cast<std::uint16_t>((static_cast<std::uint16_t>(s) ^ sign) - sign);
        const auto productLow = static_cast<std::uint16_t>(u * high_);
        const auto fraction = static_cast<std::uint16_t>(productLow + MulHigh(u, low_));
        const std::uint16_t carry = fraction < productLow ? 1 : 0;
        const auto truncated = static_cast<std::uint16_t>(u * whole_ + MulHigh(u, high_) + carry);
        // Up when the fraction is above one half, or exactly one half with
        // an odd integer part: fraction + odd > 0x8000.
        const auto odd = static_cast<std::uint16_t>(truncated & 1);
        const std::uint16_t up = static_cast<std::uint16_t>(fraction + odd) > 0x8000 ? 1 : 0;
        auto r = static_cast<std::uint16_t>(truncated + up);
        // At most 32767 for a positive sample and 32768 for a negative one,
        // compared with the sign bit flipped because the vector minimum is
        // signed: the limits become -1 and 0.
        const auto flipped = static_cast<std::int16_t>(r ^ 0x8000);
        const auto flippedLimit = static_cast<std::int16_t>(~sign);
        r = static_cast<std::uint16_t>(static_cast<std::uint16_t>(std::min(flipped, flippedLimit)) ^
                                       0x8000);
        return static_cast<std::uint16_t>((r ^ sign) - sign);
    }

private:
    std::uint16_t whole_ = 0;
    std::uint16_t high_ = 0;
    std::uint16_t low_ = 0;
    std::int16_t lowest_ = -32768;
    std::int16_t highest_ = 32767;
};

#ifdef KAVOTH_WIDE_VECTORS

// GCC 12's own intrinsics header trips its uninitialised-value warning
// (the "undefined" vector it passes as the unused mask source).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// 512-bit versions of the 16-bit passes: 32 samples per instruction, the
// comparisons into mask registers, and the levels summed while the samples
// are at hand for the gain. Little-endian only, which every x86 is.
constexpr std::size_t kWideSamples = 32;

struct WideLevels {
    __m512i even;
    __m512i odd;
};

// Adds |s| of the 32 samples to the sums: the even sample of every pair in
// the low half of a 32-bit lane, the odd one in the high half.
__attribute__((target("avx512f,avx512bw"))) inline void AddMagnitudes(WideLevels& sums,
                                                                      __m512i magnitudes) {
    sums.even =
        _mm512_add_epi32(sums.even, _mm512_and_si512(magnitudes, _mm512_set1_epi32(0xFFFF)));
    sums.odd = _mm512_add_epi32(sums.odd, _mm512_srli_epi32(magnitudes, 16));
}

// The sum of the 16 lanes, each taken as unsigned 32 bits, in 64 bits.
__attribute__((target("avx512f,avx512bw"))) inline std::int64_t LaneSum(__m512i lanes) {
    const __m512i low = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(lanes));
    const __m512i high = _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(lanes, 1));
    return _mm512_reduce_add_epi64(_mm512_add_epi64(low, high));
}

__attribute__((target("avx512f,avx512bw"))) inline void Fold(const WideLevels& sums,
                                                             ParitySums& total) {
    total.even += LaneSum(sums.even);
    total.odd += LaneSum(sums.odd);
}

// The per-lane sums stay within 32 unsigned bits: 65536 vectors of at most
// 32768.
constexpr std::size_t kWideVectorsPerFold = 65536;

__attribute__((target("avx512f,avx512bw"))) ParitySums WideSumMagnitudes16(const std::uint8_t* data,
                                                                           std::size_t samples) {
    ParitySums total;
    const std::size_t vectors = samples / kWideSamples;
    for (std::size_t start = 0; start < vectors; start += kWideVectorsPerFold) {
        const std::size_t end = std::min(vectors, start + kWideVectorsPerFold);
        WideLevels sums{_mm512_setzero_si512(), _mm512_setzero_si512()};
        for (std::size_t v = start; v < end; ++v) {
            const __m512i s = _mm512_loadu_si512(data + 2 * kWideSamples * v);
            AddMagnitudes(sums, _mm512_abs_epi16(s));
        }
        Fold(sums, total);
    }
    for (std::size_t i = vectors * kWideSamples; i < samples; ++i) {
        (i % 2 == 0 ? total.even : total.odd) += Magnitude16(data + 2 * i);
    }
    return total;
}

// The scalar VolumeGain16 on 32 samples at once, step for step.
__attribute__((target("avx512f,avx512bw"))) ParitySums
WideSumAndScale16(std::uint8_t* data, std::size_t samples, const VolumeGain16& gain) {
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i half = _mm512_set1_epi16(static_cast<short>(0x8000));
    const __m512i whole = _mm512_set1_epi16(static_cast<short>(gain.whole()));
    const __m512i high = _mm512_set1_epi16(static_cast<short>(gain.high()));
    const __m512i low = _mm512_set1_epi16(static_cast<short>(gain.low()));
    const __m512i cap = _mm512_set1_epi16(static_cast<short>(gain.magnitudeCap()));
    const __m512i positiveLimit = _mm512_set1_epi16(32767);
    const __m512i zero = _mm512_setzero_si512();

    ParitySums total;
    const std::size_t vectors = samples / kWideSamples;
    for (std::size_t start = 0; start < vectors; start += kWideVectorsPerFold) {
        const std::size_t end = std::min(vectors, start + kWideVectorsPerFold);
        WideLevels sums{zero, zero};
        for (std::size_t v = start; v < end; ++v) {
            std::uint8_t* p = data + 2 * kWideSamples * v;
            const __m512i s = _mm512_loadu_si512(p);
            const __mmask32 negative = _mm512_movepi16_mask(s);
            const __m512i magnitude = _mm512_abs_epi16(s);
            AddMagnitudes(sums, magnitude);

            const __m512i u = _mm512_min_epu16(magnitude, cap);
            const __m512i productLow = _mm512_mullo_epi16(u, high);
            const __m512i fraction = _mm512_add_epi16(productLow, _mm512_mulhi_epu16(u, low));
            const __mmask32 carry = _mm512_cmplt_epu16_mask(fraction, productLow);
            __m512i r = _mm512_add_epi16(_mm512_mullo_epi16(u, whole), _mm512_mulhi_epu16(u, high));
            r = _mm512_mask_add_epi16(r, carry, r, one);
            const __m512i odd = _mm512_and_si512(r, one);
            const __mmask32 up = _mm512_cmpgt_epu16_mask(_mm512_add_epi16(fraction, odd), half);
            r = _mm512_mask_add_epi16(r, up, r, one);
            // At most 32767 up, 32768 down.
            r = _mm512_min_epu16(
                r, _mm512_mask_add_epi16(positiveLimit, negative, positiveLimit, one));
            _mm512_storeu_si512(p, _mm512_mask_sub_epi16(r, negative, zero, r));
        }
        Fold(sums, total);
    }
    for (std::size_t i = vectors * kWideSamples; i < samples; ++i) {
        std::uint8_t* p = data + 2 * i;
        (i % 2 == 0 ? total.even : total.odd) += Magnitude16(p);
        StoreWord(p, gain(LoadWord(p)));
    }
    return total;
}

bool WideVectorsAvailable() {
    // Runs during static initialisation, possibly before the runtime has
    // read the processor's features by itself.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

bool useWide = WideVectorsAvailable();

#pragma GCC diagnostic pop

#endif

KAVOTH_VECTOR_CLONES void ApplyGain16(std::uint8_t* data, std::size_t samples, int percent) {
    if (percent < 0 || percent > VolumeGain16::kMaxPercent) {
        for (std::size_t i = 0; i < samples; ++i) {
            const auto s = static_cast<std::int16_t>(LoadWord(data + 2 * i));
            StoreWord(data + 2 * i,
                      static_cast<std::uint16_t>(ScaleAndLimit(s, percent, -32768, 32767)));
        }
        return;
    }
    const VolumeGain16 gain(percent);
    const std::size_t blocks = samples / kBlock;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint8_t* p = data + 2 * kBlock * b;
        for (std::size_t j = 0; j < kBlock; ++j) {
            StoreWord(p + 2 * j, gain(LoadWord(p + 2 * j)));
        }
    }
    for (std::size_t i = blocks * kBlock; i < samples; ++i) {
        StoreWord(data + 2 * i, gain(LoadWord(data + 2 * i)));
    }
}

constexpr std::int32_t kLowest24 = -(1 << 23);
constexpr std::int32_t kHighest24 = (1 << 23) - 1;

std::int32_t Load24(const std::uint8_t* p) {
    const std::uint32_t u = p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
    return static_cast<std::int32_t>(u << 8) >> 8;
}

void Store24(std::uint8_t* p, std::int32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
}

// Exact round(s x V / 100), ties to even, limited to the 24-bit range, in
// double arithmetic. For |s| <= 2^23 and V < 2^29 the product s x V is
// exact (below 2^52) and so is a quotient with a fraction of one half; any
// other quotient lies at least 1/100 from a half, more than the error of the
// division (below 2^-7 for quotients below 2^46). Adding and taking away
// 1.5 x 2^52 then rounds to the nearest integer with ties to even, in the
// default rounding mode, for every magnitude below 2^51.
class VolumeGain24 {
public:
    static constexpr int kMaxPercent = (1 << 29) - 1;

    explicit VolumeGain24(int percent) : percent_(percent) {}

    std::int32_t operator()(std::int32_t s) const {
        constexpr double kRound = 6755399441055744.0; // 1.5 x 2^52
        const double scaled = static_cast<double>(s) * percent_ / 100.0;
        const double rounded = (scaled + kRound) - kRound;
        return static_cast<std::int32_t>(
            std::clamp(rounded, double{kLowest24}, double{kHighest24}));
    }

private:
    double percent_;
};

KAVOTH_VECTOR_CLONES void PortableApplyGain24(std::uint8_t* data, std::size_t samples,
                                              int percent) {
    if (percent < 0 || percent > VolumeGain24::kMaxPercent) {
        for (std::size_t i = 0; i < samples; ++i) {
            Store24(data + 3 * i, static_cast<std::int32_t>(ScaleAndLimit(
                                      Load24(data + 3 * i), percent, kLowest24, kHighest24)));
        }
        return;
    }
    const VolumeGain24 gain(percent);
    const std::size_t blocks = samples / kBlock;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint8_t* p = data + 3 * kBlock * b;
        for (std::size_t j = 0; j < kBlock; ++j) {
            Store24(p + 3 * j, gain(Load24(p + 3 * j)));
        }
    }
    for (std::size_t i = blocks * kBlock; i < samples; ++i) {
        Store24(data + 3 * i, gain(Load24(data + 3 * i)));
    }
}

#ifdef KAVOTH_WIDE_VECTORS

// 24-bit samples on 256-bit vectors, where the processor has them: three
// bytes a sample do not suit the compiler's own vector code, so the
// samples are moved into 16-bit or 32-bit lanes by byte shuffles within
// each 128-bit half. Little-endian only, which every x86 is.

// Sample k of eight (24 bytes) has its top 16 bits at bytes 3k + 1 and
// 3k + 2. The low half of a vector reads from bytes 0 and 8 of the eight,
// the high half from 24 and 32 of sixteen; -1 makes a zero byte.
__attribute__((target("avx2"))) inline __m256i TopWords(const std::uint8_t* p) {
    const __m256i first = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24)), 1);
    const __m256i second = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 1);
    // Samples 0 to 3 from the first read, 4 to 7 (bytes 12 to 23, read from
    // byte 8 on) from the second.
    const __m256i pickFirst =
        _mm256_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 5, 7, 8,
                         10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i pickSecond =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 5, 6, 8, 9, 11, 12, 14, 15, -1, -1, -1, -1,
                         -1, -1, -1, -1, 5, 6, 8, 9, 11, 12, 14, 15);
    return _mm256_or_si256(_mm256_shuffle_epi8(first, pickFirst),
                           _mm256_shuffle_epi8(second, pickSecond));
}

// Sixteen samples (48 bytes) a step, their magnitudes summed in 32-bit
// lanes as the 16-bit sums are: the even sample of a pair in the low half.
__attribute__((target("avx2"))) ParitySums Avx2SumMagnitudes24(const std::uint8_t* data,
                                                               std::size_t samples) {
    constexpr std::size_t kStep = 16;
    constexpr std::size_t kStepsPerFold = 65536; // 32768 at most per lane and step
    const __m256i lowHalves = _mm256_set1_epi32(0xFFFF);
    ParitySums total;
    const std::size_t steps = samples / kStep;
    for (std::size_t start = 0; start < steps; start += kStepsPerFold) {
        const std::size_t end = std::min(steps, start + kStepsPerFold);
        __m256i even = _mm256_setzero_si256();
        __m256i odd = _mm256_setzero_si256();
        for (std::size_t v = start; v < end; ++v) {
            const __m256i magnitudes = _mm256_abs_epi16(TopWords(data + 3 * kStep * v));
            even = _mm256_add_epi32(even, _mm256_and_si256(magnitudes, lowHalves));
            odd = _mm256_add_epi32(odd, _mm256_srli_epi32(magnitudes, 16));
        }
        alignas(32) std::uint32_t lanes[2][8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), even);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), odd);
        for (int i = 0; i < 8; ++i) {
            total.even += lanes[0][i];
            total.odd += lanes[1][i];
        }
    }
    for (std::size_t i = steps * kStep; i < samples; ++i) {
        (i % 2 == 0 ? total.even : total.odd) += Magnitude24(data + 3 * i);
    }
    return total;
}

// VolumeGain24 on eight samples in 32-bit integer lanes, with the same
// results. With u = |s| capped at a value whose result already
// saturates, u x V stays below 2^31; its quotient by 100 comes from a
// 32 x 32-bit multiplication by ceil(2^37 / 100), exact for every 32-bit
// dividend, and the remainder decides the rounding: up above 50, and at 50
// when the quotient is odd.
struct Gain24Lanes {
    __m256i percent;
    __m256i cap;
};

__attribute__((target("avx2"))) inline Gain24Lanes MakeGain24Lanes(int percent) {
    const std::int64_t cap =
        percent > 100 ? ((std::int64_t{1} << 23) * 100 + percent - 1) / percent : 1 << 23;
    return {_mm256_set1_epi32(percent), _mm256_set1_epi32(static_cast<int>(cap))};
}

__attribute__((target("avx2"))) inline __m256i ScaleEight24(__m256i s, const Gain24Lanes& gain) {
    const __m256i magic = _mm256_set1_epi32(1374389535); // ceil(2^37 / 100)
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i u = _mm256_min_epu32(_mm256_abs_epi32(s), gain.cap);
    const __m256i product = _mm256_mullo_epi32(u, gain.percent);
    // Even lanes: the quotient in the low half of the 64-bit product shifted
    // by 37; odd lanes: in its high half, after a shift by 5.
    const __m256i evenQuotient = _mm256_srli_epi64(_mm256_mul_epu32(product, magic), 37);
    const __m256i oddQuotient =
        _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(product, 32), magic), 5);
    const __m256i quotient = _mm256_blend_epi32(evenQuotient, oddQuotient, 0xAA);
    const __m256i remainder =
        _mm256_sub_epi32(product, _mm256_mullo_epi32(quotient, _mm256_set1_epi32(100)));
    // Up where remainder + (quotient & 1) > 50; the comparison gives -1.
    const __m256i up = _mm256_cmpgt_epi32(
        _mm256_add_epi32(remainder, _mm256_and_si256(quotient, one)), _mm256_set1_epi32(50));
    __m256i r = _mm256_sub_epi32(quotient, up);
    // At most 2^23 - 1 up, 2^23 down.
    const __m256i negative = _mm256_srli_epi32(s, 31);
    r = _mm256_min_epu32(r, _mm256_add_epi32(_mm256_set1_epi32(kHighest24), negative));
    return _mm256_sign_epi32(r, s);
}

// Eight samples (24 bytes) a step, read four to each 128-bit half as
// sign-extended 32-bit values (the three bytes at the top of a lane, then
// an arithmetic shift). Each read takes 16 bytes, 4 past the step's end.
__attribute__((target("avx2"))) void Avx2ApplyGain24(std::uint8_t* data, std::size_t samples,
                                                     int percent) {
    constexpr std::size_t kStep = 8;
    const __m256i widen = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                           0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m256i narrow = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const Gain24Lanes gain = MakeGain24Lanes(percent);
    // Steps whose reads stay within the samples.
    const std::size_t steps = samples >= 2 ? (samples - 2) / kStep : 0;
    for (std::size_t v = 0; v < steps; ++v) {
        std::uint8_t* p = data + 3 * kStep * v;
        const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
        const __m256i values = _mm256_srai_epi32(_mm256_shuffle_epi8(bytes, widen), 8);
        const __m256i packed = _mm256_shuffle_epi8(ScaleEight24(values, gain), narrow);
        const __m128i first = _mm256_castsi256_si128(packed);
        const __m128i second = _mm256_extracti128_si256(packed, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), first);
        const std::uint32_t firstTail = static_cast<std::uint32_t>(_mm_extract_epi32(first, 2));
        std::memcpy(p + 8, &firstTail, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 12), second);
        const std::uint32_t secondTail = static_cast<std::uint32_t>(_mm_extract_epi32(second, 2));
        std::memcpy(p + 20, &secondTail, 4);
    }
    PortableApplyGain24(data + 3 * kStep * steps, samples - kStep * steps, percent);
}

bool Avx2Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool useAvx2 = Avx2Available();

#endif

ParitySums SumMagnitudes24(const std::uint8_t* data, std::size_t samples) {
#ifdef KAVOTH_WIDE_VECTORS
    if (useAvx2) {
        return Avx2SumMagnitudes24(data, samples);
    }
#endif
    return PortableSumMagnitudes24(data, samples);
}

void ApplyGain24(std::uint8_t* data, std::size_t samples, int percent) {
#ifdef KAVOTH_WIDE_VECTORS
    if (useAvx2 && percent >= 0 && percent <= VolumeGain24::kMaxPercent) {
        Avx2ApplyGain24(data, samples, percent);
        return;
    }
#endif
    PortableApplyGain24(data, samples, percent);
}

void ApplyGain8(std::uint8_t* data, std::size_t samples, int percent) {
    for (std::size_t i = 0; i < samples; ++i) {
        const std::int64_t centred = data[i] - kSilence8;
        data[i] = static_cast<std::uint8_t>(ScaleAndLimit(centred, percent, -128, 127) + kSilence8);
    }
}

ParitySums SumMagnitudes16(const std::uint8_t* data, std::size_t samples) {
#ifdef KAVOTH_WIDE_VECTORS
    if (useWide) {
        return WideSumMagnitudes16(data, samples);
    }
#endif
    return PortableSumMagnitudes16(data, samples);
}

// The magnitude sums of the samples as they were, and the samples scaled.
ParitySums SumAndScale16(std::uint8_t* data, std::size_t samples, int percent) {
#ifdef KAVOTH_WIDE_VECTORS
    if (useWide && percent >= 0 && percent <= VolumeGain16::kMaxPercent) {
        return WideSumAndScale16(data, samples, VolumeGain16(percent));
    }
#endif
    const ParitySums sums = PortableSumMagnitudes16(data, samples);
    ApplyGain16(data, samples, percent);
    return sums;
}

ParitySums SumAndScale24(std::uint8_t* data, std::size_t samples, int percent) {
    const ParitySums sums = SumMagnitudes24(data, samples);
    ApplyGain24(data, samples, percent);
    return sums;
}

ParitySums SumAndScale8(std::uint8_t* data, std::size_t samples, int percent) {
    const ParitySums sums = SumMagnitudes8(data, samples);
    ApplyGain8(data, samples, percent);
    return sums;
}

// The levels from the magnitude sums of a buffer of `bytes` bytes.
LevelPair LevelsFromSums(const ParitySums& sums, int bytes, const SampleLayout& layout) {
    const double scale = layout.eightBit() ? 256.0 : 1.0;
    const double denominator = 16.0 * bytes / layout.bytesPerFrame();
    if (layout.mono()) {
        const double level = static_cast<double>(sums.even + sums.odd) * scale / denominator;
        return {level, level};
    }
    return {static_cast<double>(sums.even) * scale / denominator,
            static_cast<double>(sums.odd) * scale / denominator};
}

} // namespace

LevelPair BufferLevels(const std::uint8_t* data, int bytes, const SampleLayout& layout) {
    const std::size_t samples = SampleCount(bytes, layout);
    if (samples == 0) {
        return {};
    }
    if (layout.eightBit()) {
        return LevelsFromSums(SumMagnitudes8(data, samples), bytes, layout);
    }
    if (layout.twentyFourBit()) {
        return LevelsFromSums(SumMagnitudes24(data, samples), bytes, layout);
    }
    return LevelsFromSums(SumMagnitudes16(data, samples), bytes, layout);
}

double BufferLevel(const std::uint8_t* data, Channel channel, int bytes,
                   const SampleLayout& layout) {
    const LevelPair levels = BufferLevels(data, bytes, layout);
    return channel == Channel::Left ? levels.left : levels.right;
}

void MuteChannel(std::uint8_t* data, Channel channel, int bytes, const SampleLayout& layout) {
    const std::size_t frames = WholeFrames(bytes, layout);
    const std::size_t stride = static_cast<std::size_t>(layout.bytesPerFrame());
    const std::size_t offset = layout.mono() || channel == Channel::Left
                                   ? 0
                                   : static_cast<std::size_t>(layout.bytesPerSample());
    std::uint8_t* p = data + offset;
    if (layout.eightBit()) {
        for (std::size_t f = 0; f < frames; ++f) {
            p[f * stride] = kSilence8;
        }
    } else if (layout.twentyFourBit()) {
        for (std::size_t f = 0; f < frames; ++f) {
            Store24(p + f * stride, 0);
        }
    } else {
        for (std::size_t f = 0; f < frames; ++f) {
            StoreWord(p + f * stride, 0);
        }
    }
}

void ApplyVolumeGain(std::uint8_t* data, int bytes, int percent, const SampleLayout& layout) {
    if (percent == 100) {
        return;
    }
    const std::size_t samples = SampleCount(bytes, layout);
    if (layout.eightBit()) {
        ApplyGain8(data, samples, percent);
    } else if (layout.twentyFourBit()) {
        ApplyGain24(data, samples, percent);
    } else {
        SumAndScale16(data, samples, percent);
    }
}

LevelPair MeasureAndApplyGain(std::uint8_t* data, int bytes, int percent,
                              const SampleLayout& layout) {
    if (percent == 100) {
        return BufferLevels(data, bytes, layout);
    }
    const std::size_t samples = SampleCount(bytes, layout);
    if (samples == 0) {
        return {};
    }
    if (layout.eightBit()) {
        return LevelsFromSums(SumAndScale8(data, samples, percent), bytes, layout);
    }
    if (layout.twentyFourBit()) {
        return LevelsFromSums(SumAndScale24(data, samples, percent), bytes, layout);
    }
    return LevelsFromSums(SumAndScale16(data, samples, percent), bytes, layout);
}

void UseWideVectors(bool use) {
#ifdef KAVOTH_WIDE_VECTORS
    useWide = use && WideVectorsAvailable();
    useAvx2 = use && Avx2Available();
#else
    (void)use;
#endif
}

} // namespace kavoth::engine
