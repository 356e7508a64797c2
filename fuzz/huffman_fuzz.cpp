// Arbitrary bytes as a Huffman stream (see stream_kind_check.h).

#include "stream_kind_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CheckStreamKind(data, size, gfxpak::kHuffmanKind, &gfxpak::UnpackHuffman);
  return 0;
}
