/*
 * Turns a Picture into the bytes of a PNG held in memory. EncodePng checks the picture, then runs
 * Encode through PngSession::Run, while WriteBytes appends libpng's output to a local vector. An
 * error leaves Encode by a jump, so that vector and the Scratch buffers belong to EncodePng's
 * frame, which the jump returns to. The caller's vector is replaced only once the whole encoding
 * has succeeded.
 */
#include "formats/picture/png_writer.h"

#include <algorithm>
#include <array>

#include "png_session.h"

namespace formats::picture {

namespace {

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The bytes are already in memory. With a null callback instead, libpng would fall back on its
// default flush, which takes the io pointer for a FILE*.
void Flush(png_structp) {}

// Everything the encoding makes, owned outside the jump's reach.
struct Scratch {
  std::array<png_color, 256> palette{};
  std::array<png_byte, 256> alphas{};
  std::vector<uint8_t> row;  // RGBA rows, interleaved here
};

// Run's body: only trivially destructible locals here.
void Encode(png_structp png, png_infop info, const Picture& picture, Scratch& scratch) {
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  // A palettised picture takes its transparency from the palette entries, so its alpha plane is
  // not looked at.
  const bool rgba = !picture.Palettised() && !picture.alpha.empty();
  const int colour = picture.Palettised() ? PNG_COLOR_TYPE_PALETTE : rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  const auto width = static_cast<png_uint_32>(picture.width);
  const auto height = static_cast<png_uint_32>(picture.height);
  png_set_IHDR(png, info, width, height, 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (picture.Palettised()) {
    const int count = static_cast<int>(picture.palette.size());
    bool translucent = false;
    for (int i = 0; i < count; ++i) {
      const Colour& c = picture.palette[static_cast<std::size_t>(i)];
      scratch.palette[static_cast<std::size_t>(i)] = {c.r, c.g, c.b};
      scratch.alphas[static_cast<std::size_t>(i)] = c.a;
      if (c.a != 255) translucent = true;
    }
    png_set_PLTE(png, info, scratch.palette.data(), count);
    // Every palette entry's alpha, as the game's tools have always written
    // them, although readers would take the trailing opaque ones as implied.
    if (translucent) png_set_tRNS(png, info, scratch.alphas.data(), count, nullptr);
  }
  png_write_info(png, info);

  // Colour and alpha lie in separate planes: at width 5, row 2 of an RGB picture starts at sample
  // 30 and its alpha at 10.
  const std::size_t stride = static_cast<std::size_t>(width) * (picture.Palettised() ? 1 : 3);
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* samples = picture.pixels.data() + y * stride;
    if (!rgba) {
      png_write_row(png, samples);
      continue;
    }
    const uint8_t* alpha = picture.alpha.data() + static_cast<std::size_t>(y) * width;
    for (png_uint_32 x = 0; x < width; ++x) {
      std::copy(samples + x * 3, samples + x * 3 + 3, &scratch.row[x * 4]);
      scratch.row[x * 4 + 3] = alpha[x];
    }
    png_write_row(png, scratch.row.data());
  }
  png_write_end(png, info);
}

}  // namespace

bool EncodePng(const Picture& picture, std::vector<uint8_t>& out, std::string& error) {
  // Has to come first: Encode checks no bounds itself, and a palette of more than 256 entries
  // would overrun the scratch arrays.
  if (std::string wrong = CheckPicture(picture); !wrong.empty()) {
    error = wrong;
    return false;
  }
  PngSession session(PngSession::Direction::kWrite);
  if (!session) {
    error = session.Message();
    return false;
  }
  std::vector<uint8_t> bytes;
  png_set_write_fn(session.png(), &bytes, WriteBytes, Flush);
  Scratch scratch;
  // Encode fills the row by index and never grows it, so it gets its full size here, 20 bytes at
  // width 5.
  if (!picture.Palettised() && !picture.alpha.empty()) scratch.row.resize(static_cast<std::size_t>(picture.width) * 4);
  if (!session.Run([&] { Encode(session.png(), session.info(), picture, scratch); })) {
    error = session.Message();
    return false;
  }
  out = std::move(bytes);
  return true;
}

}  // namespace formats::picture
