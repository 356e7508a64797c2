#include "formats/picture/gif_reader.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "gif_lzw.h"
#include "platform/bytes.h"
#include "reader_support.h"

namespace formats::picture {

namespace {

using reader_support::Damaged;
using reader_support::Refused;

constexpr std::size_t kSignatureSize = 6;
constexpr std::size_t kScreenSize = 7;  // width, height, flags, background, aspect
constexpr std::size_t kDescriptorSize = 9;  // left, top, width, height, flags
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kTableFlag = 0x80;
constexpr uint8_t kInterlaceFlag = 0x40;

// A cursor over the file that hands out only bytes it has checked are there.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Left() const { return bytes_.size() - at_; }
  bool Take(std::size_t count, std::span<const uint8_t>& taken) {
    if (count > Left()) return false;
    taken = bytes_.subspan(at_, count);
    at_ += count;
    return true;
  }
  bool Byte(uint8_t& value) {
    if (Left() < 1) return false;
    value = bytes_[at_++];
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A chain of sub-blocks up to its empty one. False when the file ends first.
// `joined`, when given, collects their contents.
bool SubBlocks(Cursor& cursor, std::vector<uint8_t>* joined) {
  for (;;) {
    uint8_t size = 0;
    std::span<const uint8_t> block;
    if (!cursor.Byte(size) || !cursor.Take(size, block)) return false;
    if (size == 0) return true;
    if (joined) joined->insert(joined->end(), block.begin(), block.end());
  }
}

// 2^(n+1) colours of 3 bytes, n being the flags' low bits.
bool ColourTable(Cursor& cursor, uint8_t flags, std::vector<Colour>& table) {
  const std::size_t count = std::size_t{2} << (flags & 7);
  std::span<const uint8_t> rgb;
  if (!cursor.Take(count * 3, rgb)) return false;
  table.resize(count);
  for (std::size_t i = 0; i < count; ++i) table[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
  return true;
}

// The rows of an interlaced image come in four passes; they are moved to
// their places in the picture.
std::vector<uint8_t> Deinterlaced(const std::vector<uint8_t>& passes, std::size_t width, std::size_t height) {
  static constexpr std::size_t kPasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  std::vector<uint8_t> rows(passes.size());
  auto from = passes.begin();
  for (const auto& [first, step] : kPasses) {
    for (std::size_t y = first; y < height; y += step) {
      std::copy(from, from + static_cast<std::ptrdiff_t>(width), rows.begin() + static_cast<std::ptrdiff_t>(y * width));
      from += static_cast<std::ptrdiff_t>(width);
    }
  }
  return rows;
}

}  // namespace

bool LooksLikeGif(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSignatureSize) return false;
  const std::string signature(bytes.begin(), bytes.begin() + kSignatureSize);
  return signature == "GIF87a" || signature == "GIF89a";
}

ReadResult DecodeGif(std::span<const uint8_t> bytes, const Limits& limits) {
  if (!LooksLikeGif(bytes)) return Damaged("not a GIF file");
  Cursor cursor(bytes.subspan(kSignatureSize));
  std::span<const uint8_t> screen;
  if (!cursor.Take(kScreenSize, screen)) return Damaged("file ends inside the header");
  std::vector<Colour> global;
  if ((screen[4] & kTableFlag) && !ColourTable(cursor, screen[4], global))
    return Damaged("file ends inside the global colour table");

  // Up to the first image. A graphic control extension speaks for the image
  // after it, so the last one before the image is the one that counts.
  int transparent = -1;
  std::span<const uint8_t> descriptor;
  for (;;) {
    uint8_t block = 0;
    if (!cursor.Byte(block)) return Damaged("no image in the file");
    if (block == kImage) {
      if (!cursor.Take(kDescriptorSize, descriptor)) return Damaged("file ends inside the image descriptor");
      break;
    }
    if (block == kTrailer) return Damaged("no image in the file");
    if (block != kExtension) return Damaged("unknown block type " + std::to_string(block));
    uint8_t label = 0;
    if (!cursor.Byte(label)) return Damaged("file ends inside an extension");
    std::vector<uint8_t> contents;
    if (!SubBlocks(cursor, label == kGraphicControl ? &contents : nullptr))
      return Damaged("file ends inside an extension");
    // Flags, delay (2 bytes), transparent index.
    if (label == kGraphicControl && contents.size() >= 4) transparent = (contents[0] & 1) ? contents[3] : -1;
  }

  const unsigned width = platform::LoadLE16(&descriptor[4]);
  const unsigned height = platform::LoadLE16(&descriptor[6]);
  const uint8_t flags = descriptor[8];
  if (std::string wrong = CheckSize(width, height, limits); !wrong.empty()) return Damaged(wrong);
  std::vector<Colour> local;
  if ((flags & kTableFlag) && !ColourTable(cursor, flags, local))
    return Damaged("file ends inside the local colour table");
  uint8_t code_size = 0;
  if (!cursor.Byte(code_size)) return Damaged("file ends inside the pixels");
  if (code_size < 2 || code_size > 11) return Refused(width, height, "LZW code size " + std::to_string(code_size));

  // A code of w bits stands for at most 2^w pixels (a string is at most one
  // longer than the table's entries, and the table outgrows w bits only after
  // the width grows), so 12 bits make at most 4096: a file shorter than that
  // ratio allows cannot hold the pixels, and is turned away before they are
  // allocated.
  const uint64_t pixel_count = uint64_t{width} * height;
  if (pixel_count > uint64_t{cursor.Left()} * 8 * 4097 / 12) return Damaged("file ends inside the pixels");
  std::vector<uint8_t> data;
  if (!SubBlocks(cursor, &data)) return Damaged("file ends inside the pixels");

  std::vector<uint8_t> indices(static_cast<std::size_t>(pixel_count));
  switch (gif_lzw::Decode(code_size, data, indices)) {
    case gif_lzw::Status::kComplete:
      break;
    case gif_lzw::Status::kCorrupt:
      return Damaged("corrupt LZW data");
    case gif_lzw::Status::kShort:
      return Damaged("file ends inside the pixels");
    case gif_lzw::Status::kWideIndex:
      return Damaged("colour index past 255");
  }
  if (flags & kInterlaceFlag) indices = Deinterlaced(indices, width, height);

  ReadResult result;
  result.outcome = ReadResult::Outcome::kPicture;
  Picture& picture = result.picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.palette = (flags & kTableFlag) ? std::move(local) : std::move(global);
  std::size_t entries = std::size_t{*std::max_element(indices.begin(), indices.end())} + 1;
  if (transparent >= 0) entries = std::max(entries, static_cast<std::size_t>(transparent) + 1);
  if (picture.palette.size() < entries) picture.palette.resize(entries);
  if (transparent >= 0) picture.palette[static_cast<std::size_t>(transparent)].a = 0;
  picture.pixels = std::move(indices);
  return result;
}

}  // namespace formats::picture
