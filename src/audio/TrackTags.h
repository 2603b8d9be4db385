#pragma once
// Writes the source data of a track (artist, album, year, genre and the
// track's title) into its file without touching the audio.
//
// WAV (RIFF or RF64): a "LIST" chunk of form "INFO" after the data chunk,
// with IART, IPRD, ICRD, IGNR and INAM as NUL-terminated UTF-8 texts. The
// data chunk never moves: the old trailing LIST/INFO chunk is cut off and
// the new one appended, and only then does the RIFF size (or the ds64 RIFF
// size of an RF64 file) take it in. Chunks of other programs after the data
// stay where they are; an INFO list that is not the last chunk is blanked to
// "JUNK" in place and the new one appended. At every moment the file is a
// valid WAV file whose data chunk says what it said before, so a crash or a
// full disk costs at most the tags.
//
// FLAC: the VORBIS_COMMENT block's ARTIST, ALBUM, DATE, GENRE and TITLE,
// edited in place through libFLAC. The edit must fit the metadata blocks
// (the padding) the file already has; a file that would have to be written
// anew is refused, so the audio frames are never copied.
//
// Empty values are left out; a value that was set before and is empty now
// is removed.
//
// Threads: any thread; one call at a time per file. Plain C++ without Qt.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kavoth::audio {

struct TrackTags {
    std::string artist;
    std::string album;
    std::string year;
    std::string genre;
    std::string title;

    bool empty() const {
        return artist.empty() && album.empty() && year.empty() && genre.empty() && title.empty();
    }
    bool operator==(const TrackTags&) const = default;
};

class TagError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `tags` into the WAV or FLAC file at `path` (local 8-bit encoding),
// which kind it is decided by the file's first bytes. Throws TagError with a
// message naming the file when the tags could not be written; the file's
// audio is intact then.
void WriteTags(const std::string& path, const TrackTags& tags);

// The same for a file the caller knows by its device and inode numbers:
// when `path` names another file by now (the track was replaced), nothing is
// written and the answer is false.
bool WriteTagsIfSameFile(const std::string& path, const TrackTags& tags, std::uint64_t device,
                         std::uint64_t inode);

} // namespace kavoth::audio
