#pragma once
// Writes one track as a PCM WAV or a FLAC file in large blocks: buffers are
// gathered in memory and handed to the file a block at a time. The file is
// written as the recorder writes its tracks (audio/TrackFileWriter): a plain
// WAV file unless it grows past 4 GiB, where it becomes RF64, or a FLAC file
// with room for tags. Its loudness is measured as it is written, and its
// tags, ReplayGain values included, go in with the final headers, so each
// track is synced to the disk once, complete. Single-threaded; owns its
// file.

#include "audio/LoudnessMeter.h"
#include "audio/TrackFileWriter.h"
#include "audio/TrackTags.h"
#include "audio/WaveFormat.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kavoth::split {

class TrackWriter {
public:
    // `bytesPerFrame` and the layout follow the samples handed to Write:
    // 16-bit signed little-endian or 8-bit unsigned, interleaved.
    TrackWriter(int sampleRate, int channels, int bits, std::size_t blockBytes,
                audio::TrackFileType type = audio::TrackFileType::Wav);
    ~TrackWriter();
    TrackWriter(const TrackWriter&) = delete;
    TrackWriter& operator=(const TrackWriter&) = delete;

    // Creates the file, which must not exist yet (nor a link of its name),
    // and which gets `tags` and its ReplayGain values when it is closed.
    // Throws std::runtime_error on failure.
    void Open(const QString& path, const audio::TrackTags& tags = {});
    // Appends whole frames. Throws std::runtime_error on a write error.
    void Write(const std::uint8_t* data, std::size_t bytes);
    // Flushes, writes the headers with the tags, syncs once and closes.
    // Throws std::runtime_error when the file could not be completed or
    // tagged. Does nothing when not open.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // The loudness of the track last closed.
    const audio::TrackLoudness& Loudness() const { return loudness_; }

private:
    void Flush();

    audio::WaveFormat format_;
    audio::TrackFileType type_;
    std::vector<std::uint8_t> block_;
    std::size_t used_ = 0;
    std::unique_ptr<audio::TrackFileWriter> file_;
    QString path_;
    audio::TrackTags tags_;
    std::unique_ptr<audio::LoudnessMeter> meter_;
    audio::TrackLoudness loudness_;
};

} // namespace kavoth::split
