#include "formats/picture/ilbm_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "reader_support.h"

namespace formats::picture {

namespace {

using reader_support::Damaged;
using reader_support::Refused;

constexpr std::size_t kFormHeader = 12;  // "FORM", size, "ILBM"
constexpr std::size_t kChunkHeader = 8;  // type, size
constexpr std::size_t kBmhdSize = 20;
constexpr uint32_t kHamFlag = 0x800;
constexpr uint32_t kHalfBriteFlag = 0x80;
constexpr uint8_t kHasMask = 1;  // a mask plane follows the picture's planes in every row

struct Chunk {
  bool found = false;
  std::span<const uint8_t> data;
};

// The BODY as one stream of plane rows. ByteRun1 runs are followed across row
// ends: some writers let them cross, and nothing is lost by allowing it.
class Body {
 public:
  Body(std::span<const uint8_t> data, bool compressed) : data_(data), compressed_(compressed) {}

  // The next `count` bytes, or false when the body ends first.
  bool Fill(uint8_t* out, std::size_t count) {
    if (!compressed_) return Copy(out, count);
    while (count > 0) {
      if (literal_ > 0) {
        const std::size_t n = std::min(count, literal_);
        if (!Copy(out, n)) return false;
        literal_ -= n;
        out += n;
        count -= n;
      } else if (repeat_ > 0) {
        const std::size_t n = std::min(count, repeat_);
        std::memset(out, repeated_, n);
        repeat_ -= n;
        out += n;
        count -= n;
      } else {
        if (at_ == data_.size()) return false;
        const auto n = static_cast<int8_t>(data_[at_++]);
        if (n >= 0) {
          literal_ = static_cast<std::size_t>(n) + 1;
        } else if (n != -128) {  // -128 does nothing
          if (at_ == data_.size()) return false;
          repeated_ = data_[at_++];
          repeat_ = static_cast<std::size_t>(1 - n);
        }
      }
    }
    return true;
  }

 private:
  bool Copy(uint8_t* out, std::size_t count) {
    if (count > data_.size() - at_) return false;
    std::memcpy(out, data_.data() + at_, count);
    at_ += count;
    return true;
  }

