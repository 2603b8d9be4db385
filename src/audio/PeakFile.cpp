#include "audio/PeakFile.h"

#include "audio/SndFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kavoth::audio {

using engine::PcmEncoding;
using engine::Peak;
using engine::PeakSummary;

// Cache numbers and PCM WAV samples are stored in the machine's own order.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(Peak) == 4);

namespace {

constexpr char kMagic[4] = {'K', 'V', 'P', 'K'};
constexpr std::uint32_t kVersion = 1;

// The bytes read at a time: large enough to cost few calls, small enough to
// stay in the processor's cache between the read and the scan.
constexpr std::size_t kReadBytes = 256 * 1024;

// A stored track is read in segments of this many reads. The calling thread
// and a helper each take segments and read them with a libsndfile handle of
// their own, so that with a processor core to spare, the reading and the
// scanning of the track take no longer than reading it does alone. A
// segment is large enough that seeking to it costs nothing next to reading
// it, and small enough that at the end the caller reads again at little
// cost a segment the helper has not finished.
constexpr std::int64_t kReadsPerSegment = 4;

struct Header {
    char magic[4];
    std::uint32_t version;
    std::uint32_t channels;
    std::uint32_t blockFrames;
    std::int64_t frames;
    std::uint64_t trackSize;
    std::int64_t trackTime;
};
static_assert(sizeof(Header) == 40);

// What the cache must match: the track as it is now.
struct Stamp {
    std::uint64_t size = 0;
    std::int64_t time = 0;
};

std::optional<Stamp> StampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return Stamp{static_cast<std::uint64_t>(status.st_size),
                 static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                     status.st_mtim.tv_nsec};
}

// How the samples of a PCM WAV file are stored, when they can be taken as
// they are.
std::optional<PcmEncoding> StoredEncoding(const SF_INFO& info) {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int endian = info.format & SF_FORMAT_ENDMASK;
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64 &&
         major != SF_FORMAT_W64) ||
        (endian != SF_ENDIAN_FILE && endian != SF_ENDIAN_LITTLE)) {
        return std::nullopt;
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
        return PcmEncoding::Unsigned8;
    case SF_FORMAT_PCM_16:
        return PcmEncoding::Signed16;
    case SF_FORMAT_PCM_24:
        return PcmEncoding::Signed24;
    case SF_FORMAT_PCM_32:
        return PcmEncoding::Signed32;
    default:
        return std::nullopt;
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

bool ReadAll(int fd, void* data, std::size_t bytes) {
    auto* at = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t got = ::read(fd, at, bytes);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        at += got;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t bytes) {
    const auto* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t put = ::write(fd, at, bytes);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        at += put;
        bytes -= static_cast<std::size_t>(put);
    }
    return true;
}

// How a stored track is cut into segments, and the reading of one.
struct Segments {
    Segments(const SF_INFO& info, std::int64_t frames, PcmEncoding encoding)
        : channels(info.channels), encoding(encoding),
          frameBytes(static_cast<std::size_t>(info.channels * engine::BytesPerSample(encoding))),
          readFrames(std::max<std::int64_t>(static_cast<std::int64_t>(kReadBytes / frameBytes) /
                                                PeakSummary::kBlockFrames *
                                                PeakSummary::kBlockFrames,
                                            PeakSummary::kBlockFrames)),
          segmentFrames(readFrames * kReadsPerSegment), frames(frames),
          count((frames + segmentFrames - 1) / segmentFrames) {}

    std::int64_t First(std::int64_t segment) const { return segment * segmentFrames; }
    std::int64_t Frames(std::int64_t segment) const {
        return std::min(segmentFrames, frames - First(segment));
    }
    std::size_t FirstPeak(std::int64_t segment) const {
        return static_cast<std::size_t>(First(segment) / PeakSummary::kBlockFrames * channels);
    }

