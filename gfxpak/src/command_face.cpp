/*
 * Passes the first operand as the base directory and the remaining ones as face numbers to
 * ImportFaces, refusing fewer than two operands.
 */
#include "commands.h"
#include "gfxpak/face_import.h"

namespace gfxpak::commands {

Handled Faces(Invocation& invocation, Reporter& report) {
  const std::vector<std::string>& operands = invocation.operands;
  if (operands.size() < 2) return Handled::kNotEnough;
  ImportFaces(operands[0], std::vector<std::string>(operands.begin() + 1, operands.end()), invocation.settings,
              report);
  return Handled::kDone;
}

}  // namespace gfxpak::commands
