#include "gfxpak/reporter.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace gfxpak {

namespace {

std::string Format(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

#define GFXPAK_REPORT(kind)            \
  va_list args;                        \
  va_start(args, format);              \
  std::string text = Format(format, args); \
  va_end(args);                        \
  Deliver(kind, text)

void Reporter::Progress(const char* format, ...) { GFXPAK_REPORT(ReportKind::kProgress); }
void Reporter::Result(const char* format, ...) { GFXPAK_REPORT(ReportKind::kResult); }
void Reporter::Warning(const char* format, ...) { GFXPAK_REPORT(ReportKind::kWarning); }

#undef GFXPAK_REPORT

void Reporter::Fail(Failure failure, std::string subject, std::string detail) {
  failed_ = true;
  DeliverFailure(FailureReport{failure, std::move(subject), std::move(detail)});
}

}  // namespace gfxpak
