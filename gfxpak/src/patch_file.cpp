#include "gfxpak/patch_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "codec/packed_stream.h"
#include "formats/big/big_writer.h"
#include "gfxpak/output_file.h"
#include "gfxpak/fatal.h"
#include "gfxpak/pack_contents.h"
#include "gfxpak/pack_kind_big.h"
#include "gfxpak/pack_kind_c0fb.h"
#include "gfxpak/pack_kinds.h"
#include "gfxpak/pack_path.h"
#include "gfxpak/shpi_directory.h"
#include "gfxpak/streams.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/file.h"

namespace gfxpak {

namespace {

constexpr std::string_view kMarker = "!message";
constexpr const char kMessageName[] = "#README.TXT";
// Smaller files hold no pack worth comparing.
constexpr std::size_t kSmallestPack = 100;
constexpr unsigned long kFirstPackCounter = 0x1001;
// A BIG archive's fields are read as signed 32-bit numbers.
constexpr int64_t kLargestArchive = INT32_MAX;
// Longer temporary names could pass what a file system takes.
constexpr std::size_t kLongestTemporaryBase = 200;

std::vector<std::string_view> Lines(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line[0] != ';' && line[0] != '#') lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Characters that would lead a temporary file out of the current folder, or that
// Windows refuses in a name, are replaced, and a name Windows would take for a
// device ("con.bin#0000.tmp") gets a character in front: the files always go to
// the current folder as files, whatever the entry or pack is called.
std::string TemporaryBase(std::string_view name) {
  std::string base(name.substr(0, std::min(name.size(), kLongestTemporaryBase)));
  for (char& c : base) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr) c = '_';
  }
  if (!UnsafeOutputName(base + "#0000.tmp").empty()) base = "_" + base;
  return base;
}

// The temporary files of one run: each created under a name nothing had yet, so a
// file of the user's is never overwritten, and removed when it has been read
// back; whatever is left when the run ends, by a fatal error too, is removed.
class Temporaries {
 public:
  Temporaries() = default;
  Temporaries(const Temporaries&) = delete;
  Temporaries& operator=(const Temporaries&) = delete;
  ~Temporaries() {
    for (const std::string& name : live_) platform::RemoveFile(name);
  }

  // Writes `bytes` to "<name>#<counter>.tmp", the counter in four or more
  // hexadecimal digits, counting on past names that are taken.
  std::string Write(std::string_view name, bool upper_case, unsigned long& counter, std::span<const uint8_t> bytes) {
    const std::string base = TemporaryBase(name);
    for (int tries = 0;; ++tries) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, upper_case ? "#%04lX.tmp" : "#%04lx.tmp", counter++);
      const std::string temporary = base + suffix;
      platform::File file;
      bool taken = false;
      if (file.CreateNew(temporary, &taken)) {
        live_.insert(temporary);
        const bool written = file.Write(bytes);
        if (!file.Close() || !written) Fatal("couldn't write '%s'", temporary.c_str());
        return temporary;
      }
      if (!taken || tries > 0xFFFF) Fatal("couldn't open '%s' for writing", temporary.c_str());
    }
  }

  // The bytes of a file Write made; the file is removed.
  std::vector<uint8_t> Take(const std::string& temporary) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(temporary, bytes)) Fatal("couldn't open temporary file '%s'", temporary.c_str());
    platform::RemoveFile(temporary);
    live_.erase(temporary);
    return bytes;
  }

 private:
  std::set<std::string> live_;
};

