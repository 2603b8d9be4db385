/*
 * Picks the writer for the track type and returns it behind the common interface; any type other
 * than Flac gets the WAV writer.
 */
#include "audio/TrackFileWriter.h"

#include "audio/FlacTrackWriter.h"
#include "audio/PcmWaveWriter.h"

namespace kavoth::audio {

std::unique_ptr<TrackFileWriter> TrackFileWriter::Open(int fd, const WaveFormat& format,
                                                       TrackFileType type) {
    if (type == TrackFileType::Flac) {
        return std::make_unique<FlacTrackWriter>(fd, format);
    }
    return std::make_unique<PcmWaveWriter>(fd, format);
}

} // namespace kavoth::audio
