#include "audio/TrackTags.h"

#include <FLAC/metadata.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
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

// The ReplayGain values under their names, Vorbis comments and TXXX
// descriptions alike.
struct ReplayGainField {
    const char* name;
    std::string ReplayGainTags::*value;
};
constexpr std::array<ReplayGainField, 4> kReplayGainFields{{
    {"REPLAYGAIN_TRACK_GAIN", &ReplayGainTags::trackGain},
    {"REPLAYGAIN_TRACK_PEAK", &ReplayGainTags::trackPeak},
    {"REPLAYGAIN_ALBUM_GAIN", &ReplayGainTags::albumGain},
    {"REPLAYGAIN_ALBUM_PEAK", &ReplayGainTags::albumPeak},
}};

// The largest "id3 " chunk that is read to be carried over: more than any
// tag of texts, less than one that holds a picture worth keeping.
constexpr std::uint64_t kMaxId3ChunkBytes = 16 * 1024 * 1024;

// A text ends at its first NUL, as the file formats read it.
std::string TagText(const std::string& value) {
    return value.substr(0, value.find('\0'));
}

// ---- Files ------------------------------------------------------------------

// pread, done as preadv of one buffer: a program that reads tags and calls
// no other function glibc fortifies (the MP3 encoder) would otherwise have
// pread unfortified and nothing fortified, which Debian's package checks
// take for a program built without hardening.
ssize_t ReadSome(int fd, std::uint8_t* out, std::size_t bytes, std::uint64_t at) {
    iovec buffer{out, bytes};
    return ::preadv(fd, &buffer, 1, static_cast<off_t>(at));
}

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

// An open track file and what its errors are reported as: "Cannot write the
// tags into "<path>"" or the like, then the reason.
class TrackFile {
public:
    TrackFile(int fd, std::string context) : fd_(fd), context_(std::move(context)) {}

    [[noreturn]] void Fail(const std::string& why) const { throw TagError(context_ + ": " + why); }

