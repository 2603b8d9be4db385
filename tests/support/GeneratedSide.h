#pragma once
// Record sides made up for the tests of pause finding and splitting: a run
// of stretches, each a 441 Hz tone, hiss (noise that never repeats, as a
// groove or a tape gives), both or neither, in 16-bit stereo.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kavoth::test {

struct SidePiece {
    double seconds;
    int tone = 0; // the tone's amplitude on the 16-bit scale
    int hiss = 0; // the hiss's greatest amplitude
};

struct GeneratedSide {
    std::vector<short> samples;       // interleaved stereo
    std::vector<std::int64_t> starts; // first frame of each piece, and the end

    // The samples as 16-bit little-endian bytes.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(samples.size() * 2);
        for (const short sample : samples) {
            const auto s = static_cast<std::uint16_t>(sample);
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(s >> 8));
        }
        return bytes;
    }
};

inline GeneratedSide GenerateSide(const std::vector<SidePiece>& pieces, int rate = 44100) {
    GeneratedSide side;
    std::uint32_t seed = 12345;
    std::int64_t frame = 0;
    for (const SidePiece& piece : pieces) {
        side.starts.push_back(frame);
        const auto n = static_cast<std::int64_t>(std::llround(piece.seconds * rate));
        for (std::int64_t i = 0; i < n; ++i, ++frame) {
            double value = piece.tone * std::sin(2 * std::numbers::pi * 441.0 *
                                                 static_cast<double>(frame) / rate);
            if (piece.hiss > 0) {
                seed = seed * 1664525U + 1013904223U;
                value += static_cast<int>(seed >> 16) % (2 * piece.hiss + 1) - piece.hiss;
            }
            const auto s = static_cast<short>(std::lround(value));
            side.samples.push_back(s);
            side.samples.push_back(s);
        }
    }
    side.starts.push_back(frame);
    return side;
}

// A side of four songs, the second with a quiet passage in it, and pauses
// of hiss of three lengths between them. The songs start with pieces 0, 2,
// 6 and 8.
inline const std::vector<SidePiece> kFourSongSide = {
    {4.0, 8000},  // 0 song
    {2.0, 0, 40}, // 1 longest pause
    {1.5, 8000},  // 2 song ...
    {0.6, 150},   // 3 ... quiet passage inside it, quieter than the gate
    {1.5, 8000},  // 4 ... same song
    {1.2, 0, 40}, // 5 shortest pause
    {3.0, 8000},  // 6 song
    {1.6, 0, 40}, // 7 middle pause
    {2.0, 8000},  // 8 song
};
inline constexpr int kFourSongStarts[] = {0, 2, 6, 8};

} // namespace kavoth::test
