#pragma once
// What the fuzz targets of gfxpak's stream kinds check: the input's first two bytes
// are replaced by the kind's mark, so every input reaches the decoder and the rest
// (size field, tables, codes) is the fuzzer's. Besides memory safety and bounded
// time, the decoder must keep its promise (exactly the declared size, or the fatal
// error), and the dispatcher must agree with it.

#include <gfxpak/fatal.h>
#include <gfxpak/streams.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"

using StreamDecoder = std::vector<uint8_t> (*)(std::span<const uint8_t>, const std::string&);

inline void CheckStreamKind(const uint8_t* data, std::size_t size, uint8_t kind, StreamDecoder decode) {
  std::vector<uint8_t> stream(data, data + size);
  if (stream.size() >= 1) stream[0] = kind;
  if (stream.size() >= 2) stream[1] = 0xFB;

  bool decoded = false;
  std::vector<uint8_t> out;
  try {
    out = decode(stream, "fuzz");
    decoded = true;
  } catch (const gfxpak::FatalError&) {
  }
  if (decoded) {
    FUZZ_CHECK(gfxpak::IsRecognisedStream(stream));
    FUZZ_CHECK(out.size() == gfxpak::StreamUnpackedSize(stream));
  }

  bool dispatched = false;
  try {
    dispatched = gfxpak::unpackstream(stream, "fuzz") == out;
  } catch (const gfxpak::FatalError&) {
  }
  FUZZ_CHECK(dispatched == decoded);
}