    // Reads `segment` of `file` into `part` (empty, of this track's layout).
    // `afterRead(frames)` is told of every read and stops the reading by
    // answering false; false then. A segment that ends short was cut.
    template <typename AfterRead>
    bool Read(SNDFILE* file, std::int64_t segment, std::vector<std::uint8_t>& buffer,
              PeakSummary& part, const AfterRead& afterRead) const {
        buffer.resize(static_cast<std::size_t>(readFrames) * frameBytes);
        const std::int64_t want = Frames(segment);
        part.Reserve(want);
        if (sf_seek(file, First(segment), SEEK_SET) != First(segment)) {
            return true;
        }
        while (part.Frames() < want) {
            const std::int64_t frames = std::min(readFrames, want - part.Frames());
            const sf_count_t bytes = sf_read_raw(
                file, buffer.data(),
                static_cast<sf_count_t>(frames * static_cast<std::int64_t>(frameBytes)));
            if (bytes <= 0) {
                break;
            }
            const std::int64_t before = part.Frames();
            part.Append(buffer.data(), static_cast<std::size_t>(bytes));
            if (!afterRead(part.Frames() - before)) {
                return false;
            }
        }
        return true;
    }

    int channels;
    PcmEncoding encoding;
    std::size_t frameBytes;
    std::int64_t readFrames;
    std::int64_t segmentFrames;
    std::int64_t frames;
    std::int64_t count;
};

// What the calling thread shares with its helper. The helper takes free
// segments from the middle of the track on, while the caller takes them
// from the start; the caller never waits for the helper's segments: one the
// helper has not finished when the caller gets to it the caller reads
// itself. Once the caller is done the helper is told to stop, which it does
// after its current read, and the caller waits for that before it returns.
struct HelpedRead {
    enum SegmentState : std::uint8_t { kFree, kTaken, kDone };

    HelpedRead(std::string path, const SF_INFO& info, const Segments& segments)
        : path(std::move(path)), info(info), segments(segments),
          state(std::make_unique<std::atomic<std::uint8_t>[]>(
              static_cast<std::size_t>(segments.count))),
          helperFrames(std::make_unique<std::int64_t[]>(static_cast<std::size_t>(segments.count))) {
    }

    // Where the helper keeps the blocks of `segment`, one it may read.
    std::ptrdiff_t HelperPeak(std::int64_t segment) const {
        return static_cast<std::ptrdiff_t>(segments.FirstPeak(segment) -
                                           segments.FirstPeak(segments.count / 2));
    }

    bool Take(std::int64_t segment) {
        std::uint8_t free = kFree;
        return state[segment].compare_exchange_strong(free, kTaken, std::memory_order_relaxed);
    }

    // The helper's side, on a thread of its own.
    void Help() {
        SF_INFO own{};
        SndFile file(path.c_str(), SFM_READ, own);
        // A file replaced since the caller opened it is left to the caller.
        if (!file || own.frames != info.frames || own.channels != info.channels ||
            own.format != info.format) {
            return;
        }
        // Made here rather than by the caller, who has its own to fill.
        helperPeaks.resize(segments.FirstPeak(segments.count - 1) -
                           segments.FirstPeak(segments.count / 2) +
                           static_cast<std::size_t>(segments.channels * segments.segmentFrames /
                                                    PeakSummary::kBlockFrames));
        std::vector<std::uint8_t> buffer;
        for (std::int64_t segment = segments.count / 2; segment < segments.count; ++segment) {
            if (stop.load(std::memory_order_relaxed)) {
                return;
            }
            if (!Take(segment)) {
                continue;
            }
            PeakSummary part(segments.channels, segments.encoding);
            if (!segments.Read(file.get(), segment, buffer, part,
                               [this](std::int64_t frames) {
                                   done.fetch_add(frames, std::memory_order_relaxed);
                                   return !stop.load(std::memory_order_relaxed);
                               }) ||
                sf_error(file.get()) != SF_ERR_NO_ERROR) {
                return;
            }
            std::copy(part.Peaks().begin(), part.Peaks().end(),
                      helperPeaks.begin() + HelperPeak(segment));
            helperFrames[segment] = part.Frames();
            state[segment].store(kDone, std::memory_order_release);
        }
    }

