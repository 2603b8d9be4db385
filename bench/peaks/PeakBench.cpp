// The peak summary of a 60-minute 44.1 kHz 16-bit stereo track, next to
// just reading the same file with libsndfile in blocks of the same size,
// and the reduction of a 3-hour summary to a window's width. After the runs
// a line gives the summary's time as a multiple of the read's, once with the
// track in the page cache and once read from the disk.
//
// The track is generated once in /tmp (about 635 MB) and kept for later
// runs; where /tmp has less than twice that free, a 10-minute track is used
// instead and the line says so.
#include "audio/PeakFile.h"
#include "audio/SndFile.h"
#include "engine/PeakSummary.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using kavoth::audio::PeakFile;
using kavoth::audio::SndFile;
using kavoth::engine::Peak;
using kavoth::engine::PeakSummary;

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kReadBytes = 256 * 1024;
const char* const kSummaryName = "BM_PeakSummaryOfFile";
const char* const kReadName = "BM_ReadFile";

int g_minutes = 60;

std::string TrackPath() {
    return "/tmp/kavoth-peak-bench-" + std::to_string(g_minutes) + "min.wav";
}

std::int64_t TrackFrames() {
    return std::int64_t{g_minutes} * 60 * kRate;
}

// A tone whose level rises and falls every few seconds, like music.
bool MakeTrack() {
    const std::string path = TrackPath();
    const std::uintmax_t dataBytes = static_cast<std::uintmax_t>(TrackFrames()) * 4;
    std::error_code error;
    if (std::filesystem::file_size(path, error) > dataBytes && !error) {
        return true;
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndFile file(path.c_str(), SFM_WRITE, info);
    if (!file) {
        return false;
    }
    std::vector<short> buffer(2 * kRate);
    for (std::int64_t second = 0; second < TrackFrames() / kRate; ++second) {
        const double level = 0.2 + 0.7 * std::abs(std::sin(second / 7.0));
        for (int frame = 0; frame < kRate; ++frame) {
            const double t = static_cast<double>(frame) / kRate;
            const double value = 32767 * level * std::sin(2 * std::numbers::pi * 440 * t);
            buffer[2 * frame] = static_cast<short>(value);
            buffer[2 * frame + 1] = static_cast<short>(-value / 2);
        }
        if (sf_writef_short(file.get(), buffer.data(), kRate) != kRate) {
            return false;
        }
    }
    return file.close() == 0;
}

// Drops the track from the page cache, so that the next read comes from the
// disk.
void DropFromCache() {
    const int fd = ::open(TrackPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Argument 0: the track is in the page cache (what the processor costs);
// 1: it is read from the disk each time.
void BM_ReadFile(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kReadBytes);
    for (auto _ : state) {
        if (state.range(0) != 0) {
            state.PauseTiming();
            DropFromCache();
            state.ResumeTiming();
        }
        SF_INFO info{};
        SndFile file(TrackPath().c_str(), SFM_READ, info);
        if (!file) {
            state.SkipWithError("cannot open the track");
            return;
        }
        std::int64_t total = 0;
        sf_count_t got = 0;
        while ((got = sf_read_raw(file.get(), buffer.data(), kReadBytes)) > 0) {
            total += got;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * TrackFrames() * 4);
}
BENCHMARK(BM_ReadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakSummaryOfFile(benchmark::State& state) {
    for (auto _ : state) {
        if (state.range(0) != 0) {
            state.PauseTiming();
            DropFromCache();
            state.ResumeTiming();
        }
        PeakFile::Result result = PeakFile::Compute(TrackPath());
        if (result.status != PeakFile::Status::Ok) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(result.summary.Peaks().data());
    }
    state.SetBytesProcessed(state.iterations() * TrackFrames() * 4);
}
BENCHMARK(BM_PeakSummaryOfFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 3-hour stereo summary reduced to a window's width, as on every resize.
void BM_ReduceThreeHours(benchmark::State& state) {
    const std::int64_t frames = std::int64_t{3} * 3600 * kRate;
    const std::int64_t blocks =
        (frames + PeakSummary::kBlockFrames - 1) / PeakSummary::kBlockFrames;
    std::vector<Peak> peaks(static_cast<std::size_t>(2 * blocks));
    std::mt19937 random(3);
    for (Peak& peak : peaks) {
        const auto value = static_cast<std::int16_t>(random() % 32768);
        peak = {static_cast<std::int16_t>(-value), value};
    }
    const PeakSummary summary = PeakSummary::FromBlocks(2, frames, std::move(peaks));
    std::vector<Peak> columns;
    for (auto _ : state) {
        summary.Reduce(static_cast<int>(state.range(0)), columns);
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(BM_ReduceThreeHours)->Arg(1920)->Unit(benchmark::kMicrosecond);

// Keeps the time of each benchmark (the median when runs are repeated) so
// that the ratio can be printed once everything has run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") {
                continue;
            }
            Time& time = times_[run.run_name.function_name + "/" + run.run_name.args];
            if (aggregate || !time.fromMedian) {
                time = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), aggregate};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        PrintRatio("0", "in the page cache");
        PrintRatio("1", "from the disk");
    }

private:
    struct Time {
        double real = 0;
        double cpu = 0;
        bool fromMedian = false;
    };

    void PrintRatio(const std::string& arg, const char* where) const {
        const auto summary = times_.find(std::string(kSummaryName) + "/" + arg);
        const auto read = times_.find(std::string(kReadName) + "/" + arg);
        if (summary == times_.end() || read == times_.end() || read->second.real <= 0 ||
            read->second.cpu <= 0) {
            return;
        }
        char line[240];
        std::snprintf(line, sizeof line,
                      "Peak summary / read of a %d-minute 16-bit stereo track %s: real %.0f / "
                      "%.0f ms = %.2fx, CPU %.0f / %.0f ms = %.2fx (goal: within 1.2x)\n",
                      g_minutes, where, summary->second.real, read->second.real,
                      summary->second.real / read->second.real, summary->second.cpu,
                      read->second.cpu, summary->second.cpu / read->second.cpu);
        GetOutputStream() << line << std::flush;
    }

    std::map<std::string, Time> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    struct statvfs space {};
    const std::uint64_t needed = 2 * static_cast<std::uint64_t>(TrackFrames()) * 4;
    if (statvfs("/tmp", &space) == 0 &&
        static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < needed &&
        !std::filesystem::exists(TrackPath())) {
        g_minutes = 10;
        std::fprintf(stderr, "Not enough room in /tmp for 60 minutes: using a %d-minute track\n",
                     g_minutes);
    }
    if (!MakeTrack()) {
        std::fprintf(stderr, "Cannot write %s\n", TrackPath().c_str());
        return 1;
    }
    // Both runs in the page cache see the track as a read from the disk left
    // it, not as the writer did.
    DropFromCache();
    if (PeakFile::Compute(TrackPath()).status != PeakFile::Status::Ok) {
        std::fprintf(stderr, "Cannot read %s\n", TrackPath().c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
