#include "formats/picture/ilbm_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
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

// The chunks read; the first of each kind counts.
struct Chunks {
  Chunk bmhd, cmap, camg, body;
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

// What BMHD and CAMG say of the picture, and what follows for its rows.
struct Layout {
  unsigned width = 0;
  unsigned height = 0;
  int planes = 0;
  uint8_t masking = 0;
  uint8_t compression = 0;
  uint32_t modes = 0;          // CAMG's, 0 without it
  std::size_t cmap_count = 0;  // the colours CMAP holds, at most 256
  Kind kind = Kind::kIndexed;
  std::size_t plane_bytes = 0;  // one plane of one row
  std::size_t row_bytes = 0;    // every plane of one row, the mask's too
};

// Chunks up to the FORM's end, or the file's if it is cut short: a chunk that
// does not fit is damage, a missing pad byte after the last one is not.
std::optional<ReadResult> WalkChunks(std::span<const uint8_t> bytes, Chunks& chunks) {
  const std::size_t form_end =
      static_cast<std::size_t>(std::min<uint64_t>(uint64_t{platform::LoadBE32(&bytes[4])} + 8, bytes.size()));
  for (std::size_t at = kFormHeader; at < form_end;) {
    if (form_end - at < kChunkHeader) return Damaged("file ends inside a chunk header");
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const uint32_t size = platform::LoadBE32(&bytes[at + 4]);
    at += kChunkHeader;
    if (size > form_end - at) return Damaged("file ends inside the " + type + " chunk");
    // The first of each kind counts; other chunks (names, ranges, grabs) are passed over.
    for (auto& [name, chunk] :
         {std::pair{"BMHD", &chunks.bmhd}, {"CMAP", &chunks.cmap}, {"CAMG", &chunks.camg}, {"BODY", &chunks.body}})
      if (type == name && !chunk->found) *chunk = {true, bytes.subspan(at, size)};
    at += size;
    at += std::min<std::size_t>(size & 1, form_end - at);
  }
  return std::nullopt;
}

// BMHD's fields and CAMG's modes; damage when either is missing or short (CAMG
// may be left out), the size is outside the limits, or there is no BODY.
std::optional<ReadResult> ReadHeader(const Chunks& chunks, const Limits& limits, Layout& layout) {
  const Chunk& bmhd = chunks.bmhd;
  if (!bmhd.found) return Damaged("no BMHD chunk");
  if (bmhd.data.size() < kBmhdSize) return Damaged("BMHD chunk too short");
  layout.width = platform::LoadBE16(&bmhd.data[0]);
  layout.height = platform::LoadBE16(&bmhd.data[2]);
  layout.planes = bmhd.data[8];
  layout.masking = bmhd.data[9];
  layout.compression = bmhd.data[10];
  if (std::string wrong = CheckSize(layout.width, layout.height, limits); !wrong.empty()) return Damaged(wrong);
  if (!chunks.body.found) return Damaged("no BODY chunk");
  if (chunks.camg.found) {
    if (chunks.camg.data.size() < 4) return Damaged("CAMG chunk too short");
    layout.modes = platform::LoadBE32(chunks.camg.data.data());
  }
  layout.cmap_count = std::min<std::size_t>(chunks.cmap.data.size() / 3, 256);
  return std::nullopt;
}

// The kind of picture the planes make; compressions and plane counts we do not
// read are refused.
std::optional<ReadResult> Classify(Layout& layout) {
  const unsigned width = layout.width, height = layout.height;
  const int planes = layout.planes;
  if (layout.compression > 1) return Refused(width, height, "ILBM compression " + std::to_string(layout.compression));
  if (layout.modes & kHamFlag) {
    if (planes != 6 && planes != 8) return Refused(width, height, "HAM with " + std::to_string(planes) + " planes");
    layout.kind = Kind::kHam;
  } else if (planes == 24) {
    layout.kind = Kind::kTrueColour;
  } else if (planes < 1 || planes > 8) {
    return Refused(width, height, std::to_string(planes) + " planes");
  } else if (planes == 6 && ((layout.modes & kHalfBriteFlag) || layout.cmap_count <= 32)) {
    // Modern writers store 64 full colours in 6 planes without the flag;
    // older files have the flag, or only the 32 colours that are halved.
    layout.kind = Kind::kHalfBrite;
  }
  return std::nullopt;
}

// The rows' length; damage when the body cannot hold them all.
std::optional<ReadResult> MeasureRows(const Chunk& body, Layout& layout) {
  layout.plane_bytes = (layout.width + 15) / 16 * 2;
  const std::size_t stored_planes = static_cast<std::size_t>(layout.planes) + (layout.masking == kHasMask ? 1 : 0);
  layout.row_bytes = layout.plane_bytes * stored_planes;
  // ByteRun1 makes at most 128 bytes of 2.
  const uint64_t needed = uint64_t{layout.row_bytes} * layout.height;
  const uint64_t most = uint64_t{body.data.size()} * (layout.compression == 1 ? 64 : 1);
  if (needed > most) return Damaged("file ends inside the pixels");
  return std::nullopt;
}

// CMAP's colours; for extra half-brite the 32 halved ones after the first 32,
// for HAM as many as its pixels can name.
std::vector<Colour> ReadPalette(const Chunk& cmap, const Layout& layout) {
  std::vector<Colour> colours(layout.cmap_count);
  for (std::size_t i = 0; i < layout.cmap_count; ++i)
    colours[i] = {cmap.data[i * 3], cmap.data[i * 3 + 1], cmap.data[i * 3 + 2], 255};
  if (layout.kind == Kind::kHalfBrite) {
    colours.resize(64);
    for (std::size_t i = 0; i < 32; ++i) {
      const Colour c = colours[i];
      colours[i + 32] = {static_cast<uint8_t>(c.r >> 1), static_cast<uint8_t>(c.g >> 1), static_cast<uint8_t>(c.b >> 1),
                         255};
    }
  }
  const int value_bits = layout.planes - 2;  // HAM only
  if (layout.kind == Kind::kHam) colours.resize(std::max<std::size_t>(colours.size(), std::size_t{1} << value_bits));
  return colours;
}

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

// One row of 24 planes: red in the first 8, then green, then blue.
void TrueColourRow(const std::vector<uint32_t>& values, uint8_t* out) {
  for (std::size_t x = 0; x < values.size(); ++x) {
    out[x * 3] = static_cast<uint8_t>(values[x]);
    out[x * 3 + 1] = static_cast<uint8_t>(values[x] >> 8);
    out[x * 3 + 2] = static_cast<uint8_t>(values[x] >> 16);
  }
}

// HAM: each pixel sets a colour from the map, or changes one component of
// the pixel before it; a row starts from colour 0.
void HamRow(const std::vector<uint32_t>& values, const std::vector<Colour>& colours, int value_bits, uint8_t* out) {
  Colour c = colours.empty() ? Colour{} : colours[0];
  const uint32_t value_mask = (1u << value_bits) - 1;
  for (std::size_t x = 0; x < values.size(); ++x) {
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

// The body's rows, planar, made chunky: an index a pixel, or red, green and
// blue. An indexed picture's palette covers every index its pixels use.
ReadResult DecodeBody(const Chunk& body, const Layout& layout, std::vector<Colour> colours) {
  const unsigned width = layout.width, height = layout.height;
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  const std::size_t count = std::size_t{width} * height;
  const bool true_colour = layout.kind == Kind::kHam || layout.kind == Kind::kTrueColour;
  picture.pixels.resize(true_colour ? count * 3 : count);

  Body stream(body.data, layout.compression == 1);
  std::vector<uint8_t> row(layout.row_bytes);
  std::vector<uint32_t> values(width);
  for (std::size_t y = 0; y < height; ++y) {
    if (!stream.Fill(row.data(), row.size())) return Damaged("file ends inside the pixels");
    Gather(row.data(), layout.plane_bytes, layout.planes, values);
    if (!true_colour) {
      uint8_t* out = &picture.pixels[y * width];
      for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(values[x]);
    } else if (layout.kind == Kind::kTrueColour) {
      TrueColourRow(values, &picture.pixels[y * width * 3]);
    } else {
      HamRow(values, colours, layout.planes - 2, &picture.pixels[y * width * 3]);
    }
  }

  if (!true_colour) {
    picture.palette = std::move(colours);
    reader_support::CoverEveryIndex(picture);
  }
  return reader_support::Decoded(std::move(picture));
}

}  // namespace

bool LooksLikeIlbm(std::span<const uint8_t> bytes) {
  return bytes.size() >= kFormHeader && std::memcmp(bytes.data(), "FORM", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "ILBM", 4) == 0;
}

ReadResult DecodeIlbm(std::span<const uint8_t> bytes, const Limits& limits) {
  if (!LooksLikeIlbm(bytes)) return Damaged("not an IFF ILBM file");
  Chunks chunks;
  if (std::optional<ReadResult> wrong = WalkChunks(bytes, chunks)) return *wrong;
  Layout layout;
  if (std::optional<ReadResult> wrong = ReadHeader(chunks, limits, layout)) return *wrong;
  if (std::optional<ReadResult> wrong = Classify(layout)) return *wrong;
  if (std::optional<ReadResult> wrong = MeasureRows(chunks.body, layout)) return *wrong;
  return DecodeBody(chunks.body, layout, ReadPalette(chunks.cmap, layout));
}

}  // namespace formats::picture
