#pragma once
// The envelope of a track: the lowest and highest sample of each channel in
// every block of kBlockFrames frames, on the 16-bit scale. A waveform is
// drawn from it without reading the track again, and it is small enough to
// keep beside the track (about 1 % of a 16-bit stereo track).
//
// A summary is built by appending the track's sample bytes in order, buffer
// by buffer, so the recorder can build it while it records; a buffer may end
// in the middle of a frame or of a block. Appending allocates nothing beyond
// the amortised growth of the block list (none at all after Reserve).
//
// Block size: 256 frames is 5.8 ms at 44.1 kHz. A 10-second track still
// has about 1700 blocks, so the envelope stays detailed on a wide window,
// while a 3-hour track is 1.9 million blocks, 15 MB in memory for stereo.
//
// Threads: one thread at a time; a finished summary that nobody appends to
// any more may be read from several threads.

#include "SampleLayout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavoth::engine {

// How interleaved PCM samples are stored. All little-endian; 8-bit samples
// are unsigned with silence at 128, wider ones signed.
enum class PcmEncoding { Unsigned8, Signed16, Signed24, Signed32 };

constexpr int BytesPerSample(PcmEncoding encoding) {
    switch (encoding) {
    case PcmEncoding::Unsigned8:
        return 1;
    case PcmEncoding::Signed16:
        return 2;
    case PcmEncoding::Signed24:
        return 3;
    case PcmEncoding::Signed32:
        return 4;
    }
    return 2;
}

// The lowest and highest sample of one channel over some frames, on the
// 16-bit scale: an 8-bit sample b counts as (b - 128) x 256, a 24-bit or
// 32-bit sample as its top 16 bits.
struct Peak {
    std::int16_t min = 0;
    std::int16_t max = 0;
    friend bool operator==(const Peak&, const Peak&) = default;
};

class PeakSummary {
public:
    static constexpr int kBlockFrames = 256;
    // For Reduce: the extremes of every channel together.
    static constexpr int kAllChannels = -1;
    static constexpr int kMaxChannels = 32;

    // An empty summary of 16-bit stereo.
    PeakSummary() : PeakSummary(2, PcmEncoding::Signed16) {}
    // An empty summary of buffers in `encoding` with `channels` interleaved
    // channels, 1 to kMaxChannels (taken into that range).
    PeakSummary(int channels, PcmEncoding encoding);
    // An empty summary of buffers in a recording format.
    explicit PeakSummary(const SampleLayout& layout);

    // A summary made from blocks kept elsewhere (a cache file): `peaks` holds
    // `channels` peaks per block, block by block, for the blocks that cover
    // `frames` frames. Empty (no frames) when the counts do not agree.
    static PeakSummary FromBlocks(int channels, std::int64_t frames, std::vector<Peak> peaks);

    // Makes room for a track of `frames` frames, so that appending it does
    // not allocate.
    void Reserve(std::int64_t frames);

    // Takes the next `bytes` bytes of the track. A frame cut at the end of
    // the buffer is completed by the next one.
    void Append(const std::uint8_t* data, std::size_t bytes);

    int Channels() const { return channels_; }
    PcmEncoding Encoding() const { return encoding_; }
    // Whole frames taken so far.
    std::int64_t Frames() const { return frames_; }
    // Blocks so far, the last one possibly not full yet.
    std::int64_t Blocks() const { return static_cast<std::int64_t>(peaks_.size()) / channels_; }
    Peak BlockPeak(std::int64_t block, int channel) const {
        return peaks_[static_cast<std::size_t>(block * channels_ + channel)];
    }
    // Every block's peaks, channel by channel within a block.
    const std::vector<Peak>& Peaks() const { return peaks_; }

    // The envelope over `columns` equal parts of the track: column c covers
    // frames [c x F / columns, (c + 1) x F / columns) of the F frames and
    // holds the lowest min and highest max of the blocks those frames lie in
    // (at least the one block where the column starts, when columns are
    // narrower than a block). `channel` picks one channel, kAllChannels
    // takes them all together. `out` is resized to `columns`; every column
    // is {0, 0} when the summary is empty.
    void Reduce(int columns, std::vector<Peak>& out, int channel = kAllChannels) const;

private:
    void TakeFrames(const std::uint8_t* data, std::int64_t frames);

    int channels_;
    PcmEncoding encoding_;
    int bytesPerFrame_;
    std::int64_t frames_ = 0;
    std::vector<Peak> peaks_;
    // The start of a frame cut by the end of the last buffer.
    std::vector<std::uint8_t> partialFrame_;
    std::size_t partialBytes_ = 0;
};

} // namespace kavoth::engine
