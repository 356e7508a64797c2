/*
 * Hands the first three operands to MakePatch in the order typed and ignores further ones; with
 * fewer than three it returns kNotEnough before MakePatch is called.
 */
#include "commands.h"
#include "gfxpak/patch_file.h"

namespace gfxpak::commands {

Handled MakePatchFile(Invocation& invocation, Reporter& report) {
  const std::vector<std::string>& operands = invocation.operands;
  if (operands.size() < 3) return Handled::kNotEnough;
  MakePatch(operands[0], operands[1], operands[2], report);
  return Handled::kDone;
}

Handled ApplyPatchFile(Invocation& invocation, Reporter& report) {
  if (invocation.operands.empty()) return Handled::kNotEnough;
  // Nothing of what was asked is done.
  report.Fail(Failure::kNotImplemented);
  return Handled::kDone;
}

}  // namespace gfxpak::commands
