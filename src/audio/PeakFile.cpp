#include "audio/PeakFile.h"

#include "audio/SndFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

} // namespace

std::string PeakFile::CachePath(const std::string& trackPath) {
    const std::size_t slash = trackPath.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return trackPath.substr(0, nameAt) + "." + trackPath.substr(nameAt) + ".peaks";
}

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
    const std::optional<PcmEncoding> stored = StoredEncoding(info);
    const PcmEncoding encoding = stored.value_or(PcmEncoding::Signed16);
    PeakSummary summary(info.channels, encoding);
    summary.Reserve(info.frames);

    const std::size_t frameBytes =
        static_cast<std::size_t>(info.channels * engine::BytesPerSample(encoding));
    const std::size_t chunkFrames = std::max<std::size_t>(kReadBytes / frameBytes, 1);
    std::vector<std::uint8_t> buffer(chunkFrames * frameBytes);
    if (progress && !progress(0, info.frames)) {
        result.status = Status::Cancelled;
        return result;
    }
    for (;;) {
        sf_count_t bytes = 0;
        if (stored) {
            bytes = sf_read_raw(file.get(), buffer.data(), static_cast<sf_count_t>(buffer.size()));
        } else {
            bytes = sf_readf_short(file.get(), reinterpret_cast<short*>(buffer.data()),
                                   static_cast<sf_count_t>(chunkFrames)) *
                    static_cast<sf_count_t>(frameBytes);
        }
        if (bytes <= 0) {
            break;
        }
        summary.Append(buffer.data(), static_cast<std::size_t>(bytes));
        if (progress && !progress(summary.Frames(), info.frames)) {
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
