#pragma once
// The packed stream: a 5-byte header (0x10 0xFB, unpacked size as 24-bit big-endian)
// followed by LZ77 commands. The game keeps archive entries, and sometimes whole
// archives, in this form.
//
// All four operations are stateless and never throw; the buffer operations either
// replace the caller's buffer with the result or report false.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace codec {

inline constexpr std::size_t kHeaderSize = 5;
// The header's size field is 24 bits wide.
inline constexpr std::size_t kMaxUnpackedSize = 0xFFFFFF;

// True when the bytes begin with 0x10 0xFB. Fewer than two bytes are never packed.
bool IsPacked(std::span<const uint8_t> data);

// The header's unpacked size, or 0 when the bytes are not packed or are shorter
// than the 5-byte header.
uint32_t GetUnpackedSize(std::span<const uint8_t> data);

// Decodes a whole packed stream into `out` (replaced on success, untouched on
// failure). Fails on a missing or zero-size header, and on any stream that does
// not produce exactly the declared size without reading past its end, writing
// past the declared size or copying from before the start of the output.
bool UnpackTo(std::span<const uint8_t> packed, std::vector<uint8_t>& out);

// In place: on success `buffer` holds the unpacked bytes; on failure it is left
// as it was.
bool Unpack(std::vector<uint8_t>& buffer);

// Encodes raw bytes into `out` (replaced on success). Refuses, leaving `out`
// untouched, an empty input, an input that is already packed and one longer than
// kMaxUnpackedSize.
bool PackTo(std::span<const uint8_t> raw, std::vector<uint8_t>& out);

// In place: on success `buffer` holds the packed stream. On the refusals above the
// buffer is left as it was; when memory runs out part way, the buffer is emptied
// (callers keep their own copy of the data, a file, for that case).
bool Pack(std::vector<uint8_t>& buffer);

// The most bytes a packed stream of `n` input bytes can take: header, one command
// byte per literal run of up to 112 bytes, and the stop command.
constexpr std::size_t MaxPackedSize(std::size_t n) { return n + 6 + (n + 111) / 112; }

}  // namespace codec
