// Arbitrary bytes as a container of any kind gfxpak opens: scanned from memory
// under names that do and do not make a QPP file, then written to a file of this
// process's own and opened as a pack path, by itself and through its first
// entry, with every entry loaded.
//
// A damaged packed stream is gfxpak's fatal error; anything else thrown, an
// entry outside its container, or a path that opens other than its scan says,
// is a fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "fuzz_check.h"
#include "null_sink.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_kinds.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/streams.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "process_folder.h"

namespace {

namespace fs = std::filesystem;
using gfxpak::PackEntry;
using gfxpak::PackKind;
using Table = std::optional<std::vector<PackEntry>>;

// The scratch folder, made once and removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder() : path_(ProcessFolder("pack-scan-fuzz")) {
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool SameEntries(const std::vector<PackEntry>& a, const std::vector<PackEntry>& b) {
  auto key = [](const PackEntry& e) {
    return std::tie(e.name, e.offset, e.size, e.label, e.classes, e.width, e.height);
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const PackEntry& x, const PackEntry& y) { return key(x) == key(y); });
}

// Every entry lies inside the bytes; only an SHPI directory keeps an offset past
// the end as stored, with nothing in it.
void CheckTable(std::span<const uint8_t> bytes, const Table& table, PackKind kind, const std::string& container) {
  if (!table) return;
  FUZZ_CHECK(kind != PackKind::kNone && kind != PackKind::kAudio);
  for (const PackEntry& entry : *table) {
    FUZZ_CHECK(entry.container == container);
    FUZZ_CHECK(entry.offset >= 0 && entry.size >= 0);
    if (kind == PackKind::kShpi && static_cast<uint64_t>(entry.offset) >= bytes.size()) {
      FUZZ_CHECK(entry.size == 0);
    } else {
      FUZZ_CHECK(static_cast<uint64_t>(entry.offset) <= bytes.size());
      FUZZ_CHECK(static_cast<uint64_t>(entry.size) <= bytes.size() - static_cast<uint64_t>(entry.offset));
    }
  }
}

// A name that is one path component on every system, so that the nested path
// names exactly the entry.
bool PlainName(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
           std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
  });
}

// LoadEntry gives the entry's bytes, or their unpacking for a packed stream.
// Entries that share their bytes are checked once: a table of many rows over
// one stream of 16 MB would otherwise spend the run copying it.
void CheckLoads(const gfxpak::OpenedPack& pack) {
  std::set<std::pair<int64_t, int64_t>> checked;
  for (const PackEntry& entry : pack.entries) {
    if (!checked.insert({entry.offset, entry.size}).second) continue;
    bool packed = false;
    std::vector<uint8_t> loaded;
    // CheckTable has seen that only an empty entry starts past the end.
    const std::vector<uint8_t> copy =
        pack.source.Copy(static_cast<uint64_t>(entry.offset), static_cast<uint64_t>(entry.size));
    FUZZ_CHECK(copy.size() == static_cast<std::size_t>(entry.size));
    const std::span<const uint8_t> stored = copy;
    try {
      loaded = gfxpak::LoadEntry(pack, entry, &packed);
    } catch (const gfxpak::FatalError&) {
      FUZZ_CHECK(gfxpak::IsRecognisedStream(stored));
      continue;
    }
    FUZZ_CHECK(packed == gfxpak::IsRecognisedStream(stored));
    if (packed) {
      FUZZ_CHECK(loaded.size() == gfxpak::StreamUnpackedSize(stored));
    } else {
      FUZZ_CHECK(std::equal(loaded.begin(), loaded.end(), stored.begin(), stored.end()));
    }
  }
}

