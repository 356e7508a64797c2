#include "jpeg_session.h"

#include <type_traits>

#include <jerror.h>  // the warning codes

namespace formats::picture {

// libjpeg gives our handlers back a pointer to the manager, the first member.
static_assert(std::is_standard_layout_v<JpegErrors>);

void JpegErrors::Attach(jpeg_common_struct* info) {
  info->err = jpeg_std_error(&manager_);
  manager_.error_exit = OnFatalError;
  manager_.emit_message = OnMessage;
}

void JpegErrors::Fail(const char* message) {
  std::snprintf(message_, sizeof message_, "%s", message);
  std::longjmp(escape_, 1);
}

void JpegErrors::OnFatalError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message_);
  std::longjmp(errors->escape_, 1);
}

// libjpeg reads on over damaged data with a warning, finishing a picture cut
// short in grey; our readers refuse damage instead. Its other warnings (bytes
// between markers, odd header fields) leave the pixels whole; they and its
// trace messages are not shown.
void JpegErrors::OnMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level >= 0 || errors->cut_short_ == nullptr) return;
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
      errors->Fail(errors->cut_short_);
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      OnFatalError(info);
      return;  // not reached: it jumps
    default:
      return;
  }
}

}  // namespace formats::picture