int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(platform::ToLowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(platform::ToLowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A table's entries sorted by name, letter case aside, so that every lookup costs
// a logarithm of the table, not a pass over it; of equal names the first wins.
class NameIndex {
 public:
  NameIndex(const std::vector<PackEntry>& entries, std::size_t from) : entries_(entries) {
    for (std::size_t i = from; i < entries.size(); ++i) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return CompareFolded(entries[a].name, entries[b].name) < 0; });
  }

  const PackEntry* Find(std::string_view name) const {
    const auto found = std::lower_bound(order_.begin(), order_.end(), name, [&](std::size_t i, std::string_view key) {
      return CompareFolded(entries_[i].name, key) < 0;
    });
    if (found == order_.end() || CompareFolded(entries_[*found].name, name) != 0) return nullptr;
    return &entries_[*found];
  }

 private:
  const std::vector<PackEntry>& entries_;
  std::vector<std::size_t> order_;
};

// An entry's bytes within a file, cut at the file's end.
std::span<const uint8_t> Within(std::span<const uint8_t> bytes, const PackEntry& entry) {
  const auto size = static_cast<int64_t>(bytes.size());
  const int64_t begin = std::clamp<int64_t>(entry.offset, 0, size);
  const int64_t length = std::clamp<int64_t>(entry.size, 0, size - begin);
  return bytes.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(length));
}

bool Same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Whether two entries are stored alike, compared a block at a time.
bool StoredAlike(const OpenedPack& a, const PackEntry& x, const OpenedPack& b, const PackEntry& y) {
  const auto [x_at, x_length] = StoredRange(a.source, x);
  const auto [y_at, y_length] = StoredRange(b.source, y);
  return x_length == y_length && a.source.SameBytes(x_at, b.source, y_at, x_length);
}

std::string EntryPath(const PackEntry& entry) { return entry.container + "\\" + entry.name; }

struct Contribution {
  std::string name;       // the entry's name in the per-pack archive
  std::string temporary;  // where its bytes wait
};

// Reads a pack file's table (unpacked whole when packed as a whole, sorted by
// name); nullopt after the message when it cannot be.
std::optional<OpenedPack> Scan(const std::string& path, PackSource source, Reporter& report) {
  OpenedPack pack;
  pack.path = path;
  pack.source = UnpackedPack(std::move(source), path, pack.packed);
  std::optional<std::vector<PackEntry>> entries = ScanPack(pack.source, path, path);
  if (!entries) {
    report.Fail(Failure::kCannotLoadDirectory, path);
    return std::nullopt;
  }
  pack.entries = std::move(*entries);
  SortEntriesByName(pack.entries);
  return pack;
}

// What differs between the pack `current` and its copy `reference`, each
// difference written to a temporary file.
std::vector<Contribution> ComparePack(const std::string& current, const std::string& reference,
                                      Temporaries& temporaries, unsigned long& entry_counter, Reporter& report) {
  report.Progress("scanning original file '%s'\n", current.c_str());
  // Each pack is read under its lock, held while it is compared.
  std::optional<PackSource> current_source = PackSource::OpenFile(current);
  if (!current_source) {
    report.Fail(Failure::kCannotOpen, current);
    return {};
  }
  if (current_source->size() < kSmallestPack) {
    report.Warning("too small, ignored\n");
    return {};
  }
  const std::span<const uint8_t> probe = current_source->Read(0, kPackProbeSize);
  if (!LooksLikeBig(probe) && !LooksLikeC0fb(probe) && !codec::IsPacked(probe)) {
    report.Warning("not BIGF or C0FB pack file or compressed file, ignored\n");
    return {};
  }
  const std::optional<OpenedPack> a = Scan(current, std::move(*current_source), report);
  if (!a) return {};
  std::optional<PackSource> reference_source = PackSource::OpenFile(reference);
  if (!reference_source) {
    report.Fail(Failure::kCannotLoad, reference);
    return {};
  }
  const std::optional<OpenedPack> b = Scan(reference, std::move(*reference_source), report);
  if (!b) return {};

  const NameIndex in_b(b->entries, 0);
  std::vector<Contribution> contributions;
  for (const PackEntry& entry : a->entries) {
    const PackEntry* match = in_b.Find(entry.name);
    // Entries stored alike are alike: only the others are unpacked to be compared.
    if (match != nullptr && StoredAlike(*a, entry, *b, *match)) continue;
    std::vector<uint8_t> data = LoadEntry(*a, entry);
    if (match != nullptr) {
      const std::vector<uint8_t> old = LoadEntry(*b, *match);
      if (data == old) continue;
      if (LooksLikeShpi(data)) {
        if (!LooksLikeShpi(old))
          Fatal("SHPI-file mismatch %s and %s", EntryPath(entry).c_str(), EntryPath(*match).c_str());
        // A directory that cannot be read is no reason to leave a change out: the
        // whole file goes in then.
        std::optional<std::vector<uint8_t>> partial = PartialShpi(data, old);
        if (partial && partial->empty()) continue;
        if (partial) data = std::move(*partial);
      }
    }
    const std::string temporary = temporaries.Write(entry.name, false, entry_counter, data);
    report.Progress("'%s' size %ld added\n", EntryPath(entry).c_str(), static_cast<long>(data.size()));
    contributions.push_back({entry.name, temporary});
  }
  return contributions;
}