    // The file's real size, which every size read from it is held to.
    std::uint64_t Size() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            Fail(std::strerror(errno));
        }
        return static_cast<std::uint64_t>(st.st_size);
    }

    void ReadAt(std::uint8_t* out, std::size_t bytes, std::uint64_t at) const {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ReadSome(fd_, out + done, bytes - done, at + done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                Fail(std::strerror(errno));
            }
            if (n == 0) {
                Fail("the file ends inside its headers");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void WriteAt(const std::uint8_t* in, std::size_t bytes, std::uint64_t at) const {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pwrite(fd_, in + done, bytes - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                Fail(std::strerror(n < 0 ? errno : ENOSPC));
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void Truncate(std::uint64_t size) const {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
            Fail(std::strerror(errno));
        }
    }

    void Sync() const {
        if (::fsync(fd_) != 0) {
            Fail(std::strerror(errno));
        }
    }

private:
    int fd_;
    std::string context_;
};

std::string WriteContext(const std::string& path) {
    return "Cannot write the tags into \"" + path + "\"";
}

std::string ReadContext(const std::string& path) {
    return "Cannot read the tags of \"" + path + "\"";
}

// ---- WAV --------------------------------------------------------------------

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

// ---- ID3v2 in WAV -----------------------------------------------------------

void PutBe(std::vector<std::uint8_t>& out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Seven bits a byte, as ID3v2.4 stores its sizes.
void PutSynchsafe(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>((v >> (7 * i)) & 0x7f));
    }
}

std::uint64_t Synchsafe(const std::uint8_t* p) {
    return std::uint64_t{p[0] & 0x7fu} << 21 | std::uint64_t{p[1] & 0x7fu} << 14 |
           std::uint64_t{p[2] & 0x7fu} << 7 | (p[3] & 0x7fu);
}

// What an ID3v2 tag of a WAV file holds for this writer: its ReplayGain
// values and its other frames, as ID3v2.4 frames to be carried over.
struct Id3Contents {
    ReplayGainTags replayGain;
    std::vector<std::vector<std::uint8_t>> frames;
};

// A TXXX frame's text in `encoding` as 8-bit text: UTF-16 is taken for the
// ASCII that ReplayGain values are.
std::string Id3Text(const std::uint8_t* p, std::size_t bytes, int encoding) {
    std::string text;
    if (encoding == 1 || encoding == 2) {
        std::size_t at = 0;
        bool bigEndian = encoding == 2;
        if (encoding == 1 && bytes >= 2 && (p[0] == 0xfe || p[0] == 0xff)) {
            bigEndian = p[0] == 0xfe;
            at = 2;
        }
        for (; at + 1 < bytes; at += 2) {
            const unsigned c = bigEndian ? (p[at] << 8 | p[at + 1]) : (p[at + 1] << 8 | p[at]);
            text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
    } else {
        text.assign(reinterpret_cast<const char*>(p), bytes);
    }
    return TagText(text);
}

// Splits a TXXX frame's body into its description and value.
bool ReadTxxx(const std::uint8_t* body, std::size_t bytes, std::string& description,
              std::string& value) {
    if (bytes < 1) {
        return false;
    }
    const int encoding = body[0];
    const bool wide = encoding == 1 || encoding == 2;
    std::size_t end = 1;
    while (end < bytes &&
           (wide ? end + 1 < bytes && (body[end] | body[end + 1]) != 0 : body[end] != 0)) {
        end += wide ? 2 : 1;
    }
    if (end >= bytes) {
        return false;
    }
    description = Id3Text(body + 1, end - 1, encoding);
    const std::size_t from = end + (wide ? 2 : 1);
    value = from < bytes ? Id3Text(body + from, bytes - from, encoding) : std::string();
    return true;
}

// Reads the ID3v2.3 or 2.4 tag that `tag` holds; a tag of another version,
// or one unsynchronised or with an extended header, gives nothing.
Id3Contents ParseId3(const std::vector<std::uint8_t>& tag) {
    Id3Contents contents;
    if (tag.size() < 10 || std::memcmp(tag.data(), "ID3", 3) != 0 || (tag[3] != 3 && tag[3] != 4) ||
        (tag[5] & 0xc0) != 0) {
        return contents;
    }
    const bool v24 = tag[3] == 4;
    const std::uint64_t end = std::min<std::uint64_t>(tag.size(), 10 + Synchsafe(&tag[6]));
    std::uint64_t at = 10;
    // Frames up to the padding (a zero byte where an ID would start).
    while (end - at >= 10 && tag[at] != 0) {
        const std::uint8_t* frame = &tag[at];
        // ID3v2.4 sizes are synchsafe, those of 2.3 plain big-endian.
        const std::uint64_t size = v24 ? Synchsafe(frame + 4)
                                       : std::uint64_t{frame[4]} << 24 |
                                             std::uint64_t{frame[5]} << 16 |
                                             std::uint64_t{frame[6]} << 8 | frame[7];
        if (size > end - at - 10) {
            break;
        }
        // Flags mean compression, encryption and the like, which differ
        // between the versions: such a frame is not carried.
        const bool flags = frame[8] != 0 || frame[9] != 0;
        const auto bytes = static_cast<std::size_t>(size);
        std::string description;
        std::string value;
        bool known = false;
        if (!flags && std::memcmp(frame, "TXXX", 4) == 0 &&
            ReadTxxx(frame + 10, bytes, description, value)) {
            for (const ReplayGainField& field : kReplayGainFields) {
                if (strcasecmp(description.c_str(), field.name) == 0) {
                    contents.replayGain.*field.value = value;
                    known = true;
                }
            }
        }
        if (!known && !flags) {
            std::vector<std::uint8_t> copy(frame, frame + 4);
            PutSynchsafe(copy, size);
            copy.push_back(0);
            copy.push_back(0);
            copy.insert(copy.end(), frame + 10, frame + 10 + bytes);
            contents.frames.push_back(std::move(copy));
        }
        at += 10 + size;
    }
    return contents;
}

// The "id3 " chunk of `replayGain` and the carried `frames`, header
// included; empty when there is nothing to hold.
std::vector<std::uint8_t> Id3Chunk(const ReplayGainTags& replayGain,
                                   const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<std::uint8_t> body;
    for (const std::vector<std::uint8_t>& frame : frames) {
        body.insert(body.end(), frame.begin(), frame.end());
    }
    for (const ReplayGainField& field : kReplayGainFields) {
        const std::string text = TagText(replayGain.*field.value);
        if (text.empty()) {
            continue;
        }
        // Latin-1 description and value: the values are ASCII.
        const std::string name = field.name;
        PutId(body, "TXXX");
        PutSynchsafe(body, 1 + name.size() + 1 + text.size());
        PutBe(body, 0, 2);
        body.push_back(0);
        body.insert(body.end(), name.begin(), name.end());
        body.push_back(0);
        body.insert(body.end(), text.begin(), text.end());
    }
    if (body.empty()) {
        return {};
    }
    std::vector<std::uint8_t> chunk;
    PutId(chunk, "id3 ");
    PutLe(chunk, 10 + body.size(), 4);
    chunk.insert(chunk.end(), {'I', 'D', '3', 4, 0, 0});
    PutSynchsafe(chunk, body.size());
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (chunk.size() % 2 != 0) {
        chunk.push_back(0);
    }
    return chunk;
}

// The chunks of a WAV file as far as the file holds them.
struct WaveChunks {
    struct Chunk {
        std::uint64_t at = 0;   // header offset
        std::uint64_t size = 0; // payload bytes the file holds
        bool cut = false;       // its header says more than the file holds
        bool data = false;
        bool info = false; // a LIST of form INFO
        bool id3 = false;  // an "id3 " chunk (or "ID3 ")
        // Either of the two that tags live in.
        bool tags() const { return info || id3; }
    };

    bool rf64 = false;
    std::uint64_t ds64At = 0;
    std::uint64_t fileSize = 0;
    std::vector<Chunk> chunks;
    std::optional<std::size_t> data; // the first data chunk
    // Where the last chunk ends, its pad byte included; one past the end of
    // the file when that pad byte is missing (padAt).
    std::uint64_t end = 0;
    std::optional<std::uint64_t> padAt;
};

// Walks the chunks of the RIFF or RF64 file `file`, whose first 12 bytes say
// it is one. A size that says more than the file holds ends the walk with a
// chunk marked cut, so every offset stays within the file and no sum of
// offset and size can wrap.
WaveChunks WalkChunks(const TrackFile& file) {
    WaveChunks wave;
    wave.fileSize = file.Size();
    std::uint8_t head[12];
    file.ReadAt(head, sizeof head, 0);
    wave.rf64 = std::memcmp(head, "RF64", 4) == 0;
    std::uint64_t riffSize = Le(head + 4, 4);
    std::uint64_t ds64Data = 0;
    if (wave.rf64) {
        std::uint8_t ds64[8 + 28];
        file.ReadAt(ds64, sizeof ds64, 12);
        if (std::memcmp(ds64, "ds64", 4) != 0 || Le(ds64 + 4, 4) < 28) {
            file.Fail("its RF64 header has no ds64 chunk");
        }
        wave.ds64At = 12;
        riffSize = Le(ds64 + 8, 8);
        ds64Data = Le(ds64 + 16, 8);
    }
    // A RIFF size past the end of the file, or too small for the form
    // type, is one a program never went back to fill in (or damage): it
    // means the end of the file.
    const std::uint64_t riffEnd =
        riffSize > wave.fileSize - 8 || riffSize < 4 ? wave.fileSize : 8 + riffSize;
    std::uint64_t at = 12;
    wave.end = at;
    while (riffEnd - at >= 8) {
        if (wave.chunks.size() == kMaxChunks) {
            file.Fail("it has more chunks than a WAV file would");
        }
        std::uint8_t header[12];
        file.ReadAt(header, 8, at);
        WaveChunks::Chunk chunk;
        chunk.at = at;
        chunk.data = std::memcmp(header, "data", 4) == 0;
        chunk.id3 = std::memcmp(header, "id3 ", 4) == 0 || std::memcmp(header, "ID3 ", 4) == 0;
        std::uint64_t stated = Le(header + 4, 4);
        if (wave.rf64 && stated == kMax32) {
            if (!chunk.data) {
                file.Fail("it has an RF64 chunk size this program does not read");
            }
            stated = ds64Data;
        }
        const std::uint64_t room = riffEnd - at - 8;
        chunk.cut = stated > room;
        chunk.size = chunk.cut ? room : stated;
        if (std::memcmp(header, "LIST", 4) == 0 && chunk.size >= 4) {
            file.ReadAt(header + 8, 4, at + 8);
            chunk.info = std::memcmp(header + 8, "INFO", 4) == 0;
        }
        if (chunk.data && !wave.data) {
            wave.data = wave.chunks.size();
        }
        wave.chunks.push_back(chunk);
        const std::uint64_t payloadEnd = at + 8 + chunk.size;
        if (chunk.cut) {
            wave.end = payloadEnd;
            break;
        }
        // An odd chunk's pad byte may be missing only at the very end.
        wave.end = payloadEnd + chunk.size % 2;
        if (wave.end > riffEnd) {
            wave.padAt = payloadEnd;
            break;
        }
        at = wave.end;
    }
    return wave;
}

// The ID3v2 tag of the id3 chunk at `at`.
Id3Contents ReadId3Chunk(const TrackFile& file, const WaveChunks& wave, std::uint64_t at) {
    const auto chunk = std::find_if(wave.chunks.begin(), wave.chunks.end(),
                                    [at](const WaveChunks::Chunk& c) { return c.at == at; });
    if (chunk->size > kMaxId3ChunkBytes) {
        file.Fail("its id3 chunk is larger than this program edits");
    }
    std::vector<std::uint8_t> tag(static_cast<std::size_t>(chunk->size));
    file.ReadAt(tag.data(), tag.size(), at + 8);
    return ParseId3(tag);
}

class WaveTagWriter {
public:
    explicit WaveTagWriter(const TrackFile& file) : file_(file) {}

    void Write(const TrackTags& tags) {
        Scan();
        // The ReplayGain values not given stay as they were; the frames of
        // other programs are carried over.
        Id3Contents id3;
        for (const std::uint64_t at : id3Chunks_) {
            Id3Contents old = ReadId3Chunk(file_, wave_, at);
            for (const ReplayGainField& field : kReplayGainFields) {
                if (!(old.replayGain.*field.value).empty()) {
                    id3.replayGain.*field.value = std::move(old.replayGain.*field.value);
                }
            }
            for (std::vector<std::uint8_t>& frame : old.frames) {
                id3.frames.push_back(std::move(frame));
            }
        }
        for (const ReplayGainField& field : kReplayGainFields) {
            if (!(tags.replayGain.*field.value).empty()) {
                id3.replayGain.*field.value = tags.replayGain.*field.value;
            }
        }
        std::vector<std::uint8_t> info = InfoChunk(tags);
        const std::vector<std::uint8_t> frames = Id3Chunk(id3.replayGain, id3.frames);
        info.insert(info.end(), frames.begin(), frames.end());
        if (!wave_.rf64 && cut_ + info.size() - 8 > kMax32) {
            file_.Fail("the file is too large for tags in a RIFF header");
        }
        // First the file shrinks to end at `cut_`: the old tags go, nothing
        // before them moves.
        if (wave_.padAt) {
            const std::uint8_t pad = 0;
            file_.WriteAt(&pad, 1, *wave_.padAt);
        }
        SetRiffSize(cut_ - 8);
        for (const std::uint64_t at : blank_) {
            file_.WriteAt(reinterpret_cast<const std::uint8_t*>("JUNK"), 4, at);
        }
        if (wave_.fileSize != cut_) {
            file_.Truncate(cut_);
        }
        if (info.empty()) {
            file_.Sync();
            return;
        }
        // Then the new chunk, and only once it is on the disk does the RIFF
        // size take it in.
        try {
            file_.WriteAt(info.data(), info.size(), cut_);
            file_.Sync();
        } catch (const TagError&) {
            try {
                file_.Truncate(cut_);
            } catch (const TagError&) {
                // The first failure is the one to report.
            }
            throw;
        }
        SetRiffSize(cut_ + info.size() - 8);
        file_.Sync();
    }

private:
    void Scan() {
        wave_ = WalkChunks(file_);
        const std::vector<WaveChunks::Chunk>& chunks = wave_.chunks;
        if (!wave_.data) {
            file_.Fail("it has no data chunk");
        }
        // The INFO lists and id3 chunks at the end are cut off, one that
        // runs past the end of the file too; the others are blanked where
        // they stand.
        cut_ = wave_.end;
        std::size_t kept = chunks.size();
        while (kept > *wave_.data + 1 && chunks[kept - 1].tags()) {
            --kept;
            cut_ = chunks[kept].at;
        }
        for (const WaveChunks::Chunk& chunk : chunks) {
            if (chunk.id3) {
                id3Chunks_.push_back(chunk.at);
            }
        }
        if (kept == chunks.size() && chunks.back().cut) {
            file_.Fail(chunks.back().data ? "its data chunk says it holds more than the file does"
                                          : "a chunk runs past the end of the file");
        }
        for (std::size_t i = 0; i < kept; ++i) {
            if (chunks[i].tags()) {
                blank_.push_back(chunks[i].at);
            }
        }
        if (cut_ != wave_.end) {
            wave_.padAt.reset();
        }
        // Past the RIFF chunk only the tags' chunks may stand, left by
        // tagging that stopped before the size took them in.
        if (wave_.fileSize > wave_.end && !TagChunksFill(wave_.end, wave_.fileSize)) {
            file_.Fail("it ends in bytes that are not part of its WAV data");
        }
    }

    // Whether the bytes from `from` to `to` are exactly a LIST/INFO chunk,
    // an id3 chunk or the two.
    bool TagChunksFill(std::uint64_t from, std::uint64_t to) const {
        for (int chunks = 0; chunks < 2 && to - from >= 12; ++chunks) {
            std::uint8_t header[12];
            file_.ReadAt(header, sizeof header, from);
            const std::uint64_t size = Le(header + 4, 4);
            const bool info =
                std::memcmp(header, "LIST", 4) == 0 && std::memcmp(header + 8, "INFO", 4) == 0;
            const bool id3 = std::memcmp(header, "id3 ", 4) == 0;
            if ((!info && !id3) || size + size % 2 > to - from - 8) {
                return false;
            }
            from += 8 + size + size % 2;
        }
        return from == to;
    }

    void SetRiffSize(std::uint64_t size) const {
        std::vector<std::uint8_t> bytes;
        if (wave_.rf64) {
            PutLe(bytes, size, 8);
            file_.WriteAt(bytes.data(), bytes.size(), wave_.ds64At + 8);
        } else {
            PutLe(bytes, size, 4);
            file_.WriteAt(bytes.data(), bytes.size(), 4);
        }
    }

    const TrackFile& file_;
    WaveChunks wave_;
    std::uint64_t cut_ = 0;
    std::vector<std::uint64_t> blank_;
    std::vector<std::uint64_t> id3Chunks_;
};

// The texts of the last INFO list in the RIFF chunk; a list tagging left
// past it is not taken in, as no other reader takes it.
TrackTags ReadWaveTags(const TrackFile& file) {
    const WaveChunks wave = WalkChunks(file);
    if (!wave.data) {
        file.Fail("it has no data chunk");
    }
    TrackTags tags;
    // The ReplayGain values of the id3 chunks, a later one's over an
    // earlier one's, as tagging merges them.
    for (const WaveChunks::Chunk& chunk : wave.chunks) {
        if (!chunk.id3 || chunk.size > kMaxId3ChunkBytes) {
            continue;
        }
        const ReplayGainTags found = ReadId3Chunk(file, wave, chunk.at).replayGain;
        for (const ReplayGainField& field : kReplayGainFields) {
            if (!(found.*field.value).empty()) {
                tags.replayGain.*field.value = found.*field.value;
            }
        }
    }
    const auto list = std::find_if(wave.chunks.rbegin(), wave.chunks.rend(),
                                   [](const WaveChunks::Chunk& chunk) { return chunk.info; });
    if (list == wave.chunks.rend()) {
        return tags;
    }
    const std::uint64_t listEnd = list->at + 8 + list->size;
    std::array<bool, kFields.size()> found{};
    std::uint64_t at = list->at + 12;
    for (std::size_t count = 0; listEnd - at >= 8; ++count) {
        if (count == kMaxChunks) {
            file.Fail("its INFO list has more texts than a WAV file would");
        }
        std::uint8_t header[8];
        file.ReadAt(header, sizeof header, at);
        const std::uint64_t stated = Le(header + 4, 4);
        const std::uint64_t room = listEnd - at - 8;
        const std::uint64_t size = std::min(stated, room);
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            if (found[i] || std::memcmp(header, kFields[i].info, 4) != 0) {
                continue;
            }
            std::string text(
                static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxTagTextBytes)), '\0');
            file.ReadAt(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), at + 8);
            tags.*kFields[i].value = TagText(text);
            found[i] = true;
        }
        const std::uint64_t padded = stated + stated % 2;
        if (padded > room) {
            break;
        }
        at += 8 + padded;
    }
    return tags;
}

