/*
 * Turns an invocation into calls on the pack functions, with the first operand as the pack and the
 * rest as a list of names. A handler that made its call returns kDone whatever came of it, because
 * failures are left on the reporter.
 */
#include "commands.h"
#include "gfxpak/pack_contents.h"
#include "gfxpak/pack_update.h"

namespace gfxpak::commands {

namespace {

// Needs at least one operand, since stepping past the beginning of an empty vector is undefined;
// with exactly one, the list comes back empty.
std::vector<std::string> AfterFirst(const std::vector<std::string>& operands) {
  return std::vector<std::string>(operands.begin() + 1, operands.end());
}

}  // namespace

// Run hands these at least one operand: a command word alone shows the usage.
Handled List(Invocation& invocation, Reporter& report) {
  ListPack(invocation.operands[0], report);
  return Handled::kDone;
}

Handled Unpack(Invocation& invocation, Reporter& report) {
  UnpackEntries(invocation.operands[0], AfterFirst(invocation.operands), report);
  return Handled::kDone;
}

Handled Extract(Invocation& invocation, Reporter& report) {
  ExtractImages(invocation.operands[0], AfterFirst(invocation.operands), invocation.option, report);
  return Handled::kDone;
}

Handled Update(Invocation& invocation, Reporter& report) {
  if (invocation.operands.size() < 2) return Handled::kNotEnough;
  UpdatePack(invocation.operands[0], AfterFirst(invocation.operands), invocation.option != 0,
             invocation.settings.real_packing, report);
  return Handled::kDone;
}

Handled Delete(Invocation& invocation, Reporter& report) {
  // This check also guards AfterFirst; a pack given alone passes, with an empty list.
  if (invocation.operands.empty()) return Handled::kNotEnough;
  DeleteFromPack(invocation.operands[0], AfterFirst(invocation.operands), invocation.settings.real_packing, report);
  return Handled::kDone;
}

}  // namespace gfxpak::commands
