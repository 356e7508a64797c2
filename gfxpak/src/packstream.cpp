#include "gfxpak/packers.h"

namespace gfxpak {

std::vector<uint8_t> packstream(std::span<const uint8_t> data, bool real_packing,
                                std::FILE* out) {
  return real_packing ? PackFull(data, out) : PackLiteral(data);
}

}  // namespace gfxpak
