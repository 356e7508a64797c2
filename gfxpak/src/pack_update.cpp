#include "gfxpak/pack_update.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gfxpak/fatal.h"
#include "gfxpak/pack_kind_big.h"
#include "gfxpak/pack_kind_c0fb.h"
#include "gfxpak/pack_kind_fst.h"
#include "gfxpak/pack_leftovers.h"
#include "gfxpak/pack_lock.h"
#include "gfxpak/packers.h"
#include "gfxpak/shpi_layout.h"
#include "gfxpak/streams.h"
#include "pack_kind_support.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace gfxpak {

namespace {

constexpr std::size_t kMaxEntryName = 100;  // an entry name this long or longer is refused
std::vector<const PackTableEntry*> Kept(const std::vector<PackTableEntry>& table) {
  std::vector<const PackTableEntry*> kept;
  for (const PackTableEntry& e : table)
    if (!e.deleted) kept.push_back(&e);
  return kept;
}

struct LoadedPack {
  PackSource source;  // the pack file, read as needed; held in memory when unpacked or inside another
  bool packed = false;
  PackKind kind = PackKind::kNone;
  std::vector<PackTableEntry> table;
};

// Reads a pack's table (unpacking the pack whole first when it is packed);
// `label` names it in messages. False (after its message) when the table
// cannot be read.
bool LoadPackSource(PackSource source, const std::string& label, LoadedPack& loaded, Reporter& report) {
  loaded.source = UnpackedPack(std::move(source), label, loaded.packed);
  const std::span<const uint8_t> head = loaded.source.Read(0, kShpiSignature.size());
  if (head.size() == kShpiSignature.size() && std::memcmp(head.data(), kShpiSignature.data(), head.size()) == 0)
    Fatal("'%s' is SHPI file, use -r/-rp to replace images", label.c_str());
  loaded.kind = RecognisePack(loaded.source, label);
  if (loaded.kind != PackKind::kBig && loaded.kind != PackKind::kC0fb && loaded.kind != PackKind::kFst)
    Fatal("'%s' is not supported packfile", label.c_str());
  const std::optional<std::vector<PackEntry>> entries = ScanPack(loaded.source, label, label);
  if (!entries) {
    report.Fail(Failure::kCannotScanPack, label);
    return false;
  }
  for (const PackEntry& e : *entries) loaded.table.push_back({e.name, e.offset, e.size, {}, false});
  return true;
}

bool LoadPack(const std::string& pack, LoadedPack& loaded, Reporter& report) {
  std::optional<PackSource> source = PackSource::OpenFile(pack);
  if (!source) Fatal("couldn't open '%s' for reading", pack.c_str());
  return LoadPackSource(std::move(*source), pack, loaded, report);
}

// Creates the temporary file under the pack's temporary name, or, when that
// name is taken by a file of the user's, under the first free name after it.
// Empty, with the name that failed in `failed`, when no name can be created.
std::string CreateTemporary(const std::string& pack, platform::File& file, std::string& failed) {
  const std::string base = PackTemporaryName(pack);
  std::string name = base;
  for (int n = 1;; ++n) {
    bool taken = false;
    if (file.CreateNew(name, &taken)) return name;
    if (!taken || n > 999) {
      failed = name;
      return "";
    }
    name = base + std::to_string(n);
  }
}

// Warnings kept back to be passed on later, in the order the user has always
// seen them.
class HeldWarnings final : public Reporter {
 public:
  void PassOn(Reporter& report) const {
    for (const std::string& text : texts_) report.Warning("%s", text.c_str());
  }

 protected:
  void Deliver(ReportKind, std::string_view text) override { texts_.emplace_back(text); }
  void DeliverFailure(const FailureReport&) override {}

