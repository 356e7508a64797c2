// Arbitrary bytes as a Huffman stream: the input's first two bytes are replaced by
// the kind's mark, so every input reaches the decoder and the rest (size field,
// escape, tables, codes) is the fuzzer's. Besides memory safety and bounded time,
// the decoder must keep its promise: exactly the declared size, or the fatal error.

#include <gfxpak/fatal.h>
#include <gfxpak/streams.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> stream(data, data + size);
  if (stream.size() >= 1) stream[0] = gfxpak::kHuffmanKind;
  if (stream.size() >= 2) stream[1] = 0xFB;

  bool decoded = false;
  std::vector<uint8_t> out;
  try {
    out = gfxpak::UnpackHuffman(stream, "fuzz");
    decoded = true;
  } catch (const gfxpak::FatalError&) {
  }
  if (decoded) {
    FUZZ_CHECK(gfxpak::IsRecognisedStream(stream));
    FUZZ_CHECK(out.size() == gfxpak::StreamUnpackedSize(stream));
  }

  // The dispatcher must agree with the decoder.
  bool dispatched = false;
  try {
    dispatched = gfxpak::unpackstream(stream, "fuzz") == out;
  } catch (const gfxpak::FatalError&) {
  }
  FUZZ_CHECK(dispatched == decoded);
  return 0;
}