// Sorted by name, letter case aside; an SHPI file's gap area stays in front.
void CheckSortedByName(const std::vector<PackEntry>& entries) {
  const std::size_t first = !entries.empty() && entries[0].name == "----" ? 1 : 0;
  for (std::size_t i = first + 1; i < entries.size(); ++i) {
    FUZZ_CHECK(platform::ToLowerAscii(entries[i - 1].name) <= platform::ToLowerAscii(entries[i].name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const ScratchFolder scratch;
  const std::span<const uint8_t> bytes(data, size);

  // Only QPP is known by its name: the other kinds scan alike under any name.
  const PackKind plain_kind = gfxpak::RecognisePack(bytes, size, "in.big");
  const Table plain = gfxpak::ScanPack(bytes, "in.big", "c");
  CheckTable(bytes, plain, plain_kind, "c");
  for (const char* name : {"in.qpp", "IN.PPV", "in.Qpp", ""}) {
    const PackKind kind = gfxpak::RecognisePack(bytes, size, name);
    const Table table = gfxpak::ScanPack(bytes, name, "c");
    CheckTable(bytes, table, kind, "c");
    if (plain_kind != PackKind::kNone) {
      FUZZ_CHECK(kind == plain_kind);
      FUZZ_CHECK(table.has_value() == plain.has_value());
      if (table) FUZZ_CHECK(SameEntries(*table, *plain));
    } else {
      FUZZ_CHECK(kind == (name[0] != '\0' ? PackKind::kQpp : PackKind::kNone));
    }
  }

  // The file's name picks whether a file of no other kind is read as QPP.
  const std::string file = (scratch.path() / (size % 2 ? "in.qpp" : "in.dat")).string();
  FUZZ_CHECK(platform::WriteWholeFile(file, bytes));
  const bool packed = gfxpak::IsRecognisedStream(bytes);

  std::optional<gfxpak::OpenedPack> top;
  try {
    top = gfxpak::OpenPackPath(file, /*sorted=*/true, NullSink());
  } catch (const gfxpak::FatalError&) {
    FUZZ_CHECK(packed);
    return 0;
  }
  if (!packed) {
    Table scanned = gfxpak::ScanPack(bytes, file, file);
    FUZZ_CHECK(top.has_value() == scanned.has_value());
    if (top) {
      FUZZ_CHECK(!top->packed);
      // Read from the file as needed: the same bytes.
      FUZZ_CHECK(top->source.on_disk());
      const std::vector<uint8_t> read = top->source.Copy(0, top->source.size());
      FUZZ_CHECK(std::equal(read.begin(), read.end(), bytes.begin(), bytes.end()));
      // Sorting by name reorders the scan's entries and nothing else.
      auto order = [](const PackEntry& a, const PackEntry& b) {
        return std::tie(a.name, a.offset, a.size) < std::tie(b.name, b.offset, b.size);
      };
      std::vector<PackEntry> sorted = top->entries;
      std::sort(sorted.begin(), sorted.end(), order);
      std::sort(scanned->begin(), scanned->end(), order);
      FUZZ_CHECK(SameEntries(sorted, *scanned));
    }
  }
  if (!top) return 0;
  FUZZ_CHECK(top->packed == packed);
  FUZZ_CHECK(top->path == file);
  CheckSortedByName(top->entries);
  const std::vector<uint8_t> top_bytes = top->source.Copy(0, top->source.size());
  CheckTable(top_bytes, top->entries, gfxpak::RecognisePack(top_bytes, top_bytes.size(), file), file);
  CheckLoads(*top);

  // One level down, through the entry stored first.
  const Table stored_order = gfxpak::ScanPack(top_bytes, file, file);
  FUZZ_CHECK(stored_order.has_value());
  if (stored_order->empty() || !PlainName(stored_order->front().name)) return 0;
  const PackEntry& first = stored_order->front();
  const std::string inner_path = file + "\\" + first.name;
  std::vector<uint8_t> inner_bytes;
  try {
    inner_bytes = gfxpak::LoadEntry(*top, first);
  } catch (const gfxpak::FatalError&) {
    return 0;
  }
  const Table expected = gfxpak::ScanPack(inner_bytes, first.name, inner_path);
  std::optional<gfxpak::OpenedPack> inner = gfxpak::OpenPackPath(inner_path, /*sorted=*/false, NullSink());
  FUZZ_CHECK(inner.has_value() == expected.has_value());
  if (!inner) return 0;
  FUZZ_CHECK(inner->path == inner_path);
  FUZZ_CHECK(inner->source.Copy(0, inner->source.size()) == inner_bytes);
  FUZZ_CHECK(SameEntries(inner->entries, *expected));
  CheckTable(inner_bytes, inner->entries, gfxpak::RecognisePack(inner_bytes, inner_bytes.size(), first.name),
             inner_path);
  CheckLoads(*inner);
  return 0;
}
