#include "gfxpak/shpi_image.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "gfxpak/fatal.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_layout.h"
#include "gfxpak/shpi_mipmaps.h"
#include "gfxpak/shpi_pixel_types.h"
#include "gfxpak/streams.h"
#include "platform/bytes.h"
#include "shpi_record.h"

namespace gfxpak {

namespace fp = formats::picture;
using namespace shpi_record;

namespace {

// An attached palette is read over at most this many bytes behind its header,
// whatever the entry's size says.
constexpr std::size_t kAttachedPaletteBytes = 10000;

uint64_t PixelCount(int width, int height) {
  return width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
}

// Phase 1: the entry's record and what its header says of the image.
struct ImageRecord {
  std::span<const uint8_t> bytes;  // the whole record, header included
  const ShpiPixelType* type = nullptr;
  int32_t attachment = 0;
  int16_t width = 0;
  int16_t height = 0;
  int mipmaps = 0;
};

// Nothing for the gap pseudo-entry, a record too short for its header, a type
// not in the pixel table, and a negative width or height.
std::optional<ImageRecord> ReadImageRecord(std::span<const uint8_t> shpi, const PackEntry& entry) {
  if (IsGapEntry(entry)) return std::nullopt;
  ImageRecord image;
  image.bytes = EntryBytes(shpi, entry);
  if (image.bytes.size() < kHeader) return std::nullopt;
  image.type = FindPixelType(image.bytes[kShpiTypeField]);
  if (image.type == nullptr) return std::nullopt;
  image.attachment = LoadAttachment(image.bytes.data());
  image.width = LoadSigned16(image.bytes.data() + kShpiWidthField);
  image.height = LoadSigned16(image.bytes.data() + kShpiHeightField);
  image.mipmaps = image.type->mipmaps ? MipmapCount(platform::LoadLE16(image.bytes.data() + kShpiFieldD)) : 0;
  if (image.width < 0 || image.height < 0) return std::nullopt;
  return image;
}

// Phase 2: the pixel area, unpacked into `unpacked` when the type byte marks it
// packed and it is a recognised stream: from behind the header to the
// attachment (or the record's end; all of an unpacked stream). Nothing when it
// is too short for the main picture the header announces: nothing is allocated
// for pixels the record does not hold.
std::optional<std::span<const uint8_t>> PixelArea(const ImageRecord& image, const std::string& name,
                                                  std::vector<uint8_t>& unpacked) {
  std::span<const uint8_t> payload = image.bytes.subspan(kHeader);
  if ((image.bytes[kShpiTypeField] & kShpiPackedFlag) && IsRecognisedStream(payload)) {
    unpacked = unpackstream(payload, name);
    payload = unpacked;
  } else if (image.attachment > static_cast<int32_t>(kHeader) &&
             static_cast<uint64_t>(image.attachment) <= image.bytes.size()) {
    payload = payload.first(static_cast<std::size_t>(image.attachment) - kHeader);
  }
  if (LevelBytes(*image.type, image.width, image.height) > payload.size()) {
    // The pixels may run on over a bad attachment offset: the record's bytes
    // bound them, as they always have.
    std::span<const uint8_t> whole = image.bytes.subspan(kHeader);
    if (payload.data() != whole.data() || LevelBytes(*image.type, image.width, image.height) > whole.size()) {
      return std::nullopt;
    }
    payload = whole;
  }
  return payload;
}

// Phase 3: true-colour pixels into the rgb plane, and the alpha plane for the
// types that carry alpha (DXT1 only when some texel is transparent).
void DecodeTrueColour(const ImageRecord& image, std::span<const uint8_t> in, DecodedImage& picture) {
  const ShpiPixelType& type = *image.type;
  picture.type_label = std::string(type.label);
  Texels texels;
  texels.width = image.width;
  texels.height = image.height;
  type.decode(in, texels);
  const uint64_t pixels = PixelCount(image.width, image.height);
  bool has_alpha = type.alpha;
  if (type.code == kShpiDxt1) {
    has_alpha = false;
    for (uint64_t i = 0; i < pixels && !has_alpha; ++i) has_alpha = texels.rgba[4 * i + 3] != 255;
  }
  if (has_alpha) picture.alpha.assign(pixels, 255);
  for (uint64_t i = 0; i < pixels; ++i) {
    const uint8_t* c = texels.rgba.data() + 4 * i;
    std::copy_n(c, 3, picture.rgb.data() + 3 * i);
    if (has_alpha) picture.alpha[i] = c[3];
  }
  picture.pixels.assign(picture.rgb.begin(), picture.rgb.begin() + static_cast<std::ptrdiff_t>(3 * pixels));
}

// Phase 4: palettised pixels. The indices, the palette (the remembered one or
// the grey ramp, overlaid by an attached palette record or else by one found
// among the file's entries; the first found is remembered), and the colours and
// alpha plane (only when a colour used is not opaque) they give.
void DecodePalettised(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& entry,
                      const ImageRecord& image, std::span<const uint8_t> in, DecodedImage& picture,
                      RememberedPalette& remembered) {
  const uint64_t pixels = PixelCount(image.width, image.height);
  Texels texels;
  texels.width = image.width;
  texels.height = image.height;
  image.type->decode(in, texels);
  picture.pixels = std::move(texels.indices);

  const std::span<const uint8_t> record = image.bytes;
  const int32_t attachment = image.attachment;
  picture.palette = remembered.set ? remembered.colours : fp::GreyRamp();
  int produced = 0;
  if (attachment > 0 && static_cast<uint64_t>(attachment) < record.size()) {
    const uint8_t first = record[attachment];
    const bool not_a_palette = first == kShpiIndexed8_7C || first == kShpiIndexed8 || first == kShpiBgra32 ||
                               first == kShpiPackedIndexed8 || first == kShpiIndexed8_41;
    if (!not_a_palette) {
      std::span<const uint8_t> attached = record.subspan(attachment);
      attached = attached.first(std::min(attached.size(), kHeader + kAttachedPaletteBytes));
      std::string label;
      int palette_type = 0;
      produced = decodepalette(attached, picture.palette, &label, &palette_type);
      if (produced > 0) {
        picture.type_label = label;
        picture.palette_type = static_cast<uint16_t>(palette_type);
      }
    }
  }
  if (produced == 0) produced = findpalette(shpi, entries, entry, picture);
  if (produced > 0 && !remembered.set) {
    remembered.set = true;
    remembered.colours = picture.palette;
  }

  for (uint64_t i = 0; i < pixels; ++i) {
    const fp::Colour& c = picture.palette[picture.pixels[i]];
    picture.rgb[3 * i] = c.r;
    picture.rgb[3 * i + 1] = c.g;
    picture.rgb[3 * i + 2] = c.b;
  }
}

// The image record of `entry`, its pixel area and the picture of its main
// level; nothing when decodeshpi gives false.
struct DecodedRecord {
  ImageRecord image;
  std::span<const uint8_t> area;
  std::vector<uint8_t> unpacked;  // what `area` lies in when the pixels were packed
};

std::optional<DecodedRecord> DecodeRecord(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries,
                                          const PackEntry& entry, DecodedImage& picture,
                                          RememberedPalette& remembered) {
  picture = DecodedImage{};
  std::optional<ImageRecord> image = ReadImageRecord(shpi, entry);
  if (!image) return std::nullopt;
  DecodedRecord decoded;
  decoded.image = *image;
  const std::optional<std::span<const uint8_t>> area = PixelArea(decoded.image, entry.name, decoded.unpacked);
  if (!area) return std::nullopt;
  decoded.area = *area;

  picture.width = image->width;
  picture.height = image->height;
  picture.type_code = HexByte(image->type->code);
  picture.rgb.assign(3 * PixelCount(image->width, image->height) + 4, 0);
  if (!image->type->palettised) {
    DecodeTrueColour(decoded.image, decoded.area, picture);
  } else {
    DecodePalettised(shpi, entries, entry, decoded.image, decoded.area, picture, remembered);
  }
  return decoded;
}

// The level-0 texels of `picture` for a record of `type`: its colours (a
// palettised picture's from its palette, alpha too; opaque where a true-colour
// picture has no alpha) for the colour types, else its indices (0 for a
// true-colour picture). A plane shorter than the picture reads as zeros
// (opaque for alpha) past its end, and so does an index past the palette.
Texels TexelsOf(const ShpiPixelType& type, const fp::Picture& picture) {
  Texels texels;
  texels.width = std::max(0, picture.width);
  texels.height = std::max(0, picture.height);
  const uint64_t pixels = PixelCount(picture.width, picture.height);
  const bool palettised = picture.Palettised();
  auto colour = [&](uint64_t i) -> fp::Colour {
    if (i >= picture.pixels.size() || picture.pixels[i] >= picture.palette.size()) return fp::Colour{};
    return picture.palette[picture.pixels[i]];
  };
  if (type.palettised) {
    texels.indices.assign(pixels, 0);
    if (palettised) std::copy_n(picture.pixels.begin(), std::min<uint64_t>(pixels, picture.pixels.size()), texels.indices.begin());
    return texels;
  }
  texels.rgba.assign(4 * pixels, 0);
  for (uint64_t i = 0; i < pixels; ++i) {
    uint8_t* c = texels.rgba.data() + 4 * i;
    if (palettised) {
      const fp::Colour own = colour(i);
      c[0] = own.r;
      c[1] = own.g;
      c[2] = own.b;
      c[3] = own.a;
    } else {
      for (int k = 0; k < 3; ++k) c[k] = 3 * i + k < picture.pixels.size() ? picture.pixels[3 * i + k] : 0;
      c[3] = i < picture.alpha.size() ? picture.alpha[i] : 255;
    }
  }
  return texels;
}

// Red, green, blue and alpha of a level of indices through `palette`.
std::vector<uint8_t> PaletteColours(const Texels& level, std::span<const fp::Colour> palette) {
  std::vector<uint8_t> rgba(4 * level.indices.size(), 0);
  for (std::size_t i = 0; i < level.indices.size(); ++i) {
    const fp::Colour c = level.indices[i] < palette.size() ? palette[level.indices[i]] : fp::Colour{};
    rgba[4 * i] = c.r;
    rgba[4 * i + 1] = c.g;
    rgba[4 * i + 2] = c.b;
    rgba[4 * i + 3] = c.a;
  }
  return rgba;
}

// The palette index nearest to each colour of a mipmap level made for a
// palettised record: the game shows its mipmaps through the image's palette.
std::vector<uint8_t> NearestIndices(std::span<const uint8_t> rgba, std::span<const fp::Colour> palette) {
  std::vector<uint8_t> indices(rgba.size() / 4, 0);
  std::unordered_map<uint32_t, uint8_t> known;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const uint8_t* c = &rgba[4 * i];
    const uint32_t key = platform::LoadLE32(c);
    const auto found = known.find(key);
    if (found != known.end()) {
      indices[i] = found->second;
      continue;
    }
    int best = 0;
    int64_t best_distance = INT64_MAX;
    for (std::size_t k = 0; k < palette.size() && k < 256; ++k) {
      const int dr = palette[k].r - c[0], dg = palette[k].g - c[1], db = palette[k].b - c[2], da = palette[k].a - c[3];
      const int64_t distance = int64_t{2 * dr} * (2 * dr) + int64_t{3 * dg} * (3 * dg) + int64_t{db} * db +
                               int64_t{3 * da} * (3 * da);
      if (distance < best_distance) {
        best_distance = distance;
        best = static_cast<int>(k);
      }
    }
    indices[i] = static_cast<uint8_t>(best);
    known.emplace(key, indices[i]);
  }
  return indices;
}

// Whether a DDS file's levels may stand for the levels of a record built for
// the picture decoded from it: the same size. Its blocks go in unchanged when
// they are also of the record's block type.
bool StoredLevelsFit(const fp::DdsTexture* stored, const fp::Picture& picture) {
  return stored != nullptr && !stored->levels.empty() && stored->width == picture.width &&
         stored->height == picture.height;
}

// The bytes of every level of `chain` in `type`, each at its place, for
// `picture`: the main level from the picture, each level below from the one
// above it (HalveLevel); a palettised type's levels through the picture's
// palette. Where `stored` (a DDS file the picture came from) has a level, its
// pixels stand for it, and its very blocks when they are of the record's type.
std::vector<uint8_t> EncodeChain(const ShpiPixelType& type, const MipChain& chain, const fp::Picture& picture,
                                 const fp::DdsTexture* stored) {
  std::vector<uint8_t> area(chain.end, 0);
  const bool use_stored = StoredLevelsFit(stored, picture);
  const bool same_blocks = use_stored && type.blocks && fp::DdsBlockFormat(stored->pixels) == type.blocks;
  std::vector<uint8_t> above;  // red, green, blue and alpha of the level above
  for (std::size_t n = 0; n < chain.levels.size(); ++n) {
    const MipLevel& level = chain.levels[n];
    const bool stored_level = use_stored && n < stored->levels.size();
    const bool last = n + 1 == chain.levels.size();
    std::vector<uint8_t> bytes;
    if (stored_level && same_blocks) {
      bytes = stored->levels[n];
      if (!last) above = fp::DecodeDdsLevel(*stored, n);
    } else {
      Texels texels;
      if (n == 0 && !stored_level) {
        texels = TexelsOf(type, picture);
        if (!last) above = type.palettised ? PaletteColours(texels, picture.palette) : texels.rgba;
      } else {
        texels.width = level.width;
        texels.height = level.height;
        std::vector<uint8_t> rgba = stored_level ? fp::DecodeDdsLevel(*stored, n)
                                                 : HalveLevel(above, chain.levels[n - 1].width, chain.levels[n - 1].height);
        if (type.palettised) {
          texels.indices = picture.Palettised() ? NearestIndices(rgba, picture.palette)
                                                : std::vector<uint8_t>(rgba.size() / 4, 0);
        } else {
          texels.rgba = rgba;
        }
        if (!last) above = std::move(rgba);
      }
      bytes = type.encode(texels);
    }
    std::copy_n(bytes.begin(), std::min<uint64_t>(bytes.size(), level.bytes), area.begin() + level.offset);
  }
  return area;
}

}  // namespace