    const std::string path;
    const SF_INFO info;
    const Segments segments;
    std::unique_ptr<std::atomic<std::uint8_t>[]> state;
    // The frames and blocks of the segments the helper read (from the middle
    // on), each written before its segment is marked done and never again.
    std::unique_ptr<std::int64_t[]> helperFrames;
    std::vector<Peak> helperPeaks;
    // Frames the helper has scanned, for progress.
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
};

} // namespace

std::string PeakFile::CachePath(const std::string& trackPath) {
    const std::size_t slash = trackPath.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return trackPath.substr(0, nameAt) + "." + trackPath.substr(nameAt) + ".peaks";
}

namespace {

// A PCM WAV track, read as it is stored from `file`, opened with `info`, of
// which no more than `trackFrames` frames are read.
PeakFile::Result ComputeStored(const std::string& trackPath, SndFile& file, const SF_INFO& info,
                               std::int64_t trackFrames, PcmEncoding encoding,
                               const PeakFile::Progress& progress) {
    using Status = PeakFile::Status;
    PeakFile::Result result;
    const Segments segments(info, trackFrames, encoding);
    std::unique_ptr<HelpedRead> shared;
    std::thread helper;
    if (segments.count > 1) {
        try {
            shared = std::make_unique<HelpedRead>(trackPath, info, segments);
            helper = std::thread([read = shared.get()] { read->Help(); });
        } catch (const std::system_error&) {
            // No thread to spare: this one reads it all.
            shared.reset();
        }
    }
    // However the reading ends, the helper stops after its current read and
    // is gone before what it shares is.
    struct StopHelper {
        HelpedRead* read;
        std::thread& thread;
        ~StopHelper() {
            if (read != nullptr) {
                read->stop.store(true, std::memory_order_relaxed);
            }
            if (thread.joinable()) {
                thread.join();
            }
        }
    } stopHelper{shared.get(), helper};

    std::vector<Peak> peaks(static_cast<std::size_t>((trackFrames + PeakSummary::kBlockFrames - 1) /
                                                     PeakSummary::kBlockFrames * info.channels));
    std::vector<char> mine(static_cast<std::size_t>(segments.count), 0);
    std::vector<std::uint8_t> buffer;
    std::int64_t end = trackFrames;
    std::int64_t ownDone = 0;
    std::int64_t reported = 0;
    // Progress is told of the frames both threads have scanned, on this
    // thread only.
    const auto afterRead = [&](std::int64_t frames) {
        ownDone += frames;
        const std::int64_t done = std::min(
            ownDone + (shared ? shared->done.load(std::memory_order_relaxed) : 0), trackFrames);
        if (!progress || done <= reported) {
            return true;
        }
        reported = done;
        return progress(done, trackFrames);
    };
    const auto cutAt = [&](std::int64_t segment, std::int64_t framesRead) {
        if (framesRead < segments.Frames(segment)) {
            end = std::min(end, segments.First(segment) + framesRead);
        }
    };
    // Reads `segment` here; false when cancelled or failed.
    const auto readHere = [&](std::int64_t segment) {
        PeakSummary part(segments.channels, segments.encoding);
        if (!segments.Read(file.get(), segment, buffer, part, afterRead)) {
            result.status = Status::Cancelled;
            return false;
        }
        if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
            result.error = "Cannot read \"" + trackPath + "\": " + file.error();
            return false;
        }
        std::copy(part.Peaks().begin(), part.Peaks().end(),
                  peaks.begin() + static_cast<std::ptrdiff_t>(segments.FirstPeak(segment)));
        cutAt(segment, part.Frames());
        mine[static_cast<std::size_t>(segment)] = 1;
        return true;
    };
    for (std::int64_t segment = 0; segment < segments.count; ++segment) {
        if ((!shared || shared->Take(segment)) && !readHere(segment)) {
            return result;
        }
    }
    for (std::int64_t segment = 0; segment < segments.count; ++segment) {
        if (mine[static_cast<std::size_t>(segment)] != 0) {
            continue;
        }
        if (shared->state[segment].load(std::memory_order_acquire) == HelpedRead::kDone) {
            const std::int64_t frames = shared->helperFrames[segment];
            const auto count =
                static_cast<std::ptrdiff_t>((frames + PeakSummary::kBlockFrames - 1) /
                                            PeakSummary::kBlockFrames * segments.channels);
            const auto from = shared->helperPeaks.begin() + shared->HelperPeak(segment);
            std::copy(from, from + count,
                      peaks.begin() + static_cast<std::ptrdiff_t>(segments.FirstPeak(segment)));
            cutAt(segment, frames);
        } else if (!readHere(segment)) {
            return result;
        }
    }
    // The frames the helper scanned after the last read here.
    if (progress && reported < end && !progress(end, trackFrames)) {
        result.status = Status::Cancelled;
        return result;
    }
    result.status = Status::Ok;
    if (end > 0) {
        peaks.resize(static_cast<std::size_t>((end + PeakSummary::kBlockFrames - 1) /
                                              PeakSummary::kBlockFrames * info.channels));
        result.summary = PeakSummary::FromBlocks(info.channels, end, std::move(peaks));
    } else {
        result.summary = PeakSummary(info.channels, encoding);
    }
    return result;
}

} // namespace