// ---- FLAC -------------------------------------------------------------------

// Reads a metadata block's own lengths, never past its end.
class BlockCursor {
public:
    explicit BlockCursor(const std::vector<std::uint8_t>& block) : block_(block) {}

    bool Skip(std::uint64_t bytes) {
        if (!ok_ || bytes > block_.size() - at_) {
            ok_ = false;
            return false;
        }
        at_ += static_cast<std::size_t>(bytes);
        return true;
    }
    std::uint64_t Le32() { return Number(4, false); }
    std::uint64_t Be32() { return Number(4, true); }
    std::uint64_t Byte() { return Number(1, false); }
    // Whether every length fitted and the block ends where they do.
    bool Whole() const { return ok_ && at_ == block_.size(); }

private:
    std::uint64_t Number(int width, bool bigEndian) {
        const std::size_t from = at_;
        if (!Skip(static_cast<std::uint64_t>(width))) {
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) {
            v = (v << 8) | block_[from + static_cast<std::size_t>(bigEndian ? i : width - 1 - i)];
        }
        return v;
    }

    const std::vector<std::uint8_t>& block_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Whether a block of `type` takes exactly the bytes of `block`, as libFLAC
// reads it: by the lengths inside it, whatever its header says.
bool FlacBlockFits(int type, const std::vector<std::uint8_t>& block) {
    BlockCursor cursor(block);
    switch (type) {
    case FLAC__METADATA_TYPE_STREAMINFO:
        return block.size() == FLAC__STREAM_METADATA_STREAMINFO_LENGTH;
    case FLAC__METADATA_TYPE_APPLICATION:
        return block.size() >= 4;
    case FLAC__METADATA_TYPE_SEEKTABLE:
        return block.size() % FLAC__STREAM_METADATA_SEEKPOINT_LENGTH == 0;
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
        // Every entry takes at least its length's 4 bytes, so the count is
        // bounded by the block.
        cursor.Skip(cursor.Le32());
        for (std::uint64_t n = cursor.Le32(); n > 0 && cursor.Skip(cursor.Le32()); --n) {
        }
        return cursor.Whole();
    }
    case FLAC__METADATA_TYPE_CUESHEET: {
        // Catalogue number, lead-in, flags; each track's offset, number,
        // ISRC and flags, then its index points.
        cursor.Skip(128 + 8 + 259);
        for (std::uint64_t tracks = cursor.Byte(); tracks > 0 && cursor.Skip(8 + 1 + 12 + 14);
             --tracks) {
            cursor.Skip(cursor.Byte() * 12);
        }
        return cursor.Whole();
    }
    case FLAC__METADATA_TYPE_PICTURE:
        // Type, MIME type, description, size and colours, data.
        cursor.Skip(4);
        cursor.Skip(cursor.Be32());
        cursor.Skip(cursor.Be32());
        cursor.Skip(16);
        cursor.Skip(cursor.Be32());
        return cursor.Whole();
    case FLAC__MAX_METADATA_TYPE_CODE + 1: // 127, invalid
        return false;
    default:
        return true; // read as it stands
    }
}

