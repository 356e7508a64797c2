#include <utility>

#include "commands.h"
#include "gfxpak/shpi_create.h"
#include "gfxpak/shpi_replace.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace gfxpak::commands {

namespace {

constexpr std::size_t kMaxPalette = 2000;

// "-pal <file>" as the first operands: reads up to 2,000 bytes of palette record
// and takes the two words out. False when the file cannot be opened, which ends
// the command.
bool TakePalette(Invocation& invocation, Reporter& report) {
  std::vector<std::string>& operands = invocation.operands;
  if (operands.size() < 2 || !platform::EqualsIgnoreCaseAscii(operands[0], "-pal")) return true;
  const std::string file = operands[1];
  operands.erase(operands.begin(), operands.begin() + 2);
  platform::File in;
  if (!in.Open(file, "rb")) {
    report.Fail(Failure::kCannotOpenPalette, file);
    return false;
  }
  std::vector<uint8_t>& palette = invocation.settings.palette;
  palette.assign(kMaxPalette, 0);
  palette.resize(in.Read(palette.data(), kMaxPalette));
  return true;
}

int TransparencyFlag(const RunSettings& settings) { return settings.transparency ? kCreateTransparency : 0; }

}  // namespace

Handled Replace(Invocation& invocation, Reporter& report) {
  if (!TakePalette(invocation, report)) return Handled::kDone;
  if (invocation.operands.size() < 3) return Handled::kNotEnough;
  const int palette_flag = platform::EqualsIgnoreCaseAscii(invocation.word, "-rp") ? kCreateNewPalette : 0;
  ReplaceImages(invocation.operands, palette_flag | TransparencyFlag(invocation.settings), invocation.settings.palette,
                invocation.settings.real_packing, report);
  return Handled::kDone;
}

Handled Create(Invocation& invocation, Reporter& report) {
  if (!TakePalette(invocation, report)) return Handled::kDone;
  if (invocation.operands.size() < 4) return Handled::kNotEnough;
  CreateRequest request;
  request.args = std::move(invocation.operands);
  request.flags = TransparencyFlag(invocation.settings);
  // After "-c": "1" packs the file whole, "p" makes a new palette, in any number
  // and order; other characters are ignored.
  for (char c : invocation.word.substr(2)) {
    if (c == '1') request.flags |= kCreatePackWhole;
    if (c == 'p' || c == 'P') request.flags |= kCreateNewPalette;
  }
  request.external_palette = invocation.settings.palette;
  request.real_packing = invocation.settings.real_packing;
  createshpi(request, report);
  return Handled::kDone;
}

}  // namespace gfxpak::commands
