#pragma once
// PNG files built by hand, for the kinds our own writer never makes (grey,
// 16-bit, packed indices, interlaced) and for damaged ones: the chunks laid out
// byte by byte, the pixels deflated by zlib.

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/bytes.h"

namespace png_files {

using Bytes = std::vector<uint8_t>;

inline void AppendChunk(Bytes& file, const std::string& type, const Bytes& data) {
  uint8_t length[4];
  platform::StoreBE32(length, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), length, length + 4);
  const std::size_t typed_at = file.size();
  file.insert(file.end(), type.begin(), type.end());
  file.insert(file.end(), data.begin(), data.end());
  uint8_t crc[4];
  platform::StoreBE32(crc, static_cast<uint32_t>(crc32(0, &file[typed_at], static_cast<uInt>(file.size() - typed_at))));
  file.insert(file.end(), crc, crc + 4);
}

struct Header {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t depth = 8;
  uint8_t colour = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  uint8_t interlace = 0;
};

inline Bytes Ihdr(const Header& h) {
  Bytes data(13, 0);
  platform::StoreBE32(&data[0], h.width);
  platform::StoreBE32(&data[4], h.height);
  data[8] = h.depth;
  data[9] = h.colour;
  data[12] = h.interlace;
  return data;
}

// `filtered` is the rows as the file holds them: each row a filter byte (0)
// and its packed samples.
inline Bytes Deflated(const Bytes& filtered) {
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  Bytes out(size);
  compress2(out.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 9);
  out.resize(size);
  return out;
}

// Rows of packed samples, each given as its bytes, with filter byte 0 added.
inline Bytes Unfiltered(const std::vector<Bytes>& rows) {
  Bytes out;
  for (const Bytes& row : rows) {
    out.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// A whole file: signature, IHDR, the extra chunks (PLTE, tRNS...), one IDAT, IEND.
inline Bytes File(const Header& h, const std::vector<std::pair<std::string, Bytes>>& extra, const Bytes& filtered) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  AppendChunk(file, "IHDR", Ihdr(h));
  for (const auto& [type, data] : extra) AppendChunk(file, type, data);
  AppendChunk(file, "IDAT", Deflated(filtered));
  AppendChunk(file, "IEND", {});
  return file;
}

// The chunk types of a file, in order.
inline std::vector<std::string> ChunkTypes(const Bytes& file) {
  std::vector<std::string> types;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = platform::LoadBE32(&file[at]);
    types.emplace_back(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8);
    if (length > file.size() - at - 12) break;
    at += 12 + length;
  }
  return types;
}

// The data of the first chunk of a type; empty when there is none.
inline Bytes ChunkData(const Bytes& file, const std::string& type) {
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = platform::LoadBE32(&file[at]);
    if (length > file.size() - at - 12) break;
    if (std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8) == type)
      return Bytes(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at) + 8 + length);
    at += 12 + length;
  }
  return {};
}

}  // namespace png_files
