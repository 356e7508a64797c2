#include "gfxpak/pack_update.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "formats/big/big_writer.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_leftovers.h"
#include "gfxpak/pack_lock.h"
#include "gfxpak/packers.h"
#include "gfxpak/streams.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/file.h"

namespace gfxpak {

namespace {

constexpr std::size_t kMaxEntryName = 100;  // an entry name this long or longer is refused
constexpr std::size_t kFstRecord = 68;
constexpr std::size_t kFstName = 64;

uint64_t RoundUp4(uint64_t value) { return (value + 3) & ~uint64_t{3}; }

std::span<const uint8_t> DataOf(const PackTableEntry& entry, std::span<const uint8_t> original) {
  if (entry.offset < 0) return entry.data;
  // The table came from these bytes and was checked against them when read.
  if (static_cast<uint64_t>(entry.offset) > original.size() ||
      static_cast<uint64_t>(entry.length) > original.size() - static_cast<uint64_t>(entry.offset))
    Fatal("read error while reading from packfile\n");
  return original.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.length));
}

std::vector<const PackTableEntry*> Kept(const std::vector<PackTableEntry>& table) {
  std::vector<const PackTableEntry*> kept;
  for (const PackTableEntry& e : table)
    if (!e.deleted) kept.push_back(&e);
  return kept;
}

uint64_t LengthOf(const PackTableEntry& e) { return e.offset < 0 ? e.data.size() : static_cast<uint64_t>(e.length); }

// A BIG pack is the shared word-aligned archive with every entry's exact length.
std::vector<uint8_t> BuildBig(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                              Reporter& report) {
  report.Progress("creating header\n");
  std::vector<formats::big::WordPiece> pieces;
  pieces.reserve(kept.size());
  for (const PackTableEntry* e : kept) pieces.push_back({e->name, DataOf(*e, original), /*exact_length=*/true});
  const int64_t total = formats::big::WordAlignedLength(pieces);
  if (total > int64_t{UINT32_MAX})
    Fatal("'%s' pack of %llu bytes in %llu entries is more than its kind can hold", "BIG",
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(kept.size()));
  report.Progress("writing data\n");
  return formats::big::BuildWordAlignedArchive(pieces);
}

// A C0FB pack has a BIG pack's shape with narrower fields: a table of records
// each ending in its name, padded to 4, then the data, each entry padded to 4.
std::vector<uint8_t> BuildC0fb(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                               Reporter& report) {
  report.Progress("creating header\n");
  uint64_t table_length = 6;
  for (const PackTableEntry* e : kept) table_length += 6 + e->name.size() + 1;
  table_length = RoundUp4(table_length);
  uint64_t total = table_length;
  for (const PackTableEntry* e : kept) total += RoundUp4(LengthOf(*e));
  if (total > 0xFFFFFF || table_length - 4 > 0xFFFF || kept.size() > 0xFFFF)
    Fatal("'%s' pack of %llu bytes in %llu entries is more than its kind can hold", "C0FB",
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(kept.size()));

  // Laid out at known places in a buffer of the final size: the fields are
  // stored where they go, the names and data copied in.
  std::vector<uint8_t> pack(static_cast<std::size_t>(total), 0);
  pack[0] = 0xC0;
  pack[1] = 0xFB;
  platform::StoreBE16(&pack[2], static_cast<uint16_t>(table_length - 4));
  platform::StoreBE16(&pack[4], static_cast<uint16_t>(kept.size()));
  std::size_t at = 6;
  uint64_t offset = table_length;
  for (const PackTableEntry* e : kept) {
    platform::StoreBE24(&pack[at], static_cast<uint32_t>(offset));
    platform::StoreBE24(&pack[at + 3], static_cast<uint32_t>(LengthOf(*e)));
    at += 6;
    std::memcpy(&pack[at], e->name.data(), e->name.size());
    at += e->name.size() + 1;
    offset += RoundUp4(LengthOf(*e));
  }
  report.Progress("writing data\n");
  offset = table_length;
  for (const PackTableEntry* e : kept) {
    const std::span<const uint8_t> data = DataOf(*e, original);
    if (!data.empty()) std::memcpy(&pack[static_cast<std::size_t>(offset)], data.data(), data.size());
    offset += RoundUp4(data.size());
  }
  return pack;
}