// A word-aligned BIG archive from the pieces, refused when its fields could not
// state it.
std::vector<uint8_t> Archive(const std::vector<formats::big::WordPiece>& pieces, const std::string& what) {
  if (formats::big::WordAlignedLength(pieces) > kLargestArchive)
    Fatal("'%s' would be larger than a BIG archive can hold", what.c_str());
  return formats::big::BuildWordAlignedArchive(pieces);
}

// The per-pack archive from the contributions' temporary files, which go.
std::vector<uint8_t> PackArchive(const std::string& pack, const std::vector<Contribution>& contributions,
                                 Temporaries& temporaries) {
  std::vector<std::vector<uint8_t>> data;
  data.reserve(contributions.size());
  for (const Contribution& c : contributions) data.push_back(temporaries.Take(c.temporary));
  std::vector<formats::big::WordPiece> pieces;
  pieces.reserve(contributions.size());
  for (std::size_t i = 0; i < contributions.size(); ++i) pieces.push_back({contributions[i].name, data[i]});
  return Archive(pieces, pack);
}

}  // namespace

std::optional<PatchInfo> ParsePatchInfo(std::span<const uint8_t> bytes) {
  const std::vector<std::string_view> lines = Lines(bytes);
  const auto first = std::find(lines.begin(), lines.end(), kMarker);
  if (first == lines.end()) return std::nullopt;
  const auto second = std::find(first + 1, lines.end(), kMarker);
  if (second == lines.end()) return std::nullopt;
  PatchInfo info;
  for (auto line = first + 1; line != second; ++line) info.message.append(*line);
  for (auto line = second + 1; line != lines.end(); ++line) info.packs.emplace_back(*line);
  return info;
}

