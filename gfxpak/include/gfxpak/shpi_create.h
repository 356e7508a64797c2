#pragma once
// Building a new SHPI file from an existing one: chosen entries replaced by
// pictures or data files, new entries added in the place of the entries they
// are modelled on, palettes remapped or brought along. "-c", "-r", "-rp" and the
// face import all come through here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfxpak/reporter.h"

namespace gfxpak {

// Operation flags.
inline constexpr int kCreatePackWhole = 1;    // pack the new file as a whole
inline constexpr int kCreateNewPalette = 2;   // "p": pictures bring their own palettes
inline constexpr int kCreateTransparency = 4;  // on unless "-notrans"

struct CreateRequest {
  // "<path> <img1> <SHPI1> ..." for "-r"; "<path> <SHPI-file> <img1> <SHPI1> ..."
  // for "-c" (no `output`: the second argument names the file to write). A group
  // whose name is not in the SHPI file has a third argument, the model entry.
  std::vector<std::string> args;
  std::string base;                   // put in front of the path with a "\" when not empty
  int flags = 0;
  std::optional<std::string> output;  // the file to write; none for "-c"
  std::vector<uint8_t> external_palette;  // a palette record from "-pal"; empty for none
  bool real_packing = false;          // the run's packer when the new file is packed
};

// Writes the new SHPI file and returns true; false when the SHPI path could not be
// opened (the pack-path messages say why). Everything else that goes wrong is a
// fatal error, raised before anything is written: among them a path that opens
// something other than an SHPI file, more than 255 groups, and more than 9,999
// entries for the new file.
bool createshpi(const CreateRequest& request, Reporter& report);

}  // namespace gfxpak
