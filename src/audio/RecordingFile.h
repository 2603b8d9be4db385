#pragma once
// One track file being written by the recorder, on a descriptor that it
// owns so that the data can be synced to the disk.
//
// Threads: used only on the writer thread of TrackWriterThread.
//
// The file is a plain PCM WAV file (see PcmWaveWriter): RIFF/WAVE while
// under 4 GiB, RF64 beyond, where RIFF sizes would overflow. The header is
// rewritten after every write, so the file is valid at every moment. Or it
// is a FLAC file (see FlacTrackWriter) whose frames reach the file as they
// are encoded, readable up to its last whole frame at every moment.
//
// Its loudness is measured, when asked for, from the sound as it is stored
// (LoudnessMeter).

#include "audio/LoudnessMeter.h"
#include "audio/TrackFileWriter.h"
#include "audio/WaveFormat.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kavoth::audio {

class RecordingFile {
public:
    // Takes ownership of `fd` (open for writing, empty) and writes the
    // header, of a FLAC file when `path` names one (TrackFileTypeOf), else
    // of a WAV file. Throws WaveError; `fd` is closed then too.
    RecordingFile(int fd, std::string path, const WaveFormat& format, bool measure = false);
    // Closes without reporting errors; call close() to learn of them.
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Appends raw little-endian PCM, whole frames only, and returns the
    // bytes stored. Throws WaveError when not all of it could be stored;
    // what was stored before stays in a valid file.
    std::size_t write(const void* data, std::size_t bytes);
    // Syncs to the disk when `interval` has passed since the last sync.
    void syncIfDue(std::chrono::milliseconds interval);
    // Writes the final header, syncs and closes. Throws WaveError.
    void close();

    const std::string& path() const { return path_; }
    // The loudness of the sound stored so far; nothing measured unless
    // asked for.
    TrackLoudness loudness() const { return meter_ ? meter_->result() : TrackLoudness{}; }
    // Bytes the file holds so far.
    std::uint64_t fileBytes() const { return file_ ? file_->fileBytes() : closedBytes_; }
    // The file's device and inode numbers, which stay with it when another
    // file takes its name.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }

private:
    std::string failure(const std::string& what) const;

    std::string path_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::unique_ptr<TrackFileWriter> file_;
    std::unique_ptr<LoudnessMeter> meter_;
    std::chrono::steady_clock::time_point lastSync_;
    std::uint64_t closedBytes_ = 0;
};

} // namespace kavoth::audio