std::optional<std::vector<uint8_t>> PartialShpi(std::span<const uint8_t> current, std::span<const uint8_t> reference) {
  ShpiHeader header;
  const std::optional<std::vector<PackEntry>> mine = readshpidir(current, "", &header);
  ShpiHeader reference_header;
  const std::optional<std::vector<PackEntry>> theirs = readshpidir(reference, "", &reference_header);
  if (!mine || !theirs) return std::nullopt;
  // The gap area comes first when there is one, and is no image.
  const std::size_t mine_gap = mine->size() > header.entry_count ? 1 : 0;
  const std::size_t theirs_gap = theirs->size() > reference_header.entry_count ? 1 : 0;
  const NameIndex in_reference(*theirs, theirs_gap);

  std::vector<std::size_t> changed;  // directory slots of `current`
  uint64_t total = kShpiHeaderSize;
  for (std::size_t i = mine_gap; i < mine->size(); ++i) {
    const PackEntry& image = (*mine)[i];
    const PackEntry* match = in_reference.Find(image.name);
    const std::span<const uint8_t> record = Within(current, image);
    if (match != nullptr && Same(record, Within(reference, *match))) continue;
    changed.push_back(i - mine_gap);
    total += kShpiDirectoryEntrySize + record.size();
  }
  if (changed.empty()) return std::vector<uint8_t>();
  if (total > UINT32_MAX) Fatal("SHPI file of %llu bytes is more than its header can state",
                                static_cast<unsigned long long>(total));

  std::vector<uint8_t> partial(static_cast<std::size_t>(total), 0);
  std::copy_n(current.begin(), kShpiHeaderSize, partial.begin());
  platform::StoreLE32(&partial[kShpiTotalSizeField], static_cast<uint32_t>(total));
  platform::StoreLE32(&partial[kShpiEntryCountField], static_cast<uint32_t>(changed.size()));
  std::size_t slot = kShpiHeaderSize;
  std::size_t at = kShpiHeaderSize + changed.size() * kShpiDirectoryEntrySize;
  for (const std::size_t directory_index : changed) {
    // The name as stored, padding and all; readshpidir checked the directory fits.
    const std::size_t stored = kShpiHeaderSize + directory_index * kShpiDirectoryEntrySize;
    std::copy_n(current.begin() + static_cast<std::ptrdiff_t>(stored), kShpiNameSize,
                partial.begin() + static_cast<std::ptrdiff_t>(slot));
    platform::StoreLE32(&partial[slot + kShpiEntryOffsetField], static_cast<uint32_t>(at));
    slot += kShpiDirectoryEntrySize;
    const std::span<const uint8_t> record = Within(current, (*mine)[directory_index + mine_gap]);
    std::copy(record.begin(), record.end(), partial.begin() + static_cast<std::ptrdiff_t>(at));
    at += record.size();
  }
  return partial;
}

void MakePatch(const std::string& info_file, const std::string& patch_file, const std::string& reference_folder,
               Reporter& report) {
  std::vector<uint8_t> text;
  if (!platform::ReadWholeFile(info_file, text)) Fatal("couldn't open patch-infofile '%s'", info_file.c_str());
  const std::optional<PatchInfo> info = ParsePatchInfo(text);
  if (!info) Fatal("patch-infofile syntax error");

  Temporaries temporaries;
  unsigned long pack_counter = kFirstPackCounter;
  unsigned long entry_counter = 0;
  struct Part {
    std::string name;
    std::string temporary;
  };
  std::vector<Part> parts;
  for (const std::string& pack : info->packs) {
    const std::vector<Contribution> contributions =
        ComparePack(".\\" + pack, reference_folder + pack, temporaries, entry_counter, report);
    if (contributions.empty()) {
      report.Result("no differences found\n");
      continue;
    }
    report.Result("%ld different files/images\n", static_cast<long>(contributions.size()));
    const std::vector<uint8_t> archive = PackArchive(pack, contributions, temporaries);
    parts.push_back({pack, temporaries.Write(pack, true, pack_counter, archive)});
  }
  if (parts.empty()) return;

  report.Progress("creating patch file '%s' (%ld entries)\n", patch_file.c_str(),
               static_cast<long>(parts.size() + 1));
  std::vector<std::vector<uint8_t>> data;
  data.reserve(parts.size());
  for (const Part& part : parts) data.push_back(temporaries.Take(part.temporary));
  std::vector<formats::big::WordPiece> pieces;
  pieces.reserve(parts.size() + 1);
  for (std::size_t i = 0; i < parts.size(); ++i) pieces.push_back({parts[i].name, data[i]});
  const std::span<const uint8_t> message(reinterpret_cast<const uint8_t*>(info->message.data()), info->message.size());
  pieces.push_back({kMessageName, message, /*exact_length=*/true});
  const std::vector<uint8_t> patch = Archive(pieces, patch_file);
  if (!WriteOutputFile(patch_file, patch, report, /*print_failure=*/false))
    Fatal("couldn't open '%s' for writing", patch_file.c_str());
  report.Result("patch file created successfully\n");
}

}  // namespace gfxpak