std::vector<uint8_t> BuildFst(const std::vector<const PackTableEntry*>& kept, std::span<const uint8_t> original,
                              Reporter& report) {
  // Readers know an FST pack by a header of at least three records; one of
  // fewer entries would be written, then never recognised again.
  if (kept.size() < 2) Fatal("an FST pack needs at least two entries to be read again");
  report.Progress("creating header\n");
  const uint64_t records = kept.size() + 1;
  const uint64_t header = 4 + kFstRecord * records;
  uint64_t total = header;
  for (const PackTableEntry* e : kept) total += LengthOf(*e);
  if (total > UINT32_MAX) Fatal("'FST' pack of %llu bytes is more than its kind can hold",
                                static_cast<unsigned long long>(total));
  for (const PackTableEntry* e : kept) {
    if (e->name.size() >= kFstName) Fatal("filename '%s' is too long\n", e->name.c_str());
  }
  std::vector<uint8_t> pack(static_cast<std::size_t>(total), 0);
  platform::StoreLE32(&pack[0], static_cast<uint32_t>(records));
  std::size_t at = 4;
  uint64_t offset = header;
  for (const PackTableEntry* e : kept) {
    platform::StoreLE32(&pack[at], static_cast<uint32_t>(offset));
    std::memcpy(&pack[at + 4], e->name.data(), e->name.size());
    at += kFstRecord;
    offset += LengthOf(*e);
  }
  platform::StoreLE32(&pack[at], static_cast<uint32_t>(offset));
  report.Progress("writing data");
  offset = header;
  for (const PackTableEntry* e : kept) {
    const std::span<const uint8_t> data = DataOf(*e, original);
    if (!data.empty()) std::memcpy(&pack[static_cast<std::size_t>(offset)], data.data(), data.size());
    offset += data.size();
    report.Progress(".");
  }
  report.Progress("\n");
  return pack;
}

struct LoadedPack {
  std::vector<uint8_t> bytes;  // unpacked
  bool packed = false;
  PackKind kind = PackKind::kNone;
  std::vector<PackTableEntry> table;
};

// Reads a pack's table from its bytes (unpacking them first when they are
// packed); `label` names it in messages. False (after its message) when the
// table cannot be read.
bool LoadPackBytes(std::vector<uint8_t> raw, const std::string& label, LoadedPack& loaded, Reporter& report) {
  loaded.packed = IsRecognisedStream(raw);
  loaded.bytes = loaded.packed ? unpackstream(raw, label) : std::move(raw);
  if (loaded.bytes.size() >= 4 && std::memcmp(loaded.bytes.data(), "SHPI", 4) == 0)
    Fatal("'%s' is SHPI file, use -r/-rp to replace images", label.c_str());
  loaded.kind = RecognisePack(loaded.bytes, loaded.bytes.size(), label);
  if (loaded.kind != PackKind::kBig && loaded.kind != PackKind::kC0fb && loaded.kind != PackKind::kFst)
    Fatal("'%s' is not supported packfile", label.c_str());
  const std::optional<std::vector<PackEntry>> entries = ScanPack(loaded.bytes, label, label);
  if (!entries) {
    report.Fail(Failure::kCannotScanPack, label);
    return false;
  }
  for (const PackEntry& e : *entries) loaded.table.push_back({e.name, e.offset, e.size, {}, false});
  return true;
}

bool LoadPack(const std::string& pack, LoadedPack& loaded, Reporter& report) {
  std::vector<uint8_t> raw;
  if (!platform::ReadWholeFile(pack, raw)) Fatal("couldn't open '%s' for reading", pack.c_str());
  return LoadPackBytes(std::move(raw), pack, loaded, report);
}

// Creates the temporary file under the pack's temporary name, or, when that
// name is taken by a file of the user's, under the first free name after it.
std::string CreateTemporary(const std::string& pack, platform::File& file) {
  const std::string base = PackTemporaryName(pack);
  std::string name = base;
  for (int n = 1;; ++n) {
    bool taken = false;
    if (file.CreateNew(name, &taken)) return name;
    if (!taken || n > 999) Fatal("couldn't open '%s' for writing", name.c_str());
    name = base + std::to_string(n);
  }
}

