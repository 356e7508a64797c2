#pragma once
// "-r" and "-rp": an SHPI file rebuilt with new pictures and data files and put
// back where it came from, a stand-alone file or an entry of a pack file.

#include <cstdint>
#include <string>
#include <vector>

#include "gfxpak/reporter.h"

namespace gfxpak {

// `args` is "<path> <img1> <SHPI1> ..." as createshpi takes it for "-r"; `flags`
// the createshpi flags (kCreateNewPalette for "-rp", kCreateTransparency). The
// new file replaces a stand-alone SHPI file in place; an SHPI file inside a pack
// goes back into the pack that holds it (also one inside another, rebuilt into
// it in turn) under its own name, and nothing is left in
// the current folder (a file of the user's there keeps its name and bytes).
void ReplaceImages(const std::vector<std::string>& args, int flags, const std::vector<uint8_t>& external_palette,
                   bool real_packing, Reporter& report);

}  // namespace gfxpak
