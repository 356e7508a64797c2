#pragma once
// "-makepatch": what differs between the pack files in the current folder and
// their copies in a reference folder, collected into one patch file (a BIG
// archive of per-pack BIG archives and a message), SHPI files cut down to the
// images that changed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/reporter.h"

namespace gfxpak {

// A patch information file as read.
struct PatchInfo {
  std::string message;             // the lines between the two "!message" lines, joined without line breaks
  std::vector<std::string> packs;  // pack-file names after them, one a line
};

// Lines end at carriage returns and line feeds; empty lines and lines beginning
// with ";" or "#" are skipped everywhere. Lines before the first "!message" line
// are ignored. nullopt (the syntax error) when the bytes end before the second
// "!message" line.
std::optional<PatchInfo> ParsePatchInfo(std::span<const uint8_t> bytes);

// The partial SHPI file holding the images of `current` that `reference` lacks
// (by name, letter case aside) or holds with other bytes: `current`'s first 16
// bytes with the total length and count set, a directory, and the records one
// after another without padding, in `current`'s directory order. Empty when no
// image differs; nullopt when either directory cannot be read.
std::optional<std::vector<uint8_t>> PartialShpi(std::span<const uint8_t> current, std::span<const uint8_t> reference);

// "-makepatch <info file> <patch file> <reference folder>": compares each listed
// pack ".\name" with "<reference folder>name" (the folder is put in front as
// given) and writes the patch file beside and renamed, only when some pack
// differs. Temporary files go to the current folder under names no file has yet,
// and are removed after use, on a fatal error too.
void MakePatch(const std::string& info_file, const std::string& patch_file, const std::string& reference_folder,
               Reporter& report);

}  // namespace gfxpak
