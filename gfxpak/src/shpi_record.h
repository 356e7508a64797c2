#pragma once
// What the SHPI palette and image code share about records: the header's
// fields, and an entry's bytes within its file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "gfxpak/pack_entry.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/shpi_layout.h"
#include "platform/bytes.h"

namespace gfxpak::shpi_record {

// The record header's size, short; its fields are named in gfxpak/shpi_layout.h.
constexpr std::size_t kHeader = kShpiRecordHeaderSize;

inline int16_t LoadSigned16(const uint8_t* p) { return static_cast<int16_t>(platform::LoadLE16(p)); }

// Attachment offsets are 24-bit and run backwards from 0x800001 on.
inline int32_t LoadAttachment(const uint8_t* record) {
  int32_t value = static_cast<int32_t>(platform::LoadLE24(record + kShpiAttachmentField));
  return value > 0x800000 ? value - 0x1000000 : value;
}

// The largest attachment offset a record is written with. Our reader takes
// 0x800000 itself as positive, but a reader that sign-extends the field (as
// the game may) takes it as negative: only what both read alike is written.
constexpr uint32_t kMaxAttachment = 0x7FFFFF;

inline std::string HexByte(unsigned value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// An entry's bytes, clamped to the file.
inline std::span<const uint8_t> EntryBytes(std::span<const uint8_t> shpi, const PackEntry& entry) {
  if (entry.offset < 0 || entry.size <= 0 || static_cast<uint64_t>(entry.offset) >= shpi.size()) return {};
  std::size_t offset = static_cast<std::size_t>(entry.offset);
  std::size_t size = std::min(static_cast<uint64_t>(entry.size), static_cast<uint64_t>(shpi.size() - offset));
  return shpi.subspan(offset, size);
}

// The first four characters of a name, padded with zero bytes as stored.
inline std::string Name4(const std::string& name) {
  std::string padded = name.substr(0, kShpiNameSize);
  padded.resize(kShpiNameSize, '\0');
  return padded;
}

inline bool IsGapEntry(const PackEntry& entry) { return entry.name == "----"; }

// Channels widened from 4 and 5 bits.
inline uint8_t Expand4(unsigned v) { return static_cast<uint8_t>((v & 0x0F) * 16); }
inline uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v & 0x1F) * 8); }

}  // namespace gfxpak::shpi_record
