#pragma once
// Measuring, muting and scaling one recorded buffer in place. None of these
// allocate; each makes one pass over the buffer's whole frames and never
// touches a byte at or beyond `bytes`. Reentrant: callable from any thread
// on buffers that thread owns.

#include "engine/LevelPair.h"
#include "engine/SampleLayout.h"

#include <cstdint>

namespace kavoth::engine {

// Level of one channel: the sum of |s| over the F = bytes div bytesPerFrame
// whole frames, times bytesPerFrame, divided by 16 x bytes; 0 when bytes is
// 0 or negative. Samples are taken on the 16-bit scale: an 8-bit sample b
// counts as (b - 128) x 256, a 24-bit sample s as its top 16 bits, s >> 8
// (rounded towards minus infinity). A mono buffer reports its one channel
// as both left and right.
//
// For 16-bit stereo this is sum |s| / (4 x bytes). For a buffer of whole
// frames in any format it is the mean absolute sample value divided by 16,
// so the same sound measures the same whatever the recording format: a
// full-scale square wave about 2048, a steady +-1000 exactly 62.5.
double BufferLevel(const std::uint8_t* data, Channel channel, int bytes,
                   const SampleLayout& layout);

// Both channels in a single pass; the same values as BufferLevel.
LevelPair BufferLevels(const std::uint8_t* data, int bytes, const SampleLayout& layout);

// Writes the format's silence (0 for 16-bit and 24-bit, 128 for 8-bit) into the
// channel's sample of every whole frame. In a mono buffer either channel is
// the one channel there is.
void MuteChannel(std::uint8_t* data, Channel channel, int bytes, const SampleLayout& layout);

// Scales every sample of every whole frame by percent / 100, rounding to the
// nearest integer with ties to even, and limits the result to the format's
// range instead of wrapping (a loud passage at 400 % clips, it never changes
// sign). 24-bit samples are scaled at their full precision and limited to
// the 24-bit range; 8-bit samples are scaled about their silence value 128.
// At 100 the buffer is left untouched.
void ApplyVolumeGain(std::uint8_t* data, int bytes, int percent, const SampleLayout& layout);

// BufferLevels of the buffer as it is, then ApplyVolumeGain, in a single pass
// over the samples: the same levels and the same bytes as the two calls.
LevelPair MeasureAndApplyGain(std::uint8_t* data, int bytes, int percent,
                              const SampleLayout& layout);

// Whether the hand-written vector code is used where the processor has it
// (the default): 512-bit for 16-bit samples, 256-bit for 24-bit ones. Tests switch it off to check
// the portable code on the same machine. Not for use while another thread runs these functions.
void UseWideVectors(bool use);

} // namespace kavoth::engine
