// The loudness meter's cost per second of sound, 44.1 kHz 16-bit stereo, as
// the recorder's writer thread and the splitter pay it: the whole meter on a
// steady full-level tone (where no stretch can be skipped by the true-peak
// search) and on noise whose level changes (closer to music), beside
// libebur128 measuring the loudness alone and with its own true peak.
// "per_audio_s" is the time per second of sound; 2 ms is 0.2 % of a core.
#include "audio/LoudnessMeter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using kavoth::audio::LoudnessMeter;
using kavoth::audio::WaveFormat;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 20;
// The recorder's buffer.
constexpr std::size_t kBufferBytes = 8096;

std::vector<std::uint8_t> Sound(bool noise) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kRate) * kSeconds * 4);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
        double v = 0.0;
        if (noise) {
            seed = seed * 1664525u + 1013904223u;
            const double level =
                0.05 + 0.4 * std::fabs(std::sin(static_cast<double>(i) / 400000.0));
            v = level * (static_cast<double>(seed) / 2147483648.0 - 1.0);
        } else {
            v = 0.9 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i / 2) / kRate);
        }
        const auto s = static_cast<std::int16_t>(std::lround(v * 32767.0));
        bytes[2 * i] = static_cast<std::uint8_t>(s & 0xff);
        bytes[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xff);
    }
    return bytes;
}

void Report(benchmark::State& state) {
    // Seconds of work per second of sound: "2m" is 2 ms, 0.2 % of a core.
    state.counters["per_audio_s"] = benchmark::Counter(
        kSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Meter(benchmark::State& state) {
    const auto sound = Sound(state.range(0) != 0);
    for (auto _ : state) {
        LoudnessMeter meter(WaveFormat{2, 16, kRate});
        for (std::size_t at = 0; at < sound.size(); at += kBufferBytes) {
            meter.add(sound.data() + at, std::min(kBufferBytes, sound.size() - at));
        }
        benchmark::DoNotOptimize(meter.result());
    }
    Report(state);
}
BENCHMARK(BM_Meter)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Libebur128(benchmark::State& state) {
    const auto sound = Sound(false);
    std::vector<short> samples(sound.size() / 2);
    std::memcpy(samples.data(), sound.data(), sound.size());
    const int mode = state.range(0) != 0
                         ? EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK
                         : EBUR128_MODE_I | EBUR128_MODE_LRA;
    for (auto _ : state) {
        ebur128_state* st = ebur128_init(2, kRate, mode);
        const std::size_t frames = kBufferBytes / 4;
        for (std::size_t at = 0; at < samples.size() / 2; at += frames) {
            ebur128_add_frames_short(st, samples.data() + 2 * at,
                                     std::min(frames, samples.size() / 2 - at));
        }
        double out = 0;
        ebur128_loudness_global(st, &out);
        benchmark::DoNotOptimize(out);
        ebur128_destroy(&st);
    }
    Report(state);
}
BENCHMARK(BM_Libebur128)->ArgName("true_peak")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