PeakFile::Result PeakFile::Compute(const std::string& trackPath, const Progress& progress) {
    Result result;
    SF_INFO info{};
    SndFile file(trackPath.c_str(), SFM_READ, info);
    if (!file) {
        result.error = "Cannot read \"" + trackPath + "\": " + file.error();
        return result;
    }
    if (info.channels < 1 || info.channels > PeakSummary::kMaxChannels) {
        result.error = "\"" + trackPath + "\" has " + std::to_string(info.channels) +
                       " channels, more than a waveform shows";
        return result;
    }
    // The frame count comes from the file's headers; memory is set aside by
    // what the file can really hold, its size taken after it was opened (a
    // file still growing only holds more by then).
    const std::optional<Stamp> stamp = StampOf(trackPath);
    if (!stamp) {
        result.error = "Cannot read \"" + trackPath + "\": " + std::strerror(errno);
        return result;
    }
    const auto fileBytes = static_cast<std::int64_t>(
        std::min<std::uint64_t>(stamp->size, std::numeric_limits<std::int64_t>::max()));
    const std::optional<PcmEncoding> stored = StoredEncoding(info);
    // Stored samples take their bytes each: a frame count past that is a
    // damaged header, and the frames are those the file holds.
    const std::int64_t frames =
        stored ? std::clamp<std::int64_t>(
                     info.frames, 0, fileBytes / (info.channels * engine::BytesPerSample(*stored)))
               : info.frames;
    if (progress && !progress(0, frames)) {
        result.status = Status::Cancelled;
        return result;
    }
    if (stored) {
        return ComputeStored(trackPath, file, info, frames, *stored, progress);
    }

    PeakSummary summary(info.channels, PcmEncoding::Signed16);
    // A decoded frame may take less than a byte of the file, so a stated
    // count past the file's bytes is not refused; the summary then grows as
    // the frames come.
    summary.Reserve(std::clamp<std::int64_t>(info.frames, 0, fileBytes));
    const auto frameBytes = static_cast<std::size_t>(info.channels) * sizeof(short);
    const std::size_t chunkFrames = std::max<std::size_t>(kReadBytes / frameBytes, 1);
    std::vector<short> buffer(chunkFrames * static_cast<std::size_t>(info.channels));
    for (;;) {
        const sf_count_t got =
            sf_readf_short(file.get(), buffer.data(), static_cast<sf_count_t>(chunkFrames));
        if (got <= 0) {
            break;
        }
        summary.Append(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                       static_cast<std::size_t>(got) * frameBytes);
        if (progress && !progress(summary.Frames(), frames)) {
            result.status = Status::Cancelled;
            return result;
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        result.error = "Cannot read \"" + trackPath + "\": " + file.error();
        return result;
    }
    result.status = Status::Ok;
    result.summary = std::move(summary);
    return result;
}

std::optional<PeakSummary> PeakFile::Load(const std::string& trackPath) {
    const std::optional<Stamp> stamp = StampOf(trackPath);
    if (!stamp) {
        return std::nullopt;
    }
    Descriptor file(::open(CachePath(trackPath).c_str(), O_RDONLY | O_CLOEXEC));
    Header header{};
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 ||
        !ReadAll(file.get(), &header, sizeof header) ||
        std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion ||
        header.blockFrames != PeakSummary::kBlockFrames || header.channels < 1 ||
        header.channels > PeakSummary::kMaxChannels || header.frames < 0 ||
        header.trackSize != stamp->size || header.trackTime != stamp->time) {
        return std::nullopt;
    }
    // Every block takes room in the file, so more frames than that are a
    // damaged header (and would overflow the counts below).
    if (header.frames / PeakSummary::kBlockFrames > status.st_size) {
        return std::nullopt;
    }
    const std::int64_t blocks =
        (header.frames + PeakSummary::kBlockFrames - 1) / PeakSummary::kBlockFrames;
    const std::int64_t peaks = blocks * header.channels;
    if (status.st_size !=
        static_cast<off_t>(sizeof header + static_cast<std::size_t>(peaks) * sizeof(Peak))) {
        return std::nullopt;
    }
    std::vector<Peak> blocksRead(static_cast<std::size_t>(peaks));
    if (!ReadAll(file.get(), blocksRead.data(), blocksRead.size() * sizeof(Peak))) {
        return std::nullopt;
    }
    return PeakSummary::FromBlocks(static_cast<int>(header.channels), header.frames,
                                   std::move(blocksRead));
}

