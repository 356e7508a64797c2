#include "formats/picture/png_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "png_session.h"

namespace formats::picture {

namespace {

struct Source {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
};

void ReadBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) png_error(png, "PNG data cut short");
  std::memcpy(data, source->bytes.data() + source->at, length);
  source->at += length;
}

// Everything the decoding makes, owned outside the jump's reach.
struct Decoded {
  std::vector<uint8_t> samples;  // the rows as libpng hands them out
  std::vector<png_bytep> rows;   // interlaced pictures only
  std::string size_error;
  int channels = 0;
};

// Run's body: only trivially destructible locals here.
void Decode(png_structp png, png_infop info, const Limits& limits, Decoded& decoded, Picture& picture) {
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  decoded.size_error = CheckSize(width, height, limits);
  if (!decoded.size_error.empty()) png_error(png, decoded.size_error.c_str());

  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);  // 1, 2 and 4-bit indices to a byte each
  } else {
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  decoded.channels = png_get_channels(png, info);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(decoded.channels);
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row layout");

  if (passes == 1) {
    // Grown row by row, so that a file declaring a large picture and holding
    // little data fails before it has cost much memory.
    for (png_uint_32 y = 0; y < height; ++y) {
      decoded.samples.resize((static_cast<std::size_t>(y) + 1) * row_bytes);
      png_read_row(png, decoded.samples.data() + static_cast<std::size_t>(y) * row_bytes, nullptr);
    }
  } else {
    decoded.samples.resize(static_cast<std::size_t>(height) * row_bytes);
    decoded.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) decoded.rows[y] = decoded.samples.data() + y * row_bytes;
    png_read_image(png, decoded.rows.data());
  }
  png_read_end(png, nullptr);

  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) == 0 || count < 1) png_error(png, "palette missing");
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (png_get_tRNS(png, info, &alphas, &alpha_count, nullptr) == 0) alpha_count = 0;
    picture.palette.resize(static_cast<std::size_t>(std::min(count, 256)));
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
      const uint8_t a = static_cast<int>(i) < alpha_count ? alphas[i] : 255;
      picture.palette[i] = {entries[i].red, entries[i].green, entries[i].blue, a};
    }
  }
}

// libpng only warns about indices past the palette; as the picture type
// promises that every index names an entry, those entries are added, black.
void CoverEveryIndex(Picture& picture) {
  const uint8_t highest = *std::max_element(picture.pixels.begin(), picture.pixels.end());
  if (highest >= picture.palette.size()) picture.palette.resize(static_cast<std::size_t>(highest) + 1);
}

}  // namespace

std::optional<Picture> DecodePngOnto(std::span<const uint8_t> bytes, Colour background, std::string& error,
                                     const Limits& limits) {
  // libpng's whole-picture interface does the composing; it reports its errors
  // in the image record rather than by a jump.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const auto fail = [&](std::string reason) -> std::optional<Picture> {
    error = std::move(reason);
    png_image_free(&image);
    return std::nullopt;
  };
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return fail(image.message);
  if (std::string size = CheckSize(image.width, image.height, limits); !size.empty()) return fail(size);
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  const png_color colour{background.r, background.g, background.b};
  if (!png_image_finish_read(&image, &colour, picture.pixels.data(), 0, nullptr)) return fail(image.message);
  return picture;
}

bool LooksLikePng(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof kSignature && std::equal(kSignature, kSignature + sizeof kSignature, bytes.begin());
}

int PngColourType(std::span<const uint8_t> bytes) {
  // Signature, chunk length, "IHDR", width, height, depth, then the colour type.
  static constexpr std::size_t kHeaderType = 12, kColourType = 25;
  if (!LooksLikePng(bytes) || bytes.size() <= kColourType ||
      !std::equal(bytes.begin() + kHeaderType, bytes.begin() + kHeaderType + 4, "IHDR"))
    return -1;
  return bytes[kColourType];
}

std::optional<Picture> DecodePng(std::span<const uint8_t> bytes, std::string& error, const Limits& limits) {
  // The header chunk comes first: its size is refused here, before libpng reads
  // on to the pixels (and checked again below for a file that hides it).
  static constexpr std::size_t kHeaderType = 12, kWidth = 16, kHeight = 20;
  if (LooksLikePng(bytes) && bytes.size() >= kHeight + 4 &&
      std::equal(bytes.begin() + kHeaderType, bytes.begin() + kHeaderType + 4, "IHDR")) {
    error = CheckSize(platform::LoadBE32(&bytes[kWidth]), platform::LoadBE32(&bytes[kHeight]), limits);
    if (!error.empty()) return std::nullopt;
  }
  PngSession session(PngSession::Direction::kRead);
  if (!session) {
    error = session.Message();
    return std::nullopt;
  }
  Source source{bytes, 0};
  png_set_read_fn(session.png(), &source, ReadBytes);
  Decoded decoded;
  Picture picture;
  if (!session.Run([&] { Decode(session.png(), session.info(), limits, decoded, picture); })) {
    error = session.Message();
    return std::nullopt;
  }

  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (picture.Palettised()) {
    picture.pixels = std::move(decoded.samples);
    CoverEveryIndex(picture);
  } else if (decoded.channels == 3) {
    picture.pixels = std::move(decoded.samples);
  } else {
    const std::vector<uint8_t>& rgba = decoded.samples;
    picture.pixels.resize(count * 3);
    picture.alpha.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(&picture.pixels[i * 3], &rgba[i * 4], 3);
      picture.alpha[i] = rgba[i * 4 + 3];
    }
    if (std::all_of(picture.alpha.begin(), picture.alpha.end(), [](uint8_t a) { return a == 255; }))
      picture.alpha.clear();
  }
  return picture;
}

}  // namespace formats::picture
