#pragma once
// gfxpak's own packers. Both write the packed stream the codec reads (header
// 0x10 0xFB, 24-bit big-endian size, commands, stop) through the codec's command
// writer; they differ from the codec's encoder, and from each other, in how they
// look for matches.
//
// Failures end the run through gfxpak::Fatal (FatalError is thrown).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/packed_stream.h"
#include "gfxpak/reporter.h"

namespace gfxpak {

// The header's size field is 24 bits wide; longer inputs are refused.
inline constexpr std::size_t kMaxPackInput = codec::kMaxUnpackedSize;

// Every 64-byte block as one literal run, then the stop command. The input
// length must be a multiple of 4 (fatal "tried to compress data not divisible
// by 4" otherwise). Fast, and the result is 1/64 longer than the input.
std::vector<uint8_t> PackLiteral(std::span<const uint8_t> data);

// The real packer: a full search of the last 128 KiB for every position, then a
// self-test that unpacks the result and compares it with the input. Progress
// lines, the final size line and nothing else go to `progress` (may be null).
// Fatal on a failed self-test; when the bytes differ, the unpacked bytes are
// first written to "temp.tmp" in the current folder for inspection.
std::vector<uint8_t> PackFull(std::span<const uint8_t> data, Reporter* progress);

// The run-wide choice: the literal packer unless real packing ("-real") is on.
std::vector<uint8_t> packstream(std::span<const uint8_t> data, bool real_packing,
                                Reporter& report);

}  // namespace gfxpak