bool decodeshpi(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries, const PackEntry& entry,
                DecodedImage& picture, RememberedPalette& remembered) {
  return DecodeRecord(shpi, entries, entry, picture, remembered).has_value();
}

std::optional<fp::DdsTexture> RecordTexture(std::span<const uint8_t> shpi, const std::vector<PackEntry>& entries,
                                            const PackEntry& entry, RememberedPalette& remembered) {
  DecodedImage picture;
  const std::optional<DecodedRecord> record = DecodeRecord(shpi, entries, entry, picture, remembered);
  if (!record) return std::nullopt;
  const ShpiPixelType& type = *record->image.type;
  const MipChain chain =
      RecordChain(type, record->image.width, record->image.height, record->image.mipmaps, record->area.size());
  fp::DdsTexture texture;
  texture.width = std::max(1, static_cast<int>(record->image.width));
  texture.height = std::max(1, static_cast<int>(record->image.height));
  if (record->image.width == 0 || record->image.height == 0) return std::nullopt;
  if (type.blocks) {
    texture.pixels = *type.blocks == fp::BlockFormat::kDxt1   ? fp::DdsPixels::kDxt1
                     : *type.blocks == fp::BlockFormat::kDxt3 ? fp::DdsPixels::kDxt3
                                                              : fp::DdsPixels::kDxt5;
  } else {
    texture.pixels = fp::DdsPixels::kBgra32;
  }
  for (const MipLevel& level : chain.levels) {
    if (level.offset + level.bytes > record->area.size()) break;
    const std::span<const uint8_t> in = record->area.subspan(level.offset, level.bytes);
    if (type.blocks) {
      texture.levels.emplace_back(in.begin(), in.end());
      continue;
    }
    Texels texels;
    texels.width = level.width;
    texels.height = level.height;
    type.decode(in, texels);
    std::vector<uint8_t> rgba = type.palettised ? PaletteColours(texels, picture.palette) : std::move(texels.rgba);
    // Colours without alpha are opaque, whatever the type's bits hold.
    if (!type.palettised && !type.alpha) {
      for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    }
    std::vector<uint8_t> bgra(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      bgra[i] = rgba[i + 2];
      bgra[i + 1] = rgba[i + 1];
      bgra[i + 2] = rgba[i];
      bgra[i + 3] = rgba[i + 3];
    }
    texture.levels.push_back(std::move(bgra));
  }
  if (texture.levels.empty()) return std::nullopt;
  return texture;
}

