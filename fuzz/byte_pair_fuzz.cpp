// Arbitrary bytes as a byte-pair stream (see stream_kind_check.h).

#include "stream_kind_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CheckStreamKind(data, size, gfxpak::kBytePairKind, &gfxpak::UnpackBytePair);
  return 0;
}
