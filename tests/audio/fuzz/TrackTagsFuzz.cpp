// Any bytes, as a track file: tags written into it are read back as they
// were written, and writing them again changes nothing; or the writing is
// refused with a TagError and the file is as it was. Reading and writing
// never read past the file's end, loop, or set aside memory for sizes the
// file only claims (libFuzzer's -timeout and -rss_limit_mb catch those).
//
// The seeds (seeds/) are small files of the program's own WAV writer (one
// tagged, one laid out as it turns a file past 4 GiB into RF64) and of sox.
#include "audio/TrackTags.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using kavoth::audio::ReadTags;
using kavoth::audio::TagError;
using kavoth::audio::TrackTags;
using kavoth::audio::WriteTags;

namespace {

// The scratch file every input is written to, in memory where there is a
// tmpfs, so that the writer's syncs cost nothing.
class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/dev/shm";
        if (::access(dir.c_str(), W_OK) != 0) {
            dir = "/tmp";
        }
        path_ = dir + "/kavoth-tags-fuzz-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
    }
    ~Scratch() { ::unlink(path_.c_str()); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& path() const { return path_; }

    void Put(const std::uint8_t* data, std::size_t size) const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) {
            std::abort();
        }
    }

    std::vector<std::uint8_t> Get() const {
        std::vector<std::uint8_t> bytes;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::abort();
        }
        std::uint8_t buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        ::close(fd);
        return bytes;
    }

private:
    std::string path_;
};

// Tags of every shape: all five with non-ASCII text, none (which removes
// the old ones), one odd-sized text, long texts.
const std::array<TrackTags, 4> kTagSets{{
    {"Björk & Band", "Live at the Hall", "1999", "Rock", "Intro (Take 2)"},
    {},
    {"", "", "", "", "T"},
    {std::string(301, 'a'), "", "", "Ambient", std::string(1000, 't')},
}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    scratch.Put(data, size);
    const TrackTags& tags = kTagSets[size % kTagSets.size()];
    // No ReplayGain values are given: the file's own stay.
    std::optional<kavoth::audio::ReplayGainTags> kept;
    try {
        kept = ReadTags(scratch.path()).replayGain;
    } catch (const TagError&) {
    }
    try {
        WriteTags(scratch.path(), tags);
    } catch (const TagError&) {
        const std::vector<std::uint8_t> after = scratch.Get();
        if (after != std::vector<std::uint8_t>(data, data + size)) {
            std::abort(); // refused, yet changed
        }
        try {
            ReadTags(scratch.path());
        } catch (const TagError&) {
        }
        return 0;
    }
    TrackTags read = ReadTags(scratch.path());
    if (!kept) {
        read.replayGain = {}; // what the file held could not be read before
    }
    TrackTags expected = tags;
    expected.replayGain = kept.value_or(kavoth::audio::ReplayGainTags{});
    if (read != expected) {
        std::abort();
    }
    const std::vector<std::uint8_t> written = scratch.Get();
    WriteTags(scratch.path(), tags);
    if (scratch.Get() != written) {
        std::abort();
    }
    return 0;
}
