#include "png_session.h"

#include <cstdio>

namespace formats::picture {

PngSession::PngSession(Direction direction) : direction_(direction) {
  png_ = direction == Direction::kRead
             ? png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning)
             : png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
  if (png_ == nullptr) {
    std::snprintf(message_, sizeof message_, "libpng cannot be set up");
    return;
  }
  info_ = png_create_info_struct(png_);
  if (info_ == nullptr) std::snprintf(message_, sizeof message_, "out of memory");
}

PngSession::~PngSession() {
  if (png_ == nullptr) return;
  if (direction_ == Direction::kRead) {
    png_destroy_read_struct(&png_, &info_, nullptr);
  } else {
    png_destroy_write_struct(&png_, &info_);
  }
}

std::string PngSession::Message() const { return message_[0] != '\0' ? message_ : "libpng failed"; }

void PngSession::OnError(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  std::snprintf(session->message_, sizeof session->message_, "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

// Warnings are about damage libpng has already worked around (a bad checksum
// on an optional chunk, say): the picture is still the one the file holds.
void PngSession::OnWarning(png_structp, png_const_charp) {}

}  // namespace formats::picture
