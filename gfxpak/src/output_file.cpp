/*
 * Writes a file through the platform layer and turns the outcome into a warning, a noted failure
 * and, if asked, a printed reason.
 */
#include "gfxpak/output_file.h"

#include "platform/file.h"

namespace gfxpak {

bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, Reporter& report, bool print_failure) {
  const platform::OutputWrite write = platform::WriteOutputFile(path, bytes);
  // Comes before the result check, so the warning appears even when the write then fails.
  if (write.cleared_read_only) report.Warning("'%s': removed read-only flag\n", path.c_str());
  if (write.result == platform::AtomicWriteResult::kDone) return true;
  // Noted here also for a caller that words the failure itself.
  report.NoteFailure();
  if (!print_failure) return false;
  switch (write.result) {
    // Success has already returned above, so this case just keeps the switch complete.
    case platform::AtomicWriteResult::kDone:
      return true;
    case platform::AtomicWriteResult::kCannotCreate:
      report.Fail(Failure::kCannotCreateOutput, path);
      return false;
    case platform::AtomicWriteResult::kCannotWrite:
      report.Fail(Failure::kCannotWriteOutput, path);
      return false;
    case platform::AtomicWriteResult::kCannotRename:
      report.Fail(Failure::kCannotReplaceOutput, path);
      return false;
  }
  return false;
}

}  // namespace gfxpak
