/*
 * Formats printf-style messages and hands them to Deliver with their kind; failures skip
 * formatting and reach DeliverFailure as separate parts.
 */
#include "gfxpak/reporter.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace gfxpak {

namespace {

// Most lines fit the buffer on the stack: a listing of thousands of entries
// formats each once and allocates nothing.
constexpr std::size_t kLineRoom = 512;

}  // namespace

void Reporter::Pass(ReportKind kind, const char* format, va_list args) {
  char line[kLineRoom];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy, ended on each return
  // path.
  va_copy(again, args);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The length excludes the terminator: 511 characters still fit, 512 are formatted again on the
  // heap.
  if (static_cast<std::size_t>(length) < sizeof line) {
    va_end(again);
    Deliver(kind, std::string_view(line, static_cast<std::size_t>(length)));
    return;
  }
  std::vector<char> longer(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(longer.data(), longer.size(), format, again);
  va_end(again);
  Deliver(kind, std::string_view(longer.data(), static_cast<std::size_t>(length)));
}

// A macro, since va_start must run in the variadic function itself; it relies on a parameter named
// format.
#define GFXPAK_REPORT(kind)   \
  va_list args;               \
  va_start(args, format);     \
  Pass(kind, format, args);   \
  va_end(args)

void Reporter::Progress(const char* format, ...) { GFXPAK_REPORT(ReportKind::kProgress); }
void Reporter::Result(const char* format, ...) { GFXPAK_REPORT(ReportKind::kResult); }
void Reporter::Warning(const char* format, ...) { GFXPAK_REPORT(ReportKind::kWarning); }

#undef GFXPAK_REPORT

void Reporter::Fail(Failure failure, std::string subject, std::string detail) {
  // Set before delivery, so DeliverFailure already finds it true.
  failed_ = true;
  DeliverFailure(FailureReport{failure, std::move(subject), std::move(detail)});
}

}  // namespace gfxpak
