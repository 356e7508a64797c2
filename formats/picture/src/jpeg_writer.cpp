/*
 * Checks a picture, then compresses it to a JPEG in memory. EncodeJpeg refuses unsuitable input
 * before any libjpeg call and owns the compressor and the output buffer; Encode fills them inside
 * JpegErrors::Run, so a libjpeg error jumps back there and becomes a false return with a message.
 * The caller's vector is assigned only after success.
 */
#include "formats/picture/jpeg_writer.h"

#include <cstdlib>

#include "jpeg_session.h"

namespace formats::picture {

namespace {

// Everything the encoding makes, owned outside the jump's reach. libjpeg's
// memory destination allocates the output with malloc.
struct Output {
  // Null and zero make jpeg_mem_dest allocate the buffer itself.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~Output() { std::free(buffer); }
};

// Run's body: only trivially destructible locals here.
void Encode(const Picture& picture, int quality, JpegCompressor& encoder, Output& output) {
  jpeg_compress_struct& info = encoder.info;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &output.buffer, &output.size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  const bool grey = picture.Palettised();
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Chooses by in_color_space, so that is set first; quality and sampling come after, as this call
  // would overwrite them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;
  // Full resolution for each component: the defaults would halve that of an RGB picture's colour
  // both ways.
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * (grey ? 1 : 3);
  while (info.next_scanline < info.image_height) {
    // libjpeg takes rows as writable; it does not write to them.
    JSAMPROW row = const_cast<JSAMPROW>(picture.pixels.data() + info.next_scanline * row_bytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
}

}  // namespace

bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>& out, std::string& error) {
  if (std::string wrong = CheckPicture(picture); !wrong.empty()) {
    error = wrong;
    return false;
  }
  // Encode writes the indices as grey levels, which holds only if entry i is grey i.
  if (picture.Palettised() && picture.palette != GreyRamp()) {
    error = "JPEG holds true colour or the 256 greys only";
    return false;
  }
  if (quality < 1 || quality > 100) {
    error = "JPEG quality outside 1 to 100";
    return false;
  }
  JpegCompressor encoder;
  Output output;
  if (!encoder.errors.Run([&] { Encode(picture, quality, encoder, output); })) {
    error = encoder.errors.Message();
    return false;
  }
  out.assign(output.buffer, output.buffer + output.size);
  return true;
}

}  // namespace formats::picture
