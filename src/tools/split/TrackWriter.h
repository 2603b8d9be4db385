#pragma once
// Writes one track at a time as a PCM WAV or a FLAC file in large blocks:
// buffers are gathered in memory and handed to the file a block at a time.
// The file is written as the recorder writes its tracks
// (audio/TrackFileWriter): a plain WAV file unless it grows past 4 GiB,
// where it becomes RF64, or a FLAC file with room for tags.
//
// Each track's loudness is measured from the sound as it is written, in
// parts of kPartHops 100 ms hops, each on whichever of the measuring
// threads (one fewer than the cores) is free, and the parts' measurements
// are put together (audio::LoudnessOfParts): the measurement costs several
// times what copying the sound does, and so it keeps up with the reading
// and ends a part after the last block is written, even for one long
// track. Once its parts are measured, the closed track gets its tags,
// ReplayGain values included, with its final headers, and is synced to the
// disk once, complete, on the thread that measured its last part. At most
// kQueuedBytes of sound wait to be measured, and at most as many closed
// tracks as there are cores wait to be completed.
//
// Threads: every member is called from one thread.

#include "audio/LoudnessMeter.h"
#include "audio/TrackFileWriter.h"
#include "audio/TrackTags.h"
#include "audio/WaveFormat.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kavoth::split {

class TrackWriter {
public:
    static constexpr std::size_t kQueuedBytes = std::size_t{256} << 20;
    static constexpr std::size_t kPartHops = 100;

    // `bits` is the layout of the samples handed to Write: 8-bit unsigned,
    // 16- or 24-bit (packed) signed little-endian, interleaved.
    TrackWriter(int sampleRate, int channels, int bits, std::size_t blockBytes,
                audio::TrackFileType type = audio::TrackFileType::Wav);
    // Abandons the tracks not yet completed: their files are left unsynced,
    // for the caller to remove.
    ~TrackWriter();
    TrackWriter(const TrackWriter&) = delete;
    TrackWriter& operator=(const TrackWriter&) = delete;

    // Creates the file, which must not exist yet (nor a link of its name),
    // and which gets `tags` and its ReplayGain values when it is completed.
    // Throws std::runtime_error on failure, that of an earlier track's
    // completion too.
    void Open(const QString& path, const audio::TrackTags& tags = {});
    // Appends whole frames. Throws std::runtime_error on a write error.
    void Write(const std::uint8_t* data, std::size_t bytes);
    // Flushes and ends the track; it is completed (measured, tagged, synced
    // and closed) in the background. Throws std::runtime_error when the
    // last block could not be written. Does nothing when not open.
    void Close();
    // The open track is not wanted after all: its file is closed as it
    // stands, neither completed nor synced, for the caller to remove. Does
    // nothing when not open.
    void Abandon();
    bool IsOpen() const { return open_ != nullptr; }
    // Waits until every closed track is completed. Throws
    // std::runtime_error with the first track's failure.
    void WaitUntilCompleted();
    // The loudness of each track completed so far, in the order they were
    // opened.
    const std::vector<audio::TrackLoudness>& Loudness() const { return loudness_; }

private:
    struct Track;
    struct Pool;
    void Flush();
    // Collects the completed tracks, the oldest first while more than
    // `running` remain; throws the first failure.
    void Collect(std::size_t running);

    audio::WaveFormat format_;
    audio::TrackFileType type_;
    std::vector<std::uint8_t> block_;
    std::size_t used_ = 0;
    // Before the tracks: they wait for the pool's threads as they end.
    std::unique_ptr<Pool> pool_;
    std::unique_ptr<Track> open_;
    std::vector<std::unique_ptr<Track>> closed_;
    std::vector<audio::TrackLoudness> loudness_;
    std::size_t maxRunning_;
};

} // namespace kavoth::split
