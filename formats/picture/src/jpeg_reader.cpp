#include "formats/picture/jpeg_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "jpeg_session.h"

namespace formats::picture {

namespace {

// Writers make at most a few dozen scans; each scan costs a pass over every
// coefficient of the picture, so a file of thousands of tiny scans would keep
// the decoder busy for no picture.
constexpr int kMaxScans = 1000;

struct Progress {
  jpeg_progress_mgr manager{};  // first: libjpeg hands back a pointer to it
  JpegErrors* errors = nullptr;
};

void OnProgress(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxScans) reinterpret_cast<Progress*>(common->progress)->errors->Fail("too many scans");
}

constexpr const char kCutShort[] = "file ends inside the JPEG pixels";

// Huffman codes are at least a bit long, and every 8 x 8 block of a component
// that the file codes at all takes at least one of them: the file must hold a
// bit for each block of its component of fewest blocks. (Arithmetic coding can
// spend less than a bit on a block; for it the end of the data is the check.)
uint64_t LeastBlocks(const jpeg_decompress_struct& info) {
  uint64_t least = UINT64_MAX;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    least = std::min(least, uint64_t{c.width_in_blocks} * c.height_in_blocks);
  }
  return info.num_components > 0 ? least : 0;
}

// Everything the decoding makes, owned outside the jump's reach.
struct Decoded {
  std::string size_error;
  Progress progress;
};

// Run's body: only trivially destructible locals here.
void Decode(std::span<const uint8_t> bytes, const Limits& limits, JpegDecompressor& decoder, Decoded& decoded,
            Picture& picture) {
  jpeg_decompress_struct& info = decoder.info;
  jpeg_create_decompress(&info);
  // libjpeg's own ceiling on what it allocates, a margin over the largest
  // picture the limits let through (coefficients of a progressive file
  // included); `long` is 32 bits on Windows.
  constexpr uint64_t kMost = LONG_MAX;
  const uint64_t budget = limits.max_pixels < (kMost >> 6) ? limits.max_pixels * 32 + (uint64_t{64} << 20) : kMost;
  info.mem->max_memory_to_use = static_cast<long>(budget < kMost ? budget : kMost);
  decoded.progress.manager.progress_monitor = OnProgress;
  decoded.progress.errors = &decoder.errors;
  info.progress = &decoded.progress.manager;

  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  decoder.errors.FailOnDamage("file ends inside the JPEG headers");
  jpeg_read_header(&info, TRUE);
  decoder.errors.FailOnDamage(kCutShort);
  decoded.size_error = CheckSize(info.image_width, info.image_height, limits);
  if (!decoded.size_error.empty()) decoder.errors.Fail(decoded.size_error.c_str());
  if (!info.arith_code && LeastBlocks(info) / 8 > bytes.size()) decoder.errors.Fail(kCutShort);
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  const int components = grey ? 1 : 3;
  if (info.output_components != components) decoder.errors.Fail("unexpected sample layout");

  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  if (grey) picture.palette = GreyRamp();
  const std::size_t row_bytes = static_cast<std::size_t>(info.output_width) * components;
  // Grown row by row: a file whose data ends early fails before it has cost
  // the whole picture's memory.
  while (info.output_scanline < info.output_height) {
    const std::size_t at = info.output_scanline * row_bytes;
    picture.pixels.resize(at + row_bytes);
    JSAMPROW row = picture.pixels.data() + at;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
}

}  // namespace

bool LooksLikeJpeg(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<Picture> DecodeJpeg(std::span<const uint8_t> bytes, std::string& error, const Limits& limits) {
  // libjpeg has no message of its own for this: it asks for more data forever.
  if (bytes.empty()) {
    error = "empty data";
    return std::nullopt;
  }
  JpegDecompressor decoder;
  Decoded decoded;
  Picture picture;
  if (!decoder.errors.Run([&] { Decode(bytes, limits, decoder, decoded, picture); })) {
    error = decoder.errors.Message();
    return std::nullopt;
  }
  return picture;
}

}  // namespace formats::picture
