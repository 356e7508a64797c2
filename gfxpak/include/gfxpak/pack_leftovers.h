#pragma once
// The temporary files of pack rewrites that runs killed part way left beside a
// pack, and which of them can go.

#include <cstdint>
#include <span>
#include <string>

#include "gfxpak/reporter.h"

namespace gfxpak {

// The temporary name a rewrite of `pack` is written under first: its last four
// characters replaced by ".tmp" when they are a dot and three more, else ".tmp"
// appended.
std::string PackTemporaryName(const std::string& pack);

// True when `bytes` are a pack of a kind a rewrite writes (BIG, C0FB, FST, or
// a packed stream of one) cut short: empty, its own header or table says it is
// longer than the bytes, or a packed stream does not unpack to its declared
// length. A complete file, or one of no kind of ours, gives false.
bool IsCutShortPack(std::span<const uint8_t> bytes);

// For a rewrite of the pack file `pack` (the file itself, links followed) that
// holds its lock: removes the files under its temporary names (PackTemporaryName
// and that name with 1 to 999 appended) that are plain, writable, held by no
// one and IsCutShortPack, printing a line for each.
void RemoveLeftoverTemporaries(const std::string& pack, Reporter& report);

}  // namespace gfxpak