// Every metadata block must lie within the file, and be read by libFLAC as
// long as its header says, before libFLAC is given the file: the edited
// blocks are written back in place over those it read, so a block it read
// longer than it is would have it write over the audio frames.
void CheckFlacBlocks(const TrackFile& file) {
    const std::uint64_t size = file.Size();
    std::uint64_t at = 4;
    std::vector<std::uint8_t> block;
    for (std::size_t count = 0;; ++count) {
        if (count == kMaxChunks) {
            file.Fail("it has more metadata blocks than a FLAC file would");
        }
        // The last-block flag and the type, then the length (24 bits,
        // big-endian).
        std::uint8_t header[4];
        file.ReadAt(header, sizeof header, at);
        const int type = header[0] & 0x7f;
        const std::uint64_t length =
            std::uint64_t{header[1]} << 16 | std::uint64_t{header[2]} << 8 | header[3];
        if (length > size - at - 4) {
            file.Fail("a metadata block runs past the end of the file");
        }
        if ((count == 0) != (type == FLAC__METADATA_TYPE_STREAMINFO)) {
            file.Fail("its metadata does not start with its one STREAMINFO block");
        }
        // Padding, the largest block, needs no reading.
        if (type != FLAC__METADATA_TYPE_PADDING) {
            block.resize(static_cast<std::size_t>(length));
            file.ReadAt(block.data(), block.size(), at + 4);
            if (!FlacBlockFits(type, block)) {
                file.Fail("a metadata block says other sizes than its header (damaged)");
            }
        }
        at += 4 + length;
        if ((header[0] & 0x80) != 0) {
            return;
        }
    }
}

struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};

// The metadata of a FLAC file, read through libFLAC.
class FlacMetadata {
public:
    FlacMetadata(const std::string& path, const TrackFile& file)
        : file_(file), chain_(FLAC__metadata_chain_new()), it_(FLAC__metadata_iterator_new()) {
        if (!chain_ || !it_) {
            file_.Fail("out of memory");
        }
        if (!FLAC__metadata_chain_read(chain_.get(), path.c_str())) {
            ChainFailure();
        }
    }

    [[noreturn]] void ChainFailure() const {
        file_.Fail(FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain_.get())]);
    }

    // The first VORBIS_COMMENT block, the iterator left on it; null when
    // there is none.
    FLAC__StreamMetadata* Comments() {
        FLAC__metadata_iterator_init(it_.get(), chain_.get());
        do {
            if (FLAC__metadata_iterator_get_block_type(it_.get()) ==
                FLAC__METADATA_TYPE_VORBIS_COMMENT) {
                return FLAC__metadata_iterator_get_block(it_.get());
            }
        } while (FLAC__metadata_iterator_next(it_.get()));
        return nullptr;
    }

    FLAC__Metadata_Chain* chain() const { return chain_.get(); }
    FLAC__Metadata_Iterator* iterator() const { return it_.get(); }

private:
    const TrackFile& file_;
    const std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain_;
    const std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> it_;
};