  std::span<const uint8_t> data_;
  bool compressed_;
  std::size_t at_ = 0;
  std::size_t literal_ = 0;
  std::size_t repeat_ = 0;
  uint8_t repeated_ = 0;
};

enum class Kind { kIndexed, kHalfBrite, kHam, kTrueColour };

// The value of each pixel of a row: bit p from plane p, planes in turn, each
// plane's pixels from the top bit of its first byte.
void Gather(const uint8_t* row, std::size_t plane_bytes, int planes, std::vector<uint32_t>& values) {
  std::fill(values.begin(), values.end(), 0);
  for (int p = 0; p < planes; ++p) {
    const uint8_t* plane = row + static_cast<std::size_t>(p) * plane_bytes;
    for (std::size_t x = 0; x < values.size(); ++x)
      values[x] |= uint32_t{(plane[x >> 3] >> (7 - (x & 7))) & 1u} << p;
  }
}

// A HAM pixel's 4 or 6 value bits become the top bits of the channel it
// changes; the bits below stay as the pixel before had them. That is what the
// machines that show these pictures in 8 bits a channel do, so a picture made
// for them (and netpbm's reading of it) comes out the same.
uint8_t Modified(uint8_t before, uint32_t value, int bits) {
  const uint32_t kept = (1u << (8 - bits)) - 1;
  return static_cast<uint8_t>((value << (8 - bits)) | (before & kept));
}

}  // namespace

bool LooksLikeIlbm(std::span<const uint8_t> bytes) {
  return bytes.size() >= kFormHeader && std::memcmp(bytes.data(), "FORM", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "ILBM", 4) == 0;
}

ReadResult DecodeIlbm(std::span<const uint8_t> bytes, const Limits& limits) {
  if (!LooksLikeIlbm(bytes)) return Damaged("not an IFF ILBM file");
  // Chunks up to the FORM's end, or the file's if it is cut short: a chunk that
  // does not fit is damage, a missing pad byte after the last one is not.
  const std::size_t form_end =
      static_cast<std::size_t>(std::min<uint64_t>(uint64_t{platform::LoadBE32(&bytes[4])} + 8, bytes.size()));
  Chunk bmhd, cmap, camg, body;
  for (std::size_t at = kFormHeader; at < form_end;) {
    if (form_end - at < kChunkHeader) return Damaged("file ends inside a chunk header");
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const uint32_t size = platform::LoadBE32(&bytes[at + 4]);
    at += kChunkHeader;
    if (size > form_end - at) return Damaged("file ends inside the " + type + " chunk");
    // The first of each kind counts; other chunks (names, ranges, grabs) are passed over.
    for (auto& [name, chunk] : {std::pair{"BMHD", &bmhd}, {"CMAP", &cmap}, {"CAMG", &camg}, {"BODY", &body}})
      if (type == name && !chunk->found) *chunk = {true, bytes.subspan(at, size)};
    at += size;
    at += std::min<std::size_t>(size & 1, form_end - at);
  }

  if (!bmhd.found) return Damaged("no BMHD chunk");
  if (bmhd.data.size() < kBmhdSize) return Damaged("BMHD chunk too short");
  const unsigned width = platform::LoadBE16(&bmhd.data[0]);
  const unsigned height = platform::LoadBE16(&bmhd.data[2]);
  const int planes = bmhd.data[8];
  const uint8_t masking = bmhd.data[9];
  const uint8_t compression = bmhd.data[10];
  if (std::string wrong = CheckSize(width, height, limits); !wrong.empty()) return Damaged(wrong);
  if (!body.found) return Damaged("no BODY chunk");
  uint32_t modes = 0;
  if (camg.found) {
    if (camg.data.size() < 4) return Damaged("CAMG chunk too short");
    modes = platform::LoadBE32(camg.data.data());
  }

  if (compression > 1) return Refused(width, height, "ILBM compression " + std::to_string(compression));
  const std::size_t cmap_count = std::min<std::size_t>(cmap.data.size() / 3, 256);
  Kind kind = Kind::kIndexed;
  if (modes & kHamFlag) {
    if (planes != 6 && planes != 8) return Refused(width, height, "HAM with " + std::to_string(planes) + " planes");
    kind = Kind::kHam;
  } else if (planes == 24) {
    kind = Kind::kTrueColour;
  } else if (planes < 1 || planes > 8) {
    return Refused(width, height, std::to_string(planes) + " planes");
  } else if (planes == 6 && ((modes & kHalfBriteFlag) || cmap_count <= 32)) {
    // Modern writers store 64 full colours in 6 planes without the flag;
    // older files have the flag, or only the 32 colours that are halved.
    kind = Kind::kHalfBrite;
  }

  const std::size_t plane_bytes = (width + 15) / 16 * 2;
  const std::size_t stored_planes = static_cast<std::size_t>(planes) + (masking == kHasMask ? 1 : 0);
  const std::size_t row_bytes = plane_bytes * stored_planes;
  // ByteRun1 makes at most 128 bytes of 2.
  const uint64_t needed = uint64_t{row_bytes} * height;
  const uint64_t most = uint64_t{body.data.size()} * (compression == 1 ? 64 : 1);
  if (needed > most) return Damaged("file ends inside the pixels");

  std::vector<Colour> colours(cmap_count);
  for (std::size_t i = 0; i < cmap_count; ++i)
    colours[i] = {cmap.data[i * 3], cmap.data[i * 3 + 1], cmap.data[i * 3 + 2], 255};

  ReadResult result;
  result.outcome = ReadResult::Outcome::kPicture;
  Picture& picture = result.picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  const std::size_t count = std::size_t{width} * height;
  const bool true_colour = kind == Kind::kHam || kind == Kind::kTrueColour;
  picture.pixels.resize(true_colour ? count * 3 : count);
  if (kind == Kind::kHalfBrite) {
    colours.resize(64);
    for (std::size_t i = 0; i < 32; ++i) {
      const Colour c = colours[i];
      colours[i + 32] = {static_cast<uint8_t>(c.r >> 1), static_cast<uint8_t>(c.g >> 1), static_cast<uint8_t>(c.b >> 1),
                         255};
    }
  }
  const int value_bits = planes - 2;  // HAM only
  if (kind == Kind::kHam) colours.resize(std::max<std::size_t>(colours.size(), std::size_t{1} << value_bits));

  Body stream(body.data, compression == 1);
  std::vector<uint8_t> row(row_bytes);
  std::vector<uint32_t> values(width);
  for (std::size_t y = 0; y < height; ++y) {
    if (!stream.Fill(row.data(), row.size())) return Damaged("file ends inside the pixels");
    Gather(row.data(), plane_bytes, planes, values);
    if (!true_colour) {
      uint8_t* out = &picture.pixels[y * width];
      for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(values[x]);
      continue;
    }
    uint8_t* out = &picture.pixels[y * width * 3];
    if (kind == Kind::kTrueColour) {
      for (std::size_t x = 0; x < width; ++x) {
        out[x * 3] = static_cast<uint8_t>(values[x]);
        out[x * 3 + 1] = static_cast<uint8_t>(values[x] >> 8);
        out[x * 3 + 2] = static_cast<uint8_t>(values[x] >> 16);
      }
      continue;
    }
    // HAM: each pixel sets a colour from the map, or changes one component of
    // the pixel before it; a row starts from colour 0.
    Colour c = colours.empty() ? Colour{} : colours[0];
    const uint32_t value_mask = (1u << value_bits) - 1;
    for (std::size_t x = 0; x < width; ++x) {
      const uint32_t value = values[x] & value_mask;
      switch (values[x] >> value_bits) {
        case 0:
          c = colours[value];
          break;
        case 1:
          c.b = Modified(c.b, value, value_bits);
          break;
        case 2:
          c.r = Modified(c.r, value, value_bits);
          break;
        default:
          c.g = Modified(c.g, value, value_bits);
          break;
      }
      out[x * 3] = c.r;
      out[x * 3 + 1] = c.g;
      out[x * 3 + 2] = c.b;
    }
  }

  if (!true_colour) {
    const std::size_t highest = *std::max_element(picture.pixels.begin(), picture.pixels.end());
    if (colours.size() <= highest) colours.resize(highest + 1);
    picture.palette = std::move(colours);
  }
  return result;
}

}  // namespace formats::picture