 private:
  std::vector<std::string> texts_;
};

// Takes what a rebuild writes when there is nowhere to write it: the rebuild
// still says what it says, and fails where it fails, before the reason there
// is nowhere is told.
class NoSink final : public PackSink {
 public:
  void Write(std::span<const uint8_t>) override {}
  void Copy(const PackSource&, uint64_t, uint64_t) override {}
};

void WriteLoadedPack(const LoadedPack& loaded, PackSink& out, Reporter& report) {
  WritePack(loaded.kind, loaded.table, loaded.source, out, report);
}

// The new pack is written beside the old one and renamed over it: until that
// rename the old pack is untouched, and a failure removes the new file. `lock`
// is the pack's, held since before the pack was read. A pack reached through a
// symbolic link is replaced where the link leads, and the link stays.
//
// A pack packed as a whole is rebuilt and packed in memory, then written. Any
// other is written as it is rebuilt, its unchanged entries copied from the old
// file a block at a time, so that a pack of any size costs little memory. Its
// lines come in the order they always did: the rebuild's, then those of the
// leftovers removed before the new file took its name, then a failure to
// create or write that file.
void ReplacePack(const std::string& given, PackLock& lock, LoadedPack& loaded, bool real_packing, Reporter& report) {
  std::vector<uint8_t> bytes;
  if (loaded.packed) {
    MemorySink built;
    WriteLoadedPack(loaded, built, report);
    bytes = packstream(built.Take(), real_packing, report);
  }
  const std::string pack = platform::LinkTarget(given);
  // Before taking a name: one a killed run left is free again for this run.
  HeldWarnings leftovers;
  if (lock.IsHeld()) RemoveLeftoverTemporaries(pack, leftovers);
  platform::File file;
  std::string failed;
  const std::string temporary = CreateTemporary(pack, file, failed);
  bool written = false;
  if (loaded.packed) {
    leftovers.PassOn(report);
    if (temporary.empty()) Fatal("couldn't open '%s' for writing", failed.c_str());
    written = file.Write(bytes);
  } else {
    FileSink to_file(file);
    NoSink nowhere;
    try {
      WriteLoadedPack(loaded, temporary.empty() ? static_cast<PackSink&>(nowhere) : to_file, report);
      written = to_file.Finish();
    } catch (...) {
      if (!temporary.empty()) {
        file.Close();
        platform::RemoveFile(temporary);
      }
      throw;
    }
    leftovers.PassOn(report);
    if (temporary.empty()) Fatal("couldn't open '%s' for writing", failed.c_str());
  }
  if (!file.Close() || !written) {
    platform::RemoveFile(temporary);
    Fatal("write error while writing to packfile (disk full?)\n");
  }
  // Windows renames nothing over a file that is open.
  loaded.source.Close();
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

void FinishUpdate(const std::string& pack, PackLock& lock, LoadedPack& loaded, std::size_t before, int replaced,
                  int added, bool real_packing, Reporter& report) {
  report.Progress("total %d, replaced %d, added %d\n", static_cast<int>(before), replaced, added);
  ReplacePack(pack, lock, loaded, real_packing, report);
  report.Result("packfile '%s' updated successfully\n", pack.c_str());
}

}  // namespace

void WritePack(PackKind kind, const std::vector<PackTableEntry>& table, const PackSource& original, PackSink& out,
               Reporter& report) {
  const std::vector<const PackTableEntry*> kept = Kept(table);
  if (kind == PackKind::kFst) return WriteFst(kept, original, out, report);
  if (kind == PackKind::kBig) return WriteBig(kept, original, out, report);
  return WriteC0fb(kept, original, out, report);
}

std::vector<uint8_t> BuildPack(PackKind kind, const std::vector<PackTableEntry>& table,
                               std::span<const uint8_t> original, Reporter& report) {
  MemorySink out;
  WritePack(kind, table, original, out, report);
  return out.Take();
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
    // Only the packs on the way are read into memory, each from the one around it.
    MemorySink stored;
    pack_kind_support::PutData(*found, outer.source, stored);
    above += "\\" + name;
    LoadedPack next;
    if (!LoadPackSource(PackSource::Holding(stored.Take()), above, next, report)) return;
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
    MemorySink built;
    WriteLoadedPack(levels[level], built, report);
    std::vector<uint8_t> rebuilt = built.Take();
    if (levels[level].packed) rebuilt = packstream(rebuilt, real_packing, report);
    PackTableEntry& entry = levels[level - 1].table[held_at[level - 1]];
    entry.offset = -1;
    entry.length = static_cast<int64_t>(rebuilt.size());
    entry.data = std::move(rebuilt);
  }
  ReplacePack(pack, lock, levels[0], real_packing, report);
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
  ReplacePack(pack, lock, loaded, real_packing, report);
  report.Result("packfile '%s' updated successfully\n", pack.c_str());
}

}  // namespace gfxpak
