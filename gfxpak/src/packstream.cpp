/*
 * Packs bytes with PackFull or PackLiteral as the flag says; only PackFull gets the reporter.
 */
#include "gfxpak/packers.h"

namespace gfxpak {

std::vector<uint8_t> packstream(std::span<const uint8_t> data, bool real_packing,
                                Reporter& report) {
  return real_packing ? PackFull(data, &report) : PackLiteral(data);
}

}  // namespace gfxpak
