#pragma once
// Rewriting a pack file (BIG, C0FB, FST) with entries replaced, added or
// deleted: "-p", "-p1" and "-d".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/pack_kinds.h"
#include "gfxpak/pack_leftovers.h"
#include "gfxpak/pack_sink.h"
#include "gfxpak/pack_source.h"
#include "gfxpak/pack_table.h"
#include "gfxpak/reporter.h"

namespace gfxpak {

// The pack's bytes in its own kind, entries in table order, deleted ones left
// out; `original` holds the old pack's (unpacked) bytes. Prints "creating
// header\n" and the data lines. A table the kind cannot hold (offsets or counts
// past its fields) is a fatal error.
std::vector<uint8_t> BuildPack(PackKind kind, const std::vector<PackTableEntry>& table,
                               std::span<const uint8_t> original, Reporter& report);

// BuildPack written to `out` as it is built, the unchanged entries copied from
// `original` (the old pack file, read as needed) a block at a time.
void WritePack(PackKind kind, const std::vector<PackTableEntry>& table, const PackSource& original, PackSink& out,
               Reporter& report);

// "-p" ("-p1": `pack_each`): replaces or adds `files` in the pack file `pack`.
// Like every rewrite here, it reads of the old pack only its table, copies the
// unchanged entries across as it writes the new one, and holds in memory only
// the new entries (and the whole pack when it is packed as a whole).
void UpdatePack(const std::string& pack, const std::vector<std::string>& files, bool pack_each, bool real_packing,
                Reporter& report);

// An entry's new bytes and the name it has in the pack.
struct PackFileData {
  std::string name;
  std::vector<uint8_t> data;
};

// UpdatePack for bytes held in memory, each under its own entry name: what
// replacing an SHPI file inside a pack puts back. `inner` names the packs
// inside `pack`, one inside the other, that the files go into ("b.viv" for
// "a.viv\b.viv\c.fsh"); each is rebuilt (and packed again when it was) into
// the one around it, and only `pack` is written, as a whole, beside and renamed.
void UpdatePackWith(const std::string& pack, const std::vector<std::string>& inner,
                    const std::vector<PackFileData>& files, bool real_packing, Reporter& report);

// "-d": deletes the entries `names` from the pack file `pack`.
void DeleteFromPack(const std::string& pack, const std::vector<std::string>& names, bool real_packing,
                    Reporter& report);

}  // namespace gfxpak
