#pragma once
// What a reader of our own picture formats made of bytes that carry the format's
// signature. Three outcomes, because the tools treat them differently: a variant
// the format allows but we do not read gets a placeholder picture, damaged data
// stops the run with a message.

#include <string>

#include "formats/picture/picture.h"

namespace formats::picture {

struct ReadResult {
  enum class Outcome {
    kPicture,  // `picture` holds the decoded picture; it passes CheckPicture
    kRefused,  // a well-formed variant we do not read (a compressed BMP, a PCX without its end palette)
    kDamaged,  // not a readable file of the format: cut short, inconsistent, or outside the limits
  };
  Outcome outcome = Outcome::kDamaged;
  Picture picture;
  // kRefused: the size the file declared before it was refused, within the
  // limits; 0 x 0 when the refusal came before the size was read.
  int width = 0;
  int height = 0;
  // kRefused, kDamaged: what is wrong, in words for a message ("compressed BMP",
  // "file ends inside the pixels").
  std::string reason;
};

}  // namespace formats::picture
