#pragma once
// Picture files in memory: PNG and JPEG through the shared picture library, and
// the icon container around a PNG. Each returns false with a message when the
// library reports an error.

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"

namespace content {

// A PNG of the picture, with its alpha channel (kept even where every pixel is
// opaque).
bool EncodePngRgba(const Picture& picture, std::vector<uint8_t>& out, std::string& error);
// A PNG without alpha from RGB rows (3 bytes a pixel).
bool EncodePngRgb(const std::vector<uint8_t>& rgb, int width, int height, std::vector<uint8_t>& out,
                  std::string& error);
// A baseline JPEG from RGB rows.
bool EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality, std::vector<uint8_t>& out,
                std::string& error);

// An icon file holding one picture stored as PNG: the 6-byte directory, one
// 16-byte entry, then the PNG. Sizes of 256 and more are written as 0, as the
// format has it.
std::vector<uint8_t> WrapPngAsIcon(const std::vector<uint8_t>& png, int width, int height);

}  // namespace content
