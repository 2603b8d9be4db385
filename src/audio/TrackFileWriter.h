#pragma once
// Writes one track file from raw PCM as the recorder captures it: 16-bit
// signed little-endian or 8-bit unsigned samples, mono or stereo,
// interleaved. The recorder, the splitter and the track editor write every
// track through one of these, so a track's file looks the same whoever
// made it.
//
// Threads: one thread at a time. Plain C++ without Qt.

#include "audio/TrackFileType.h"
#include "audio/TrackTags.h"
#include "audio/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavoth::audio {

class TrackFileWriter {
public:
    // Takes ownership of `fd`, open for writing on an empty file, and starts
    // a file of `type` (PcmWaveWriter or FlacTrackWriter). Throws
    // std::invalid_argument for an unsupported format, std::system_error or
    // std::runtime_error when the file cannot be started; `fd` is closed
    // then too.
    static std::unique_ptr<TrackFileWriter> Open(int fd, const WaveFormat& format,
                                                 TrackFileType type);

    virtual ~TrackFileWriter() = default;

    // Appends whole frames of `bytes` (a partial frame at the end is left
    // out) and returns the bytes taken. Throws std::system_error when they
    // could not be stored; what was stored before stays readable.
    virtual std::size_t write(const void* data, std::size_t bytes) = 0;
    // The tags finish() writes with the file's final headers, so that a
    // file completed and synced once holds them: a WAV file's INFO list and
    // id3 chunk after the data, a FLAC file's Vorbis comments in the room
    // its padding keeps. None unless set. Throws std::length_error when they
    // do not fit that room; the file is not touched then.
    virtual void setTags(const TrackTags& tags) = 0;
    // Completes the file's headers. Throws std::system_error.
    virtual void finish() = 0;
    // Flushes what was written to the disk. Throws std::system_error.
    virtual void sync() = 0;
    // finish(), then closes the file. Throws std::system_error. Does nothing
    // once closed.
    virtual void close() = 0;

    // Bytes of PCM taken so far.
    virtual std::uint64_t dataBytes() const = 0;
    // Bytes the file holds so far, headers included.
    virtual std::uint64_t fileBytes() const = 0;
};

} // namespace kavoth::audio
