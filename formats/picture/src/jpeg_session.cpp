#include "jpeg_session.h"

#include <type_traits>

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

// Warnings are about damaged data libjpeg reads on (a picture cut short is
// finished in grey): what it makes of it is the picture.
void JpegErrors::OnMessage(j_common_ptr, int) {}

}  // namespace formats::picture
