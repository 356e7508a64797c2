/*
 * Finds which picture format a file's bytes hold by trying a fixed table of signatures in order,
 * the first match deciding. A row tests through a reader's own check or by its leading bytes.
 */
#include "formats/picture/picture_file_kind.h"

#include <algorithm>
#include <array>

#include "formats/picture/bmp_reader.h"
#include "formats/picture/dds_file.h"
#include "formats/picture/gif_reader.h"
#include "formats/picture/ilbm_reader.h"
#include "formats/picture/pcx_reader.h"
#include "formats/picture/pel_reader.h"
#include "formats/picture/png_reader.h"

namespace formats::picture {

namespace {

using Kind = PictureFileKind;

// A row with neither a check nor start bytes would match every file.
constexpr std::array<PictureFileSignature, 8> kSignatures = {{
    {Kind::kPng, LooksLikePng, {}},
    {Kind::kBmp, LooksLikeBmp, {}},
    {Kind::kPcx, LooksLikePcx, {}},
    {Kind::kGif, LooksLikeGif, {}},
    {Kind::kJpeg, nullptr, "\xFF\xD8"},
    {Kind::kIff, LooksLikeIlbm, {}},
    {Kind::kPel, LooksLikePel, {}},
    {Kind::kDds, LooksLikeDds, {}},
}};

}  // namespace

bool PictureFileSignature::Matches(std::span<const uint8_t> bytes) const {
  if (looks_like != nullptr) return looks_like(bytes);
  // The size test must come first, as std::equal reads start.size() bytes unchecked. Where char is
  // signed, '\xFF' is -1 and would never equal byte 255 without the cast.
  return bytes.size() >= start.size() &&
         std::equal(start.begin(), start.end(), bytes.begin(),
                    [](char wanted, uint8_t byte) { return static_cast<uint8_t>(wanted) == byte; });
}

// The span views static storage, so it never dangles.
std::span<const PictureFileSignature> PictureFileSignatures() { return kSignatures; }

std::optional<PictureFileKind> RecognisePictureFile(std::span<const uint8_t> bytes) {
  for (const PictureFileSignature& signature : kSignatures)
    if (signature.Matches(bytes)) return signature.kind;
  return std::nullopt;
}

}  // namespace formats::picture