std::vector<uint8_t> encodepixels(std::span<const uint8_t> original_record, const fp::Picture& picture) {
  const ShpiPixelType* type = original_record.empty() ? nullptr : FindPixelType(original_record[kShpiTypeField]);
  // A type outside the table has always been given one index a pixel.
  if (type == nullptr) type = FindPixelType(kShpiIndexed8);
  return type->encode(TexelsOf(*type, picture));
}

namespace {

// The attached record begins behind the pixel area; an offset past the field's
// positive range would be read back as negative (the palette lost) or wrap into
// the pixels. Refused before anything is written, naming the largest picture
// that fits: its pixel area, rounded up to 4, ends at most at kMaxAttachment.
void RefuseUnreadableAttachment(uint8_t type, int pixel_bytes, const fp::Picture& picture, uint64_t offset) {
  if (offset <= kMaxAttachment) return;
  const uint64_t largest_area = (kMaxAttachment - kHeader) / 4 * 4;
  const uint64_t largest = largest_area / static_cast<uint64_t>(pixel_bytes);
  uint64_t side = 1;
  while ((side + 1) * (side + 1) <= largest) ++side;
  Fatal("picture of %dx%d is too large for a record of type 0x%02X with an attached record: the attachment "
        "would start at %llu, past the largest offset its field holds (%llu); a picture of at most %llu pixels "
        "fits (%llux%llu)",
        picture.width, picture.height, type, static_cast<unsigned long long>(offset),
        static_cast<unsigned long long>(kMaxAttachment), static_cast<unsigned long long>(largest),
        static_cast<unsigned long long>(side), static_cast<unsigned long long>(side));
}

}  // namespace

