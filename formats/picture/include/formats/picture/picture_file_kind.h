#pragma once
// Which kind of picture file bytes are, by the signature they begin with: the
// one table of the signatures the readers' LooksLike… functions and the tools
// recognise files by.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace formats::picture {

// In the order of the format codes the tools use in their labels.
enum class PictureFileKind { kBmp, kGif, kIff, kJpeg, kPcx, kPng, kPel, kDds };

// One row of the table: a kind and how its files begin. The format's own
// LooksLike… test where it checks exactly the bytes that recognition does,
// else those bytes, at the start of the file.
struct PictureFileSignature {
  PictureFileKind kind;
  bool (*looks_like)(std::span<const uint8_t> bytes);  // nullptr: `start` decides
  std::string_view start;

  bool Matches(std::span<const uint8_t> bytes) const;
};

// The table, in the order RecognisePictureFile tries it: PNG (its 8-byte
// signature), BMP ("BM"), PCX (0x0A 0x05), GIF ("GIF87a", "GIF89a"), JPEG (0xFF
// 0xD8, the start-of-image marker alone: LooksLikeJpeg also wants the next
// marker's 0xFF), IFF ("FORM", and "ILBM" at offset 8), PEL ("PL"), DDS
// ("DDS ").
std::span<const PictureFileSignature> PictureFileSignatures();

// The kind of the first row whose signature the bytes carry; nullopt when none
// does.
std::optional<PictureFileKind> RecognisePictureFile(std::span<const uint8_t> bytes);

}  // namespace formats::picture
