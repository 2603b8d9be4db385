#include "audio/TrackTags.h"

#include <FLAC/metadata.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavoth::audio {

namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

// The tags in the order they are written, under their INFO and Vorbis names.
struct TagField {
    const char* info;
    const char* vorbis;
    std::string TrackTags::*value;
};
constexpr std::array<TagField, 5> kFields{{
    {"INAM", "TITLE", &TrackTags::title},
    {"IART", "ARTIST", &TrackTags::artist},
    {"IPRD", "ALBUM", &TrackTags::album},
    {"ICRD", "DATE", &TrackTags::year},
    {"IGNR", "GENRE", &TrackTags::genre},
}};

// A text ends at its first NUL, as the file formats read it.
std::string TagText(const std::string& value) {
    return value.substr(0, value.find('\0'));
}

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw TagError("Cannot write the tags into \"" + path + "\": " + why);
}

// ---- WAV --------------------------------------------------------------------

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes and answers errno of a failed close, else 0.
    int close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

std::uint64_t Le(const std::uint8_t* p, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void PutId(std::vector<std::uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

// The LIST/INFO chunk of the tags, header included; empty without tags.
std::vector<std::uint8_t> InfoChunk(const TrackTags& tags) {
    std::vector<std::uint8_t> body;
    for (const TagField& field : kFields) {
        const std::string text = TagText(tags.*field.value);
        if (text.empty()) {
            continue;
        }
        PutId(body, field.info);
        PutLe(body, text.size() + 1, 4);
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        if ((text.size() + 1) % 2 != 0) {
            body.push_back(0);
        }
    }
    if (body.empty()) {
        return {};
    }
    std::vector<std::uint8_t> chunk;
    PutId(chunk, "LIST");
    PutLe(chunk, body.size() + 4, 4);
    PutId(chunk, "INFO");
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

class WaveTagWriter {
public:
    WaveTagWriter(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

    void Write(const TrackTags& tags) {
        Scan();
        const std::vector<std::uint8_t> info = InfoChunk(tags);
        if (!rf64_ && cut_ + info.size() - 8 > kMax32) {
            Fail(path_, "the file is too large for tags in a RIFF header");
        }
        // First the file shrinks to end at `cut_`: the old tags go, nothing
        // before them moves.
        if (padAt_) {
            const std::uint8_t pad = 0;
            WriteAt(&pad, 1, *padAt_);
        }
        SetRiffSize(cut_ - 8);
        for (const std::uint64_t at : blank_) {
            WriteAt(reinterpret_cast<const std::uint8_t*>("JUNK"), 4, at);
        }
        if (fileSize_ != cut_ && ::ftruncate(fd_, static_cast<off_t>(cut_)) != 0) {
            Fail(path_, std::strerror(errno));
        }
        if (info.empty()) {
            Sync();
            return;
        }
        // Then the new chunk, and only once it is on the disk does the RIFF
        // size take it in.
        try {
            WriteAt(info.data(), info.size(), cut_);
            Sync();
        } catch (const TagError&) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd_, static_cast<off_t>(cut_));
            throw;
        }
        SetRiffSize(cut_ + info.size() - 8);
        Sync();
    }

private:
    struct Chunk {
        std::array<char, 4> id{};
        std::uint64_t at = 0;   // header offset
        std::uint64_t size = 0; // payload bytes
        bool info = false;      // a LIST of form INFO
    };

    void Scan() {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            Fail(path_, std::strerror(errno));
        }
        fileSize_ = static_cast<std::uint64_t>(st.st_size);
        std::uint8_t head[12];
        ReadAt(head, sizeof head, 0);
        rf64_ = std::memcmp(head, "RF64", 4) == 0;
        std::uint64_t riffEnd = 8 + Le(head + 4, 4);
        std::uint64_t ds64Data = 0;
        std::uint64_t at = 12;
        if (rf64_) {
            std::uint8_t ds64[8 + 28];
            ReadAt(ds64, sizeof ds64, at);
            if (std::memcmp(ds64, "ds64", 4) != 0 || Le(ds64 + 4, 4) < 28) {
                Fail(path_, "its RF64 header has no ds64 chunk");
            }
            ds64At_ = at;
            riffEnd = 8 + Le(ds64 + 8, 8);
            ds64Data = Le(ds64 + 16, 8);
        }
        std::vector<Chunk> chunks;
        std::optional<std::size_t> data;
        std::uint64_t end = at;
        while (at + 8 <= riffEnd) {
            std::uint8_t header[12];
            ReadAt(header, 8, at);
            Chunk chunk;
            std::memcpy(chunk.id.data(), header, 4);
            chunk.at = at;
            chunk.size = Le(header + 4, 4);
            const bool isData = std::memcmp(header, "data", 4) == 0;
            if (rf64_ && chunk.size == kMax32) {
                if (!isData) {
                    Fail(path_, "it has an RF64 chunk size this program does not read");
                }
                chunk.size = ds64Data;
            }
            const std::uint64_t payloadEnd = at + 8 + chunk.size;
            if (payloadEnd > riffEnd || payloadEnd > fileSize_) {
                Fail(path_, "a chunk runs past the end of the file");
            }
            if (std::memcmp(header, "LIST", 4) == 0 && chunk.size >= 4) {
                ReadAt(header + 8, 4, at + 8);
                chunk.info = std::memcmp(header + 8, "INFO", 4) == 0;
            }
            if (isData && !data) {
                data = chunks.size();
            }
            chunks.push_back(chunk);
            // An odd chunk's pad byte may be missing only at the very end.
            end = payloadEnd + (chunk.size % 2);
            if (end > riffEnd) {
                padAt_ = payloadEnd;
                break;
            }
            at = end;
        }
        if (!data) {
            Fail(path_, "it has no data chunk");
        }
        // The INFO lists at the end are cut off; the others, with chunks of
        // other programs after them, are blanked where they stand.
        cut_ = end;
        std::size_t kept = chunks.size();
        while (kept > *data + 1 && chunks[kept - 1].info) {
            --kept;
            cut_ = chunks[kept].at;
        }
        for (std::size_t i = *data + 1; i < kept; ++i) {
            if (chunks[i].info) {
                blank_.push_back(chunks[i].at);
            }
        }
        if (padAt_ && cut_ != end) {
            padAt_.reset();
        }
        // Past the RIFF chunk only an INFO list may stand, left by tagging
        // that stopped before the size took it in.
        if (fileSize_ > end && !InfoListFills(end, fileSize_)) {
            Fail(path_, "it ends in bytes that are not part of its WAV data");
        }
    }

    // Whether the bytes from `from` to `to` are exactly one LIST/INFO chunk.
    bool InfoListFills(std::uint64_t from, std::uint64_t to) {
        if (to - from < 12) {
            return false;
        }
        std::uint8_t header[12];
        ReadAt(header, sizeof header, from);
        const std::uint64_t size = Le(header + 4, 4);
        return std::memcmp(header, "LIST", 4) == 0 && std::memcmp(header + 8, "INFO", 4) == 0 &&
               from + 8 + size + size % 2 == to;
    }

    void SetRiffSize(std::uint64_t size) {
        std::vector<std::uint8_t> bytes;
        if (rf64_) {
            PutLe(bytes, size, 8);
            WriteAt(bytes.data(), bytes.size(), ds64At_ + 8);
        } else {
            PutLe(bytes, size, 4);
            WriteAt(bytes.data(), bytes.size(), 4);
        }
    }

    void ReadAt(std::uint8_t* out, std::size_t bytes, std::uint64_t at) {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pread(fd_, out + done, bytes - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                Fail(path_, std::strerror(errno));
            }
            if (n == 0) {
                Fail(path_, "it is not a complete WAV file");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void WriteAt(const std::uint8_t* in, std::size_t bytes, std::uint64_t at) {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pwrite(fd_, in + done, bytes - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                Fail(path_, std::strerror(n < 0 ? errno : ENOSPC));
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void Sync() {
        if (::fsync(fd_) != 0) {
            Fail(path_, std::strerror(errno));
        }
    }

    std::string path_;
    int fd_;
    bool rf64_ = false;
    std::uint64_t ds64At_ = 0;
    std::uint64_t fileSize_ = 0;
    std::uint64_t cut_ = 0;
    std::optional<std::uint64_t> padAt_;
    std::vector<std::uint64_t> blank_;
};

// ---- FLAC -------------------------------------------------------------------

struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};

void WriteFlacTags(const std::string& path, const TrackTags& tags) {
    const std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
    const std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> it(
        FLAC__metadata_iterator_new());
    if (!chain || !it) {
        Fail(path, "out of memory");
    }
    const auto chainFailure = [&] {
        Fail(path, FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain.get())]);
    };
    if (!FLAC__metadata_chain_read(chain.get(), path.c_str())) {
        chainFailure();
    }
    FLAC__metadata_iterator_init(it.get(), chain.get());
    FLAC__StreamMetadata* comments = nullptr;
    do {
        if (FLAC__metadata_iterator_get_block_type(it.get()) ==
            FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            comments = FLAC__metadata_iterator_get_block(it.get());
            break;
        }
    } while (FLAC__metadata_iterator_next(it.get()));
    if (comments == nullptr) {
        // After STREAMINFO, which is always the first block.
        FLAC__metadata_iterator_init(it.get(), chain.get());
        FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if (block == nullptr) {
            Fail(path, "out of memory");
        }
        if (!FLAC__metadata_iterator_insert_block_after(it.get(), block)) {
            FLAC__metadata_object_delete(block);
            chainFailure();
        }
        comments = block;
    }
    for (const TagField& field : kFields) {
        if (FLAC__metadata_object_vorbiscomment_remove_entries_matching(comments, field.vorbis) <
            0) {
            Fail(path, "out of memory");
        }
        const std::string text = TagText(tags.*field.value);
        if (text.empty()) {
            continue;
        }
        FLAC__StreamMetadata_VorbisComment_Entry entry{};
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field.vorbis,
                                                                            text.c_str())) {
            Fail(path, std::string("the ") + field.vorbis + " text is not valid UTF-8");
        }
        if (!FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false)) {
            std::free(entry.entry);
            Fail(path, "out of memory");
        }
    }
    FLAC__metadata_chain_sort_padding(chain.get());
    if (FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true)) {
        // Only a copy of the whole file would make room: the audio would be
        // at stake for the sake of the tags.
        Fail(path, "the FLAC file has no room left for the tags (too little padding)");
    }
    if (!FLAC__metadata_chain_write(chain.get(), true, false)) {
        chainFailure();
    }
}

} // namespace