namespace {

// The row a record of `type_byte` is built with: a type outside the table has
// always been given one index a pixel.
const ShpiPixelType& BuildType(uint8_t type_byte) {
  const ShpiPixelType* type = FindPixelType(type_byte);
  return type ? *type : *FindPixelType(kShpiIndexed8);
}

// The bytes of a record's pixel area, from the end of its header to its
// attachment (or its end), as they were written: unpacked when its pixels are a
// packed stream.
uint64_t OriginalAreaBytes(std::span<const uint8_t> original_entry, uint32_t attachment) {
  if (original_entry.size() <= kHeader) return 0;
  const std::span<const uint8_t> payload = original_entry.subspan(kHeader);
  if ((original_entry[kShpiTypeField] & kShpiPackedFlag) && IsRecognisedStream(payload)) {
    return unpackstream(payload, "").size();
  }
  if (attachment > kHeader) return attachment - kHeader;
  return payload.size();
}

// A record of type `type_byte` for `picture` with `mipmaps` levels below it in
// the layout asked for, the header's fields A to D from `header`, `chained`
// copied behind the pixel area.
BuiltRecord Assemble(const std::array<uint8_t, kHeader>& header, std::span<const uint8_t> chained,
                     const fp::Picture& picture, int mipmaps, bool padded, const fp::DdsTexture* stored) {
  const uint8_t type_code = header[kShpiTypeField] & kShpiTypeMask;
  const ShpiPixelType& type = BuildType(type_code);
  const MipChain chain = LayOutChain(type, std::max(0, picture.width), std::max(0, picture.height), mipmaps, padded);
  // A record without mipmaps has the area it has always had: the 4-bit type
  // keeps the table's byte a pixel, and the rest stays zero. A chain is laid
  // out as its layout says, the end-to-end one rounded up to 4 as that area is.
  const uint64_t area = mipmaps == 0 ? SingleLevelArea(type, picture.width, picture.height)
                        : padded     ? chain.end
                                     : (chain.end + 3) / 4 * 4;
  const bool attached = !chained.empty();
  if (attached) RefuseUnreadableAttachment(type_code, std::max(1, type.blocks ? 1 : type.bytes), picture, kHeader + area);

  BuiltRecord built;
  built.bytes.assign(kHeader + area + chained.size(), 0);
  uint8_t* rec = built.bytes.data();
  rec[kShpiTypeField] = type_code;
  platform::StoreLE24(rec + kShpiAttachmentField, attached ? static_cast<uint32_t>(kHeader + area) : 0);
  platform::StoreLE16(rec + kShpiWidthField, static_cast<uint16_t>(picture.width));
  platform::StoreLE16(rec + kShpiHeightField, static_cast<uint16_t>(picture.height));
  std::copy(header.begin() + kShpiFieldA, header.end(), rec + kShpiFieldA);

  const std::vector<uint8_t> pixels = EncodeChain(type, chain, picture, stored);
  std::copy_n(pixels.begin(), std::min<uint64_t>(pixels.size(), area), rec + kHeader);
  if (attached) {
    std::copy(chained.begin(), chained.end(), rec + kHeader + area);
    built.attachment = static_cast<int64_t>(kHeader + area);
  }
  return built;
}

}  // namespace