void WriteFlacTags(const std::string& path, const TrackFile& file, const TrackTags& tags) {
    FlacMetadata metadata(path, file);
    FLAC__StreamMetadata* comments = metadata.Comments();
    if (comments == nullptr) {
        // After STREAMINFO, which is always the first block.
        FLAC__metadata_iterator_init(metadata.iterator(), metadata.chain());
        FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if (block == nullptr) {
            file.Fail("out of memory");
        }
        if (!FLAC__metadata_iterator_insert_block_after(metadata.iterator(), block)) {
            FLAC__metadata_object_delete(block);
            metadata.ChainFailure();
        }
        comments = block;
    }
    for (const TagField& field : kFields) {
        if (FLAC__metadata_object_vorbiscomment_remove_entries_matching(comments, field.vorbis) <
            0) {
            file.Fail("out of memory");
        }
        const std::string text = TagText(tags.*field.value);
        if (text.empty()) {
            continue;
        }
        FLAC__StreamMetadata_VorbisComment_Entry entry{};
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field.vorbis,
                                                                            text.c_str())) {
            file.Fail(std::string("the ") + field.vorbis + " text is not valid UTF-8");
        }
        if (!FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false)) {
            std::free(entry.entry);
            file.Fail("out of memory");
        }
    }
    for (const ReplayGainField& field : kReplayGainFields) {
        const std::string text = TagText(tags.replayGain.*field.value);
        if (text.empty()) {
            continue; // kept as it is
        }
        if (FLAC__metadata_object_vorbiscomment_remove_entries_matching(comments, field.name) < 0) {
            file.Fail("out of memory");
        }
        FLAC__StreamMetadata_VorbisComment_Entry entry{};
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field.name,
                                                                            text.c_str()) ||
            !FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false)) {
            std::free(entry.entry);
            file.Fail("out of memory");
        }
    }
    FLAC__metadata_chain_sort_padding(metadata.chain());
    if (FLAC__metadata_chain_check_if_tempfile_needed(metadata.chain(), true)) {
        // Only a copy of the whole file would make room: the audio would be
        // at stake for the sake of the tags.
        file.Fail("the FLAC file has no room left for the tags (too little padding)");
    }
    if (!FLAC__metadata_chain_write(metadata.chain(), true, false)) {
        metadata.ChainFailure();
    }
}

