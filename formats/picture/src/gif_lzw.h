#pragma once
// The LZW coding of a GIF image's pixels, shared by the reader and the writer:
// codes packed lowest bit first, a clear code and an end code just past the
// literals, widths growing with the table up to 12 bits, the table full at 4096
// entries until the next clear.

#include <cstdint>
#include <span>
#include <vector>

namespace formats::picture::gif_lzw {

enum class Status {
  kComplete,   // every pixel is there
  kCorrupt,    // a code past the next free one
  kShort,      // the data, or an end code, came before the last pixel
  kWideIndex,  // a literal past 255, which no colour table can hold
};

// Fills all of `pixels` from `data` (the image's sub-blocks joined), for a
// minimum code size of 2 to 11. Codes after the last pixel are not read, so
// whatever follows it (an end code, trailing junk) does not matter. Time is
// linear in the data plus the pixels.
Status Decode(int min_code_size, std::span<const uint8_t> data, std::span<uint8_t> pixels);

// Appends to `out` the packed codes of `pixels`, each below 2^min_code_size
// (2 to 8): a clear code first, the end code last, and a clear whenever the
// table fills.
void Encode(int min_code_size, std::span<const uint8_t> pixels, std::vector<uint8_t>& out);

}  // namespace formats::picture::gif_lzw
