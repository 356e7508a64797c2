#include <codec/packed_stream.h>
#include <platform/bytes.h>

#include "gfxpak/fatal.h"
#include "gfxpak/streams.h"

namespace gfxpak {

bool IsRecognisedStream(std::span<const uint8_t> data) {
  if (data.size() < kStreamHeaderSize || data[1] != 0xFB) return false;
  return data[0] == kRefPackKind || data[0] == kHuffmanKind || data[0] == kBytePairKind;
}

uint32_t StreamUnpackedSize(std::span<const uint8_t> data) {
  return IsRecognisedStream(data) ? platform::LoadBE24(data.data() + 2) : 0;
}

std::vector<uint8_t> unpackstream(std::span<const uint8_t> packed, const std::string& name) {
  if (!IsRecognisedStream(packed)) Fatal("file '%s' is not compressed", name.c_str());
  switch (packed[0]) {
    case kHuffmanKind:
      return UnpackHuffman(packed, name);
    case kBytePairKind:
      return UnpackBytePair(packed, name);
    default: {
      // The codec says only yes or no; its reasons (truncated commands, copies from
      // before the start, the wrong length) all mean the same to the user.
      std::vector<uint8_t> out;
      if (!codec::UnpackTo(packed, out)) {
        Fatal("file '%s' is corrupt (packed stream does not decode to its declared size)",
              name.c_str());
      }
      return out;
    }
  }
}

}  // namespace gfxpak
