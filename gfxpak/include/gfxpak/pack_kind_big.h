#pragma once
// BIG archives as a pack kind: recognised, read and written through formats/big,
// whose big_layout.h names where everything lies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_sink.h"
#include "gfxpak/pack_source.h"
#include "gfxpak/pack_table.h"
#include "gfxpak/reporter.h"

namespace gfxpak {

// Whether `bytes` begin with formats::big::kMagic.
bool LooksLikeBig(std::span<const uint8_t> bytes);

// The entry table of the BIG archive in `source`, of which only the table is
// read; nullopt when a record is damaged or the table is cut.
std::optional<std::vector<PackEntry>> ScanBig(const PackSource& source, const std::string& container);

// The shared word-aligned archive of the entries `kept`, in their order, each
// with its exact length; an entry's bytes are its new data or its part of
// `original`. Prints "creating header\n" and "writing data\n". An archive past
// 4 GB is a fatal error.
// Writes them to `out` as they are built, the unchanged ones copied from the
// pack file `original` a block at a time.
void WriteBig(const std::vector<const PackTableEntry*>& kept, const PackSource& original, PackSink& out,
              Reporter& report);
// The same, built in memory from the bytes `original`.
std::vector<uint8_t> BuildBig(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                              Reporter& report);

}  // namespace gfxpak
