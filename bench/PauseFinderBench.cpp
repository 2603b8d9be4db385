// Finding the pauses of a 60-minute 16-bit stereo track at 44100 Hz: the
// finder is fed the same 30 seconds (a song and a pause of hiss) 120 times
// in 1 MiB blocks, as the file splitter reads a file. Run with the default
// time gate of 8 buffers and with the longest one the options allow.
#include "engine/PauseFinder.h"
#include "engine/SampleLayout.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace kavoth::engine;

namespace {

constexpr int kRate = 44100;
constexpr int kRounds = 120; // of 30 s each: 60 minutes

std::vector<std::uint8_t> HalfMinute() {
    std::vector<std::uint8_t> bytes;
    std::uint32_t seed = 1;
    for (int frame = 0; frame < 30 * kRate; ++frame) {
        int value = 0;
        if (frame < 27 * kRate) {
            value =
                static_cast<int>(12000 * std::sin(2 * std::numbers::pi * 440.0 * frame / kRate));
        } else {
            seed = seed * 1664525U + 1013904223U;
            value = static_cast<int>(seed >> 24) - 128;
        }
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    }
    return bytes;
}

void BM_PauseFinder60Minutes(benchmark::State& state) {
    const std::vector<std::uint8_t> pattern = HalfMinute();
    SplitSettings settings;
    settings.timeGate = static_cast<int>(state.range(0));
    settings.minSec = 10;
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::size_t pauses = 0;
    for (auto _ : state) {
        PauseFinder finder(settings, kStereo16, kRate);
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t at = 0; at < pattern.size(); at += kBlock) {
                finder.Feed(pattern.data() + at, std::min(kBlock, pattern.size() - at));
            }
        }
        finder.Finish();
        pauses = finder.Pauses().size();
        benchmark::DoNotOptimize(pauses);
    }
    state.counters["pauses"] = static_cast<double>(pauses);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pattern.size()) *
                            kRounds);
}
BENCHMARK(BM_PauseFinder60Minutes)->Arg(8)->Arg(1951)->Unit(benchmark::kMillisecond);

} // namespace