BuiltRecord buildrecord(std::span<const uint8_t> original_entry, const fp::Picture& picture, Reporter& report,
                        const fp::DdsTexture* stored) {
  // A record too short for its header is rebuilt as if the missing bytes were zero.
  std::array<uint8_t, kHeader> header{};
  std::copy_n(original_entry.begin(), std::min(original_entry.size(), kHeader), header.begin());
  const int16_t old_width = LoadSigned16(header.data() + kShpiWidthField);
  const int16_t old_height = LoadSigned16(header.data() + kShpiHeightField);
  uint32_t attachment = platform::LoadLE24(header.data() + kShpiAttachmentField);
  if (attachment != 0 && attachment >= original_entry.size()) {
    report.Warning("WARNING: corrupt palette offset (%d > %d)\n", static_cast<int>(attachment),
                 static_cast<int>(original_entry.size()));
    attachment = 0;
  }
  if (picture.width != old_width || picture.height != old_height) {
    report.Warning("WARNING: size mismatch (orig %dx%d, new %dx%d)\n", old_width, old_height, picture.width,
                 picture.height);
  }

  // The original's mipmaps are made again for the new picture, as many as its
  // size allows, in the layout the original's length shows. A record whose
  // length holds neither layout has none: the older games' tools kept field D
  // as they found it, and it may hold anything.
  const uint16_t field_d = platform::LoadLE16(header.data() + kShpiFieldD);
  int mipmaps = 0;
  bool padded = false;
  if (const ShpiPixelType* type = FindPixelType(header[kShpiTypeField]);
      type && type->mipmaps && MipmapCount(field_d) > 0) {
    if (const std::optional<bool> layout =
            FindLayout(*type, std::max<int>(0, old_width), std::max<int>(0, old_height), MipmapCount(field_d),
                       OriginalAreaBytes(original_entry, attachment))) {
      padded = *layout;
      mipmaps = std::min(MipmapCount(field_d), MaxMipmaps(picture.width, picture.height));
    }
  }
  std::span<const uint8_t> chained = attachment ? original_entry.subspan(attachment) : std::span<const uint8_t>{};
  BuiltRecord built = Assemble(header, chained, picture, mipmaps, padded, stored);
  // Field D changes only when the new size allows fewer levels.
  if (mipmaps > 0 && mipmaps != MipmapCount(field_d)) {
    platform::StoreLE16(built.bytes.data() + kShpiFieldD, WithMipmapCount(field_d, mipmaps));
  }
  return built;
}

