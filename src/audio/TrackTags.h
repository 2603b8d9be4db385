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
// ReplayGain: REPLAYGAIN_TRACK_GAIN, _TRACK_PEAK, _ALBUM_GAIN and
// _ALBUM_PEAK, as Vorbis comments in FLAC and in WAV as ID3v2.4 "TXXX"
// frames of an "id3 " chunk after the INFO list, where players and ffmpeg
// read them. That chunk is handled like the INFO list: a trailing one is cut
// off and written anew, one elsewhere blanked to "JUNK", and the frames of
// other programs in it are carried over (those it cannot carry, of a tag it
// cannot read or with frame flags set, are dropped).
//
// Empty values are left out; a value that was set before and is empty now
// is removed (a WAV file's other INFO lists, before the data too, are
// blanked to "JUNK") -- except the ReplayGain values, which an empty one
// leaves as they are.
//
// The files come from anywhere, damaged ones too, so every size read from
// one is held to what the file really holds. A RIFF size past the end of the
// file, or one never filled in (0), is taken to mean the end of the file, as
// players take it, and so is the size of an old trailing INFO list, which is
// replaced anyway. A data chunk said to be longer than the file is refused,
// as is any other chunk or FLAC metadata block that runs past the end: a
// list appended after it would be taken for part of it. So is a file of more
// chunks or blocks than a sound file has (kMaxChunks), which is damage, not
// a track.
//
// Threads: any thread; one call at a time per file. Plain C++ without Qt.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavoth::audio {

// ReplayGain 2.0 texts as they stand in the file: "-3.21 dB", "0.988553"
// (see LoudnessMeter).
struct ReplayGainTags {
    std::string trackGain;
    std::string trackPeak;
    std::string albumGain;
    std::string albumPeak;

    bool empty() const {
        return trackGain.empty() && trackPeak.empty() && albumGain.empty() && albumPeak.empty();
    }
    bool operator==(const ReplayGainTags&) const = default;
};

struct TrackTags {
    std::string artist;
    std::string album;
    std::string year;
    std::string genre;
    std::string title;
    // Written where set; an empty one keeps what the file has (the
    // measurement of the sound is not source data to be edited away).
    ReplayGainTags replayGain{};

    bool empty() const {
        return artist.empty() && album.empty() && year.empty() && genre.empty() && title.empty() &&
               replayGain.empty();
    }
    bool operator==(const TrackTags&) const = default;
};

class TagError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// WAV chunks, INFO texts or FLAC metadata blocks beyond this many are taken
// for damage: the sizes of a file gone to zeros would otherwise walk it
// eight bytes at a time.
inline constexpr std::size_t kMaxChunks = 4096;
// The most bytes of one text that are read back; a longer one is cut there.
inline constexpr std::size_t kMaxTagTextBytes = 64 * 1024;

// The chunks that carry `tags` after a WAV file's data: the LIST/INFO
// chunk, then the "id3 " chunk of the ReplayGain values; what a new file
// gets when its writer appends its tags itself.
std::vector<std::uint8_t> WaveTagChunks(const TrackTags& tags);

// The Vorbis comments of `tags` for a new FLAC file, as NAME=value.
std::vector<std::string> VorbisComments(const TrackTags& tags);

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

// The tags of the WAV or FLAC file at `path` as WriteTags leaves them: the
// last INFO list of a WAV file (each text up to its first NUL) and the
// ReplayGain values of its id3 chunks (a later chunk's over an earlier
// one's), the first Vorbis comment of each name in a FLAC file. Throws TagError with a message
// naming the file when the file cannot be read or is neither kind.
TrackTags ReadTags(const std::string& path);

} // namespace kavoth::audio
