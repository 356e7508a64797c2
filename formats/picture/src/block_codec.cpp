// Blocks through libsquish, one block at a time: the picture's edge blocks are
// filled here (libsquish's whole-picture calls would mask the padding instead,
// leaving it any colour), and the work is split into bands of block rows here.
//
// What libsquish's decoder does, as the tests pin it down (libsquish 1.15, on the
// Linux and the Windows build): the end points are widened by bit replication,
// and every blend is rounded down, not to the nearest level. The 1/3 and 2/3
// colours are (2 c0 + c1) / 3 and (c0 + 2 c1) / 3, the 1/2 colour (c0 + c1) / 2,
// DXT5's alphas ((n - i) a0 + i a1) / n with n = 7 or 5, all in integers on the
// 8-bit channels, remainders dropped. A decoder that rounds to nearest gives one
// level more wherever the remainder is at least half the divisor.

#include "formats/picture/block_codec.h"

#include <squish.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace formats::picture {
namespace {

constexpr int kBlockSide = 4;
constexpr std::size_t kBlockPixelBytes = 4 * kBlockSide * kBlockSide;
// Fewer blocks than this in a band costs more in starting its thread than the
// thread saves (an iterative cluster fit takes some tens of microseconds).
constexpr uint64_t kMinBlocksPerBand = 64;

int SquishFormat(BlockFormat format) {
  switch (format) {
    case BlockFormat::kDxt1:
      return squish::kDxt1;
    case BlockFormat::kDxt3:
      return squish::kDxt3;
    case BlockFormat::kDxt5:
      return squish::kDxt5;
  }
  return squish::kDxt1;
}

uint64_t BlocksAlong(int side) { return (static_cast<uint64_t>(side) + kBlockSide - 1) / kBlockSide; }

// The picture, its blocks, and what each block is compressed with; the bands
// share it and write disjoint parts of `blocks`.
struct Encoding {
  std::span<const uint8_t> rgba;
  int width = 0;
  int height = 0;
  uint64_t blocks_across = 0;
  std::size_t block_bytes = 0;
  int flags = 0;
  uint8_t* blocks = nullptr;
};

// Block rows [first, end): each block's pixels gathered with the coordinates
// clamped to the picture, so a padding pixel copies the nearest real one and
// the block's colours are fitted to the picture's own.
void EncodeBand(const Encoding& e, uint64_t first, uint64_t end) {
  std::array<uint8_t, kBlockPixelBytes> pixels{};
  const auto row_bytes = static_cast<std::size_t>(e.width) * 4;
  for (uint64_t by = first; by < end; ++by) {
    for (uint64_t bx = 0; bx < e.blocks_across; ++bx) {
      for (int y = 0; y < kBlockSide; ++y) {
        const auto sy = std::min<uint64_t>(by * kBlockSide + static_cast<uint64_t>(y), static_cast<uint64_t>(e.height) - 1);
        for (int x = 0; x < kBlockSide; ++x) {
          const auto sx = std::min<uint64_t>(bx * kBlockSide + static_cast<uint64_t>(x), static_cast<uint64_t>(e.width) - 1);
          const uint8_t* from = e.rgba.data() + static_cast<std::size_t>(sy) * row_bytes + static_cast<std::size_t>(sx) * 4;
          std::copy_n(from, 4, pixels.data() + static_cast<std::size_t>(y * kBlockSide + x) * 4);
        }
      }
      // No metric: libsquish then weighs red, green and blue alike.
      squish::Compress(pixels.data(), e.blocks + static_cast<std::size_t>(by * e.blocks_across + bx) * e.block_bytes,
                       e.flags);
    }
  }
}

}  // namespace

std::size_t BlockBytes(BlockFormat format) { return format == BlockFormat::kDxt1 ? 8 : 16; }

uint64_t BlockAreaBytes(BlockFormat format, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // At most 2^29 blocks a side and 16 bytes a block: 2^62, no overflow.
  return BlocksAlong(width) * BlocksAlong(height) * BlockBytes(format);
}