// The new pack is written beside the old one and renamed over it: until that
// rename the old pack is untouched, and a failure removes the new file. `lock`
// is the pack's, held since before the pack was read. A pack reached through a
// symbolic link is replaced where the link leads, and the link stays.
void ReplacePack(const std::string& given, PackLock& lock, std::vector<uint8_t> bytes, bool packed,
                 bool real_packing, Reporter& report) {
  if (packed) bytes = packstream(bytes, real_packing, report);
  const std::string pack = platform::LinkTarget(given);
  // Before taking a name: one a killed run left is free again for this run.
  if (lock.IsHeld()) RemoveLeftoverTemporaries(pack, report);
  platform::File file;
  const std::string temporary = CreateTemporary(pack, file);
  const bool written = file.Write(bytes);
  if (!file.Close() || !written) {
    platform::RemoveFile(temporary);
    Fatal("write error while writing to packfile (disk full?)\n");
  }
  lock.KeepAcross(temporary);
  if (!platform::RenameFile(temporary, pack)) {
    platform::RemoveFile(temporary);
    Fatal("couldn't rename '%s' -> '%s'", temporary.c_str(), pack.c_str());
  }
}

std::string BareName(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void CheckPackOpens(const std::string& pack) {
  platform::File file;
  if (!platform::IsRegularFile(pack) || !file.Open(pack, "rb")) Fatal("couldn't open packfile '%s'\n", pack.c_str());
}

// The entries of a pack being updated, by name with letter case folded: files
// are put in by name, and a run of many files must not search the table for each.
class EntryIndex {
 public:
  explicit EntryIndex(const LoadedPack& loaded) {
    for (std::size_t i = 0; i < loaded.table.size(); ++i) {
      if (!loaded.table[i].deleted) by_name_.emplace(platform::ToLowerAscii(loaded.table[i].name), i);
    }
  }

  // The entry of that name (letter case aside) takes the data, or a new one is added.
  void Put(LoadedPack& loaded, const std::string& name, std::vector<uint8_t> data, int& replaced, int& added,
           Reporter& report) {
    const auto [found, is_new] = by_name_.emplace(platform::ToLowerAscii(name), loaded.table.size());
    if (!is_new) {
      PackTableEntry& entry = loaded.table[found->second];
      entry.offset = -1;
      entry.length = static_cast<int64_t>(data.size());
      entry.data = std::move(data);
      report.Progress("replaced '%s'\n", name.c_str());
      ++replaced;
    } else {
      loaded.table.push_back({name, -1, static_cast<int64_t>(data.size()), std::move(data), false});
      report.Progress("added '%s'\n", name.c_str());
      ++added;
    }
  }

 private:
  std::unordered_map<std::string, std::size_t> by_name_;  // the first entry of each name, as a search finds it
};

void FinishUpdate(const std::string& pack, PackLock& lock, const LoadedPack& loaded, std::size_t before, int replaced,
                  int added, bool real_packing, Reporter& report) {
  report.Progress("total %d, replaced %d, added %d\n", static_cast<int>(before), replaced, added);
  ReplacePack(pack, lock, BuildPack(loaded.kind, loaded.table, loaded.bytes, report), loaded.packed, real_packing, report);
  report.Result("packfile '%s' updated successfully\n", pack.c_str());
}

}  // namespace

std::vector<uint8_t> BuildPack(PackKind kind, const std::vector<PackTableEntry>& table,
                               std::span<const uint8_t> original, Reporter& report) {
  const std::vector<const PackTableEntry*> kept = Kept(table);
  if (kind == PackKind::kFst) return BuildFst(kept, original, report);
  if (kind == PackKind::kBig) return BuildBig(kept, original, report);
  return BuildC0fb(kept, original, report);
}

std::string PackTemporaryName(const std::string& pack) {
  if (pack.size() > 4 && pack[pack.size() - 4] == '.') return pack.substr(0, pack.size() - 4) + ".tmp";
  return pack + ".tmp";
}

void UpdatePack(const std::string& pack, const std::vector<std::string>& files, bool pack_each, bool real_packing,
                Reporter& report) {
  CheckPackOpens(pack);
  PackLock lock(pack);
  report.Progress("updating packfile '%s'\n", pack.c_str());
  for (const std::string& file : files) {
    if (!platform::IsRegularFile(file)) Fatal("couldn't open '%s' for reading\n", file.c_str());
    if (BareName(file).size() >= kMaxEntryName) Fatal("filename '%s' is too long\n", file.c_str());
  }
  LoadedPack loaded;
  if (!LoadPack(pack, loaded, report)) return;
  const std::size_t before = loaded.table.size();
  int replaced = 0;
  int added = 0;
  EntryIndex index(loaded);
  for (const std::string& file : files) {
    std::vector<uint8_t> data;
    if (!platform::ReadWholeFile(file, data)) Fatal("read error ('%s')\n", file.c_str());
    if (pack_each && !IsRecognisedStream(data)) data = packstream(data, real_packing, report);
    index.Put(loaded, BareName(file), std::move(data), replaced, added, report);
  }
  FinishUpdate(pack, lock, loaded, before, replaced, added, real_packing, report);
}