TrackTags ReadFlacTags(const std::string& path, const TrackFile& file) {
    FlacMetadata metadata(path, file);
    TrackTags tags;
    const FLAC__StreamMetadata* comments = metadata.Comments();
    if (comments == nullptr) {
        return tags;
    }
    const auto read = [comments](const char* name, std::string& value) {
        const int at = FLAC__metadata_object_vorbiscomment_find_entry_from(comments, 0, name);
        if (at < 0) {
            return;
        }
        const FLAC__StreamMetadata_VorbisComment_Entry& entry =
            comments->data.vorbis_comment.comments[at];
        const auto* text = reinterpret_cast<const char*>(entry.entry);
        const auto* eq = static_cast<const char*>(std::memchr(text, '=', entry.length));
        if (eq != nullptr) {
            const std::size_t from = static_cast<std::size_t>(eq - text) + 1;
            value = TagText(std::string(
                text + from, std::min<std::size_t>(entry.length - from, kMaxTagTextBytes)));
        }
    };
    for (const TagField& field : kFields) {
        read(field.vorbis, tags.*field.value);
    }
    for (const ReplayGainField& field : kReplayGainFields) {
        read(field.name, tags.replayGain.*field.value);
    }
    return tags;
}

enum class TrackKind { Wav, Flac, Other };