std::vector<uint8_t> DecodeBlocks(BlockFormat format, int width, int height, std::span<const uint8_t> blocks) {
  const uint64_t area = BlockAreaBytes(format, width, height);
  if (area == 0 || blocks.size() < area) return {};
  // Below 2^64 (two sides below 2^31, four bytes a pixel); a 32-bit size_t
  // may still be too small.
  const uint64_t pixel_bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (pixel_bytes > std::numeric_limits<std::size_t>::max()) return {};

  std::vector<uint8_t> rgba(static_cast<std::size_t>(pixel_bytes));
  const int flags = SquishFormat(format);
  const std::size_t block_bytes = BlockBytes(format);
  const uint64_t across = BlocksAlong(width);
  const uint64_t down = BlocksAlong(height);
  const auto row_bytes = static_cast<std::size_t>(width) * 4;
  std::array<uint8_t, kBlockPixelBytes> pixels{};
  for (uint64_t by = 0; by < down; ++by) {
    const int rows = static_cast<int>(std::min<uint64_t>(kBlockSide, static_cast<uint64_t>(height) - by * kBlockSide));
    for (uint64_t bx = 0; bx < across; ++bx) {
      const int columns =
          static_cast<int>(std::min<uint64_t>(kBlockSide, static_cast<uint64_t>(width) - bx * kBlockSide));
      squish::Decompress(pixels.data(), blocks.data() + static_cast<std::size_t>(by * across + bx) * block_bytes,
                         flags);
      for (int y = 0; y < rows; ++y) {
        uint8_t* to = rgba.data() + static_cast<std::size_t>(by * kBlockSide + static_cast<uint64_t>(y)) * row_bytes +
                      static_cast<std::size_t>(bx * kBlockSide) * 4;
        std::copy_n(pixels.data() + static_cast<std::size_t>(y * kBlockSide) * 4, static_cast<std::size_t>(columns) * 4,
                    to);
      }
    }
  }
  return rgba;
}

std::vector<uint8_t> EncodeBlocks(BlockFormat format, int width, int height, std::span<const uint8_t> rgba) {
  const uint64_t area = BlockAreaBytes(format, width, height);
  if (area == 0) return {};
  const uint64_t pixel_bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (rgba.size() < pixel_bytes) return {};
  // The blocks are never larger than the pixels they hold (8 or 16 bytes for up
  // to 64), except for the padding of a picture under 4 pixels a side.
  if (area > std::numeric_limits<std::size_t>::max()) return {};

  std::vector<uint8_t> blocks(static_cast<std::size_t>(area));
  const Encoding encoding{rgba,
                          width,
                          height,
                          BlocksAlong(width),
                          BlockBytes(format),
                          SquishFormat(format) | squish::kColourIterativeClusterFit,
                          blocks.data()};

  // Each band is a run of whole block rows, and each block is compressed from
  // its own 16 pixels alone, so how the rows are shared out cannot change a byte.
  const uint64_t down = BlocksAlong(height);
  const uint64_t by_work = std::max<uint64_t>(1, down * encoding.blocks_across / kMinBlocksPerBand);
  const uint64_t bands =
      std::min({static_cast<uint64_t>(std::max(1u, std::thread::hardware_concurrency())), down, by_work});
  std::vector<std::jthread> helpers;
  helpers.reserve(static_cast<std::size_t>(bands - 1));
  uint64_t first = 0;
  for (uint64_t band = 0; band < bands; ++band) {
    const uint64_t end = down * (band + 1) / bands;
    if (band + 1 == bands) {
      EncodeBand(encoding, first, end);  // the last band on this thread
    } else {
      try {
        helpers.emplace_back([&encoding, first, end] { EncodeBand(encoding, first, end); });
      } catch (const std::system_error&) {
        EncodeBand(encoding, first, end);  // no thread to be had: do it here
      }
    }
    first = end;
  }
  helpers.clear();  // joins them: every band is written before the blocks leave
  return blocks;
}

}  // namespace formats::picture
