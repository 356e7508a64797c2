#pragma once
// What our readers share: their three outcomes, and the
// palette of an indexed picture stretched over the indices its rows use.

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "formats/picture/read_result.h"

namespace formats::picture::reader_support {

inline ReadResult Damaged(std::string reason) {
  ReadResult result;
  result.outcome = ReadResult::Outcome::kDamaged;
  result.reason = std::move(reason);
  return result;
}

inline ReadResult Refused(std::string reason) {
  ReadResult result;
  result.outcome = ReadResult::Outcome::kRefused;
  result.reason = std::move(reason);
  return result;
}

// Refused after the size was read: the placeholder takes that size.
inline ReadResult Refused(unsigned width, unsigned height, std::string reason) {
  ReadResult result = Refused(std::move(reason));
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  return result;
}

inline ReadResult Decoded(Picture picture) {
  ReadResult result;
  result.outcome = ReadResult::Outcome::kPicture;
  result.picture = std::move(picture);
  return result;
}

// Files name fewer colours than their rows use often enough; the picture type
// promises that every index names an entry, so the missing ones are added,
// opaque black.
inline void CoverEveryIndex(Picture& picture) {
  const uint8_t highest = *std::max_element(picture.pixels.begin(), picture.pixels.end());
  if (highest >= picture.palette.size()) picture.palette.resize(static_cast<std::size_t>(highest) + 1);
}

}  // namespace formats::picture::reader_support
