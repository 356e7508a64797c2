#pragma once
// Block-compressed pixels (DXT1, DXT3, DXT5): the texture layout of the game's
// own generation, and of DDS files. The blocks are made and read by libsquish;
// nothing else in the project includes its header or spells a block's bits.
//
// A picture is cut into blocks of 4 x 4 pixels, left to right, top to bottom; a
// width or height that is not a multiple of 4 is padded to whole blocks (the
// padding pixels are written as copies of the picture's own and ignored on
// reading).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace formats::picture {

enum class BlockFormat {
  kDxt1,  // 8 bytes a block: two RGB565 colours and 2-bit indices; 1-bit alpha
  kDxt3,  // 16 bytes: 4-bit explicit alphas, then a four-colour DXT1 block
  kDxt5,  // 16 bytes: two alpha end points and 3-bit alpha indices, then the colours
};

// 8 for DXT1, 16 for the others.
std::size_t BlockBytes(BlockFormat format);

// The bytes of a width x height picture in blocks: whole blocks across and down,
// each side at least one block. 0 when a side is not positive.
uint64_t BlockAreaBytes(BlockFormat format, int width, int height);

// Red, green, blue and alpha a pixel (4 bytes, rows from the top) of the
// width x height picture that `blocks` holds. `blocks` must hold at least
// BlockAreaBytes(format, width, height) bytes; empty when it does not or a side
// is not positive.
//
// Decoding as image tools do it: a 5- or 6-bit channel widened by bit
// replication, the in-between colours as 1/3 and 2/3 blends (1/2 in DXT1's
// three-colour blocks, whose fourth colour is transparent black), a DXT3 alpha
// a as a x 17, DXT5's six or eight alphas between its end points.
std::vector<uint8_t> DecodeBlocks(BlockFormat format, int width, int height, std::span<const uint8_t> blocks);

// The blocks of a width x height picture given as red, green, blue and alpha a
// pixel (4 bytes, rows from the top; `rgba` must hold 4 x width x height bytes),
// BlockAreaBytes(format, width, height) bytes. At the library's best quality
// (iterative cluster fit), every colour channel weighted alike; in DXT1, pixels
// of alpha below 128 become transparent texels. Blocks are compressed on all of
// the machine's cores; the result does not depend on their number.
std::vector<uint8_t> EncodeBlocks(BlockFormat format, int width, int height, std::span<const uint8_t> rgba);

}  // namespace formats::picture
