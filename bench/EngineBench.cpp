// Cost of the whole per-buffer path on a default recording buffer (8096
// bytes of 16-bit stereo: the recording session's state, both levels, the
// ring step, the decision and the gain at 150 %), next to a plain copy of
// the same buffer. After the runs a line gives the path's time as a multiple
// of the copy's.
#include "engine/BufferOps.h"
#include "engine/RecordingSession.h"
#include "engine/SampleLayout.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace kavoth::engine;

namespace {

constexpr int kBufferBytes = 8096;
const char* const kPathName = "BM_BufferPath";
const char* const kCopyName = "BM_BufferCopy";

// A 440 Hz tone at half scale on the left, a quieter 660 Hz one on the right.
std::vector<std::uint8_t> ToneBuffer() {
    std::vector<std::uint8_t> buffer(kBufferBytes);
    for (int frame = 0; frame < kBufferBytes / 4; ++frame) {
        const double t = frame / 44100.0;
        const auto left =
            static_cast<std::int16_t>(16384 * std::sin(2 * std::numbers::pi * 440 * t));
        const auto right =
            static_cast<std::int16_t>(8192 * std::sin(2 * std::numbers::pi * 660 * t));
        std::memcpy(&buffer[4 * frame], &left, 2);
        std::memcpy(&buffer[4 * frame + 2], &right, 2);
    }
    return buffer;
}

void BM_BufferPath(benchmark::State& state) {
    std::vector<std::uint8_t> buffer = ToneBuffer();
    SplitSettings settings;
    settings.autoTrack = true;
    settings.minSec = 10;
    settings.volume = 150;
    // The second track of a recording, so that the end-of-source rule has a
    // track before it to compare with.
    RecordingSession session;
    session.Record();
    const TrackId first = session.TrackStarted(176400, std::nullopt);
    session.RecorderStopped();
    session.Record();
    session.TrackStarted(176400, first);
    // Past the minimum length, so that the ring is fed.
    for (int i = 0; i < 60 * 176400 / kBufferBytes; ++i) {
        session.ProcessBuffer(buffer.data(), kBufferBytes, kStereo16, settings);
    }
    for (auto _ : state) {
        // The gain works on the scaled data of the previous round; its cost
        // does not depend on the sample values.
        BufferAction action =
            session.ProcessBuffer(buffer.data(), kBufferBytes, kStereo16, settings);
        benchmark::DoNotOptimize(action);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBufferBytes);
}
BENCHMARK(BM_BufferPath);

// The same on the portable vector code, for processors without 512-bit
// vectors.
void BM_BufferPathPortable(benchmark::State& state) {
    UseWideVectors(false);
    BM_BufferPath(state);
    UseWideVectors(true);
}
BENCHMARK(BM_BufferPathPortable);

// The two passes that make up most of the path, for reference.
void BM_Levels(benchmark::State& state) {
    const std::vector<std::uint8_t> buffer = ToneBuffer();
    for (auto _ : state) {
        LevelPair levels = BufferLevels(buffer.data(), kBufferBytes, kStereo16);
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(BM_Levels);

void BM_Gain150(benchmark::State& state) {
    std::vector<std::uint8_t> buffer = ToneBuffer();
    for (auto _ : state) {
        ApplyVolumeGain(buffer.data(), kBufferBytes, 150, kStereo16);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Gain150);

void BM_BufferCopy(benchmark::State& state) {
    const std::vector<std::uint8_t> source = ToneBuffer();
    std::vector<std::uint8_t> target(kBufferBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kBufferBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBufferBytes);
}
BENCHMARK(BM_BufferCopy);

// Keeps the per-iteration times of each benchmark (the median when runs are
// repeated) so that the ratio can be printed once everything has run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") {
                continue;
            }
            Times& times = times_[name];
            if (aggregate || !times.fromMedian) {
                times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), aggregate};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio() const {
        const auto path = times_.find(kPathName);
        const auto copy = times_.find(kCopyName);
        if (path == times_.end() || copy == times_.end() || copy->second.cpu <= 0 ||
            copy->second.real <= 0) {
            return;
        }
        char line[160];
        std::snprintf(line, sizeof line,
                      "Per-buffer path / memcpy of %d bytes: %.1fx CPU time, %.1fx real time "
                      "(goal: within 3x)\n",
                      kBufferBytes, path->second.cpu / copy->second.cpu,
                      path->second.real / copy->second.real);
        GetOutputStream() << line << std::flush;
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
        bool fromMedian = false;
    };
    std::map<std::string, Times> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
