// Cost of the whole per-buffer path on a default recording buffer (8096
// bytes of 16-bit stereo: the recording session's state, both levels, the
// ring step, the decision and the gain at 150 %), next to a plain copy of
// the same buffer. After the runs a line gives the path's time as a multiple
// of the copy's. The same path and its passes run on 24-bit stereo too, in
// a buffer of the same frames (12144 bytes), and a last line gives their
// time per byte as a multiple of the 16-bit one's.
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
constexpr int kBufferFrames = kBufferBytes / 4;
constexpr SampleLayout kStereo24{2, 24};
const char* const kPathName = "BM_BufferPath";
const char* const kCopyName = "BM_BufferCopy";
// The 24-bit runs and the 16-bit ones they are compared with.
const char* const kDepthPairs[][2] = {{"BM_BufferPath24", "BM_BufferPath"},
                                      {"BM_Levels24", "BM_Levels"},
                                      {"BM_Gain150_24", "BM_Gain150"}};

int BufferBytes(const SampleLayout& layout) {
    return kBufferFrames * layout.bytesPerFrame();
}

// A 440 Hz tone at half scale on the left, a quieter 660 Hz one on the right.
std::vector<std::uint8_t> ToneBuffer(const SampleLayout& layout = kStereo16) {
    const int width = layout.bytesPerSample();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(BufferBytes(layout)));
    const double full = width == 3 ? 8388608.0 : 32768.0;
    for (int frame = 0; frame < kBufferFrames; ++frame) {
        const double t = frame / 44100.0;
        const auto left =
            static_cast<std::int32_t>(full / 2 * std::sin(2 * std::numbers::pi * 440 * t));
        const auto right =
            static_cast<std::int32_t>(full / 4 * std::sin(2 * std::numbers::pi * 660 * t));
        for (int i = 0; i < width; ++i) {
            buffer[static_cast<std::size_t>(2 * width * frame + i)] =
                static_cast<std::uint8_t>(left >> (8 * i));
            buffer[static_cast<std::size_t>(2 * width * frame + width + i)] =
                static_cast<std::uint8_t>(right >> (8 * i));
        }
    }
    return buffer;
}

void BufferPath(benchmark::State& state, const SampleLayout& layout) {
    std::vector<std::uint8_t> buffer = ToneBuffer(layout);
    const int bytes = BufferBytes(layout);
    const int bytesPerSecond = 44100 * layout.bytesPerFrame();
    SplitSettings settings;
    settings.autoTrack = true;
    settings.minSec = 10;
    settings.volume = 150;
    // The second track of a recording, so that the end-of-source rule has a
    // track before it to compare with.
    RecordingSession session;
    session.Record();
    const TrackId first = session.TrackStarted(bytesPerSecond, std::nullopt);
    session.RecorderStopped();
    session.Record();
    session.TrackStarted(bytesPerSecond, first);
    // Past the minimum length, so that the ring is fed.
    for (int i = 0; i < 60 * 44100 / kBufferFrames; ++i) {
        session.ProcessBuffer(buffer.data(), bytes, layout, settings);
    }
    for (auto _ : state) {
        // The gain works on the scaled data of the previous round; its cost
        // does not depend on the sample values.
        BufferAction action = session.ProcessBuffer(buffer.data(), bytes, layout, settings);
        benchmark::DoNotOptimize(action);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_BufferPath(benchmark::State& state) {
    BufferPath(state, kStereo16);
}
BENCHMARK(BM_BufferPath);

void BM_BufferPath24(benchmark::State& state) {
    BufferPath(state, kStereo24);
}
BENCHMARK(BM_BufferPath24);

// The same on the portable vector code, for processors without 512-bit
// vectors.
void BM_BufferPathPortable(benchmark::State& state) {
    UseWideVectors(false);
    BM_BufferPath(state);
    UseWideVectors(true);
}
BENCHMARK(BM_BufferPathPortable);

// The two passes that make up most of the path, for reference.
void Levels(benchmark::State& state, const SampleLayout& layout) {
    const std::vector<std::uint8_t> buffer = ToneBuffer(layout);
    const int bytes = BufferBytes(layout);
    for (auto _ : state) {
        LevelPair levels = BufferLevels(buffer.data(), bytes, layout);
        benchmark::DoNotOptimize(levels);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Levels(benchmark::State& state) {
    Levels(state, kStereo16);
}
BENCHMARK(BM_Levels);

void BM_Levels24(benchmark::State& state) {
    Levels(state, kStereo24);
}
BENCHMARK(BM_Levels24);

void Gain150(benchmark::State& state, const SampleLayout& layout) {
    std::vector<std::uint8_t> buffer = ToneBuffer(layout);
    const int bytes = BufferBytes(layout);
    for (auto _ : state) {
        ApplyVolumeGain(buffer.data(), bytes, 150, layout);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Gain150(benchmark::State& state) {
    Gain150(state, kStereo16);
}
BENCHMARK(BM_Gain150);

void BM_Gain150_24(benchmark::State& state) {
    Gain150(state, kStereo24);
}
BENCHMARK(BM_Gain150_24);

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

    // Time per byte of each 24-bit run as a multiple of the 16-bit one's:
    // its buffer holds 3/2 as many bytes.
    void PrintDepthRatios() const {
        std::string text;
        for (const auto& [deep, shallow] : kDepthPairs) {
            const auto a = times_.find(deep);
            const auto b = times_.find(shallow);
            if (a == times_.end() || b == times_.end() || b->second.cpu <= 0) {
                continue;
            }
            const double bytes16 = BufferBytes(kStereo16);
            const double bytes24 = BufferBytes(kStereo24);
            char part[160];
            std::snprintf(part, sizeof part, "%s%s %.3f vs %.3f ns/byte (%.2fx)",
                          text.empty() ? "" : ", ", shallow, a->second.cpu / bytes24,
                          b->second.cpu / bytes16,
                          (a->second.cpu / bytes24) / (b->second.cpu / bytes16));
            text += part;
        }
        if (!text.empty()) {
            GetOutputStream() << "24-bit against 16-bit per byte: " << text
                              << " (goal: within 1.5x)\n"
                              << std::flush;
        }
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
    reporter.PrintDepthRatios();
    benchmark::Shutdown();
    return 0;
}