namespace {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

bool Tag(const std::string& path, const TrackTags& tags, const std::optional<FileId>& expected) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0 && expected && errno == ENOENT) {
        return false; // gone, or about to be replaced
    }
    if (fd.get() < 0) {
        Fail(path, std::strerror(errno));
    }
    if (expected) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            Fail(path, std::strerror(errno));
        }
        if (static_cast<std::uint64_t>(st.st_dev) != expected->device ||
            static_cast<std::uint64_t>(st.st_ino) != expected->inode) {
            return false;
        }
    }
    std::uint8_t magic[12]{};
    const ssize_t got = ::pread(fd.get(), magic, sizeof magic, 0);
    if (got >= 4 && std::memcmp(magic, "fLaC", 4) == 0) {
        fd.close();
        WriteFlacTags(path, tags);
        return true;
    }
    if (got == 12 && (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0) &&
        std::memcmp(magic + 8, "WAVE", 4) == 0) {
        WaveTagWriter(path, fd.get()).Write(tags);
        if (const int error = fd.close(); error != 0) {
            Fail(path, std::strerror(error));
        }
        return true;
    }
    Fail(path, "it is neither a WAV nor a FLAC file");
}

} // namespace

void WriteTags(const std::string& path, const TrackTags& tags) {
    Tag(path, tags, std::nullopt);
}

bool WriteTagsIfSameFile(const std::string& path, const TrackTags& tags, std::uint64_t device,
                         std::uint64_t inode) {
    return Tag(path, tags, FileId{device, inode});
}

} // namespace kavoth::audio