void UpdatePackWith(const std::string& pack, const std::vector<std::string>& inner,
                    const std::vector<PackFileData>& files, bool real_packing, Reporter& report) {
  CheckPackOpens(pack);
  PackLock lock(pack);
  std::string label = pack;
  for (const std::string& name : inner) label += "\\" + name;
  report.Progress("updating packfile '%s'\n", label.c_str());
  for (const PackFileData& file : files) {
    if (file.name.size() >= kMaxEntryName) Fatal("filename '%s' is too long\n", file.name.c_str());
  }
  // The pack file, then each pack inside the one before it, down to the one
  // the files go into.
  std::vector<LoadedPack> levels(1);
  if (!LoadPack(pack, levels[0], report)) return;
  std::vector<std::size_t> held_at;  // each inner pack's entry in the level above
  std::string above = pack;
  for (const std::string& name : inner) {
    LoadedPack& outer = levels.back();
    const auto found = std::find_if(outer.table.begin(), outer.table.end(), [&](const PackTableEntry& e) {
      return !e.deleted && platform::EqualsIgnoreCaseAscii(e.name, name);
    });
    if (found == outer.table.end()) Fatal("couldn't find '%s' inside '%s'\n", name.c_str(), above.c_str());
    held_at.push_back(static_cast<std::size_t>(found - outer.table.begin()));
    const std::span<const uint8_t> stored = DataOf(*found, outer.bytes);
    above += "\\" + name;
    LoadedPack next;
    if (!LoadPackBytes(std::vector<uint8_t>(stored.begin(), stored.end()), above, next, report)) return;
    levels.push_back(std::move(next));
  }

  LoadedPack& innermost = levels.back();
  const std::size_t before = innermost.table.size();
  int replaced = 0;
  int added = 0;
  EntryIndex index(innermost);
  for (const PackFileData& file : files) index.Put(innermost, file.name, file.data, replaced, added, report);
  report.Progress("total %d, replaced %d, added %d\n", static_cast<int>(before), replaced, added);
  // Each rebuilt inner pack, packed again when it was, becomes its entry's new
  // data in the level above; only the pack file itself is written.
  for (std::size_t level = levels.size() - 1; level > 0; --level) {
    std::vector<uint8_t> rebuilt = BuildPack(levels[level].kind, levels[level].table, levels[level].bytes, report);
    if (levels[level].packed) rebuilt = packstream(rebuilt, real_packing, report);
    PackTableEntry& entry = levels[level - 1].table[held_at[level - 1]];
    entry.offset = -1;
    entry.length = static_cast<int64_t>(rebuilt.size());
    entry.data = std::move(rebuilt);
  }
  ReplacePack(pack, lock, BuildPack(levels[0].kind, levels[0].table, levels[0].bytes, report), levels[0].packed,
              real_packing, report);
  report.Result("packfile '%s' updated successfully\n", label.c_str());
}

void DeleteFromPack(const std::string& pack, const std::vector<std::string>& names, bool real_packing,
                    Reporter& report) {
  CheckPackOpens(pack);
  PackLock lock(pack);
  report.Progress("deletes files from packfile '%s'\n", pack.c_str());
  LoadedPack loaded;
  if (!LoadPack(pack, loaded, report)) return;
  int deleted = 0;
  for (const std::string& name : names) {
    const auto found = std::find_if(loaded.table.begin(), loaded.table.end(), [&](const PackTableEntry& e) {
      return !e.deleted && platform::EqualsIgnoreCaseAscii(e.name, name);
    });
    if (found == loaded.table.end()) Fatal("can't find '%s'", name.c_str());
    found->deleted = true;
    ++deleted;
  }
  report.Progress("total %d, deleted %d\n", static_cast<int>(loaded.table.size()), deleted);
  ReplacePack(pack, lock, BuildPack(loaded.kind, loaded.table, loaded.bytes, report), loaded.packed, real_packing, report);
  report.Result("packfile '%s' updated successfully\n", pack.c_str());
}

}  // namespace gfxpak