TrackKind KindOf(int fd) {
    std::uint8_t magic[12]{};
    const ssize_t got = ReadSome(fd, magic, sizeof magic, 0);
    if (got >= 4 && std::memcmp(magic, "fLaC", 4) == 0) {
        return TrackKind::Flac;
    }
    if (got == 12 && (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0) &&
        std::memcmp(magic + 8, "WAVE", 4) == 0) {
        return TrackKind::Wav;
    }
    return TrackKind::Other;
}

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

bool Tag(const std::string& path, const TrackTags& tags, const std::optional<FileId>& expected) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0 && expected && errno == ENOENT) {
        return false; // gone, or about to be replaced
    }
    const TrackFile file(fd.get(), WriteContext(path));
    if (fd.get() < 0) {
        file.Fail(std::strerror(errno));
    }
    if (expected) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            file.Fail(std::strerror(errno));
        }
        if (static_cast<std::uint64_t>(st.st_dev) != expected->device ||
            static_cast<std::uint64_t>(st.st_ino) != expected->inode) {
            return false;
        }
    }
    switch (KindOf(fd.get())) {
    case TrackKind::Flac:
        CheckFlacBlocks(file);
        fd.close();
        WriteFlacTags(path, file, tags);
        return true;
    case TrackKind::Wav:
        WaveTagWriter(file).Write(tags);
        if (const int error = fd.close(); error != 0) {
            file.Fail(std::strerror(error));
        }
        return true;
    case TrackKind::Other:
        break;
    }
    file.Fail("it is neither a WAV nor a FLAC file");
}

} // namespace

std::vector<std::uint8_t> WaveTagChunks(const TrackTags& tags) {
    std::vector<std::uint8_t> chunks = InfoChunk(tags);
    const std::vector<std::uint8_t> id3 = Id3Chunk(tags.replayGain, {});
    chunks.insert(chunks.end(), id3.begin(), id3.end());
    return chunks;
}

std::vector<std::string> VorbisComments(const TrackTags& tags) {
    std::vector<std::string> comments;
    for (const TagField& field : kFields) {
        const std::string text = TagText(tags.*field.value);
        if (!text.empty()) {
            comments.push_back(std::string(field.vorbis) + "=" + text);
        }
    }
    for (const ReplayGainField& field : kReplayGainFields) {
        const std::string text = TagText(tags.replayGain.*field.value);
        if (!text.empty()) {
            comments.push_back(std::string(field.name) + "=" + text);
        }
    }
    return comments;
}

void WriteTags(const std::string& path, const TrackTags& tags) {
    Tag(path, tags, std::nullopt);
}

bool WriteTagsIfSameFile(const std::string& path, const TrackTags& tags, std::uint64_t device,
                         std::uint64_t inode) {
    return Tag(path, tags, FileId{device, inode});
}

TrackTags ReadTags(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const TrackFile file(fd.get(), ReadContext(path));
    if (fd.get() < 0) {
        file.Fail(std::strerror(errno));
    }
    switch (KindOf(fd.get())) {
    case TrackKind::Flac:
        CheckFlacBlocks(file);
        return ReadFlacTags(path, file);
    case TrackKind::Wav:
        return ReadWaveTags(file);
    case TrackKind::Other:
        break;
    }
    file.Fail("it is neither a WAV nor a FLAC file");
}

} // namespace kavoth::audio
