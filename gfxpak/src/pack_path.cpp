#include "gfxpak/pack_path.h"

#include <algorithm>
#include <cstring>

#include "gfxpak/fatal.h"
#include "gfxpak/pack_kinds.h"
#include "gfxpak/streams.h"
#include "platform/ascii.h"

namespace gfxpak {

namespace {

// The span is also what tells entries that share a stream.
SharedStreams::Span StoredSpan(const OpenedPack& pack, const PackEntry& entry) {
  const auto [begin, length] = StoredRange(pack.source, entry);
  return {static_cast<int64_t>(begin), static_cast<int64_t>(length)};
}

// Whether the entry's stored bytes begin with a packed-stream header: only the
// header is read.
bool StoredPacked(const OpenedPack& pack, SharedStreams::Span span) {
  return IsRecognisedStream(
      pack.source.Read(static_cast<uint64_t>(span.first), std::min<uint64_t>(span.second, kStreamHeaderSize)));
}

std::vector<uint8_t> StoredCopy(const OpenedPack& pack, SharedStreams::Span span) {
  return pack.source.Copy(static_cast<uint64_t>(span.first), static_cast<uint64_t>(span.second));
}

// How many unpacked bytes shared streams may hold at once.
constexpr std::size_t kSharedStreamBudget = std::size_t{64} << 20;

}  // namespace

std::optional<OpenedPack> OpenPackPath(const std::string& path, bool sorted, Reporter& report) {
  std::string file = path;
  std::vector<std::string> components;  // innermost last
  // Read under the file's lock, held while the pack is: never a pack that
  // another run is rewriting.
  std::optional<PackSource> opened;
  while (!(opened = PackSource::OpenFile(file))) {
    const std::size_t cut = file.rfind('\\');
    if (cut == std::string::npos) Fatal("couldn't open pack file '%s'\n", path.c_str());
    components.insert(components.begin(), file.substr(cut + 1));
    file.resize(cut);
  }
  report.Progress("pack file '%s' opened\n", file.c_str());

  OpenedPack pack;
  pack.path = file;
  pack.source = UnpackedPack(std::move(*opened), file, pack.packed);
  std::optional<std::vector<PackEntry>> entries = ScanPack(pack.source, file, pack.path);
  if (!entries) {
    report.Fail(Failure::kCannotScanPack, file);
    return std::nullopt;
  }
  for (const std::string& component : components) {
    const auto found = std::find_if(entries->begin(), entries->end(), [&](const PackEntry& e) {
      return platform::EqualsIgnoreCaseAscii(e.name, component);
    });
    if (found == entries->end()) {
      report.Fail(Failure::kNotInside, component, pack.path);
      return std::nullopt;
    }
    OpenedPack inner;
    inner.path = pack.path + "\\" + found->name;
    inner.source = PackSource::Holding(LoadEntry(pack, *found, &inner.packed));
    entries = ScanPack(inner.source, found->name, inner.path);
    if (!entries) {
      report.Fail(Failure::kCannotScanDirectory, inner.path);
      return std::nullopt;
    }
    pack = std::move(inner);
  }
  pack.entries = std::move(*entries);
  if (sorted) SortEntriesByName(pack.entries);
  return pack;
}

// The gap area of an SHPI file stays in front, where it lies in the file,
// whatever the names behind it ("!pal" would sort before it).
void SortEntriesByName(std::vector<PackEntry>& entries) {
  const auto first = entries.begin() + (!entries.empty() && entries.front().name == "----" ? 1 : 0);
  std::stable_sort(first, entries.end(), [](const PackEntry& a, const PackEntry& b) {
    const std::size_t common = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < common; ++i) {
      const char x = platform::ToLowerAscii(a.name[i]);
      const char y = platform::ToLowerAscii(b.name[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.name.size() < b.name.size();
  });
}

std::vector<uint8_t> LoadEntry(const OpenedPack& pack, const PackEntry& entry, bool* packed) {
  const SharedStreams::Span span = StoredSpan(pack, entry);
  const bool was_packed = StoredPacked(pack, span);
  if (packed) *packed = was_packed;
  if (!was_packed) return StoredCopy(pack, span);

  SharedStreams& shared = pack.shared;
  if (!shared.counted) {
    // Counted once, over the table as it stands at the first load; a table
    // changed later only costs a stream unpacked again. Spans shared by no
    // other entry need no look at their bytes.
    std::map<SharedStreams::Span, int> rows;
    for (const PackEntry& e : pack.entries) ++rows[StoredSpan(pack, e)];
    for (const auto& [s, count] : rows) {
      if (count > 1 && StoredPacked(pack, s)) shared.loads_to_come[s] = count;
    }
    shared.counted = true;
  }
  const auto to_come = shared.loads_to_come.find(span);
  if (to_come == shared.loads_to_come.end()) return unpackstream(StoredCopy(pack, span), entry.name);

  auto kept = shared.kept.find(span);
  if (kept == shared.kept.end()) {
    std::vector<uint8_t> bytes = unpackstream(StoredCopy(pack, span), entry.name);
    // Entries that share streams in between each other's loads could hold
    // many at once: past the budget, the later ones are unpacked every time.
    if (shared.kept_bytes + bytes.size() > kSharedStreamBudget) return bytes;
    shared.kept_bytes += bytes.size();
    kept = shared.kept.emplace(span, std::move(bytes)).first;
  }
  if (--to_come->second > 0) return kept->second;
  // The last entry of the stream takes the bytes.
  std::vector<uint8_t> bytes = std::move(kept->second);
  shared.kept_bytes -= bytes.size();
  shared.kept.erase(kept);
  shared.loads_to_come.erase(to_come);
  return bytes;
}

std::pair<uint64_t, uint64_t> StoredRange(const PackSource& source, const PackEntry& entry) {
  const auto size = static_cast<int64_t>(source.size());
  const int64_t begin = std::clamp<int64_t>(entry.offset, 0, size);
  const int64_t length = std::clamp<int64_t>(entry.size, 0, size - begin);
  return {static_cast<uint64_t>(begin), static_cast<uint64_t>(length)};
}

int64_t EntryLength(const OpenedPack& pack, const PackEntry& entry) {
  const SharedStreams::Span span = StoredSpan(pack, entry);
  const std::span<const uint8_t> header =
      pack.source.Read(static_cast<uint64_t>(span.first), std::min<uint64_t>(span.second, kStreamHeaderSize));
  if (!IsRecognisedStream(header)) return span.second;
  return static_cast<int64_t>(StreamUnpackedSize(header));
}

EntryReader EntryReader::openlist(const std::vector<uint8_t>* data) {
  if (data == nullptr) Fatal("openlist() zero list");
  return EntryReader(data);
}

int64_t EntryReader::readlist(uint8_t* buffer, int64_t length) {
  if (length < 0) Fatal("lenght<0");
  if (position_ > size()) Fatal("seek out of file size");
  if (length > 0) std::memset(buffer, 0, static_cast<std::size_t>(length));
  const int64_t delivered = std::min(length, size() - position_);
  if (delivered > 0) std::memcpy(buffer, data_->data() + position_, static_cast<std::size_t>(delivered));
  position_ += delivered;
  return delivered;
}

void EntryReader::seeklist(int64_t offset, int whence) {
  if (whence == SEEK_SET) {
    if (offset < 0) Fatal("seeklist SEEK_SET<0");
    position_ = offset;
  } else {
    position_ = std::max<int64_t>(0, position_ + offset);
  }
}

}  // namespace gfxpak