void RelayPixelArea(BuiltRecord& built, const fp::Picture& picture) {
  if (built.bytes.size() < kHeader) return;
  const uint64_t area_end = built.attachment >= static_cast<int64_t>(kHeader) ? static_cast<uint64_t>(built.attachment)
                                                                               : built.bytes.size();
  const ShpiPixelType& type = BuildType(built.bytes[kShpiTypeField]);
  const ShpiPixelType* row = FindPixelType(built.bytes[kShpiTypeField]);
  const int mipmaps = row && row->mipmaps ? MipmapCount(platform::LoadLE16(built.bytes.data() + kShpiFieldD)) : 0;
  const int width = std::max(0, picture.width);
  const int height = std::max(0, picture.height);
  const MipChain chain = RecordChain(type, width, height, mipmaps, area_end - kHeader);
  const std::vector<uint8_t> pixels = EncodeChain(type, chain, picture, nullptr);
  std::copy_n(pixels.begin(), std::min<uint64_t>(pixels.size(), area_end - kHeader), built.bytes.begin() + kHeader);
}

std::vector<uint8_t> NewRecord(uint8_t type_code, const fp::Picture& picture, int mipmaps, bool padded) {
  std::array<uint8_t, kHeader> header{};
  header[kShpiTypeField] = type_code;
  mipmaps = std::clamp(mipmaps, 0, MaxMipmaps(picture.width, picture.height));
  if (const ShpiPixelType* type = FindPixelType(type_code); type == nullptr || !type->mipmaps) mipmaps = 0;
  platform::StoreLE16(header.data() + kShpiFieldD, WithMipmapCount(0, mipmaps));
  return Assemble(header, {}, picture, mipmaps, padded, nullptr).bytes;
}

}  // namespace gfxpak