namespace {

bool SaveStamped(const std::string& trackPath, const PeakSummary& summary, const Stamp& stamp) {
    const std::string target = PeakFile::CachePath(trackPath);
    std::string temporary = target + ".XXXXXX";
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        return false;
    }
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.channels = static_cast<std::uint32_t>(summary.Channels());
    header.blockFrames = PeakSummary::kBlockFrames;
    header.frames = summary.Frames();
    header.trackSize = stamp.size;
    header.trackTime = stamp.time;
    const std::vector<Peak>& peaks = summary.Peaks();
    const bool written = WriteAll(file.get(), &header, sizeof header) &&
                         WriteAll(file.get(), peaks.data(), peaks.size() * sizeof(Peak));
    if (!file.close() || !written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool PeakFile::Save(const std::string& trackPath, const PeakSummary& summary) {
    const std::optional<Stamp> stamp = StampOf(trackPath);
    return stamp && SaveStamped(trackPath, summary, *stamp);
}

PeakFile::Result PeakFile::Obtain(const std::string& trackPath, const Progress& progress) {
    if (std::optional<PeakSummary> cached = Load(trackPath)) {
        Result result;
        result.status = Status::Ok;
        result.summary = std::move(*cached);
        result.fromCache = true;
        return result;
    }
    // The track as it was before reading: one that changed meanwhile (still
    // being written) gets no cache, rather than one stamped as what it is now.
    const std::optional<Stamp> before = StampOf(trackPath);
    Result result = Compute(trackPath, progress);
    const std::optional<Stamp> after = StampOf(trackPath);
    if (result.status == Status::Ok && before && after && before->size == after->size &&
        before->time == after->time) {
        SaveStamped(trackPath, result.summary, *before);
    }
    return result;
}

} // namespace kavoth::audio
