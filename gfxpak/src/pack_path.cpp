#include "gfxpak/pack_path.h"

#include <algorithm>
#include <cstring>

#include "gfxpak/fatal.h"
#include "gfxpak/pack_lock.h"
#include "gfxpak/pack_kinds.h"
#include "gfxpak/streams.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace gfxpak {

namespace {

// The bytes of a file or entry as the commands see them: a packed stream is
// unpacked whole when it is first opened.
std::vector<uint8_t> Unpacked(std::span<const uint8_t> bytes, const std::string& name, bool& packed) {
  packed = IsRecognisedStream(bytes);
  if (!packed) return std::vector<uint8_t>(bytes.begin(), bytes.end());
  return unpackstream(bytes, name);
}

// An entry's bytes as stored. Tables are checked against the bytes when they
// are read; clamped here all the same, since an entry may come from elsewhere.
std::span<const uint8_t> StoredBytes(const OpenedPack& pack, const PackEntry& entry) {
  const auto size = static_cast<int64_t>(pack.bytes.size());
  const int64_t begin = std::clamp<int64_t>(entry.offset, 0, size);
  const int64_t length = std::clamp<int64_t>(entry.size, 0, size - begin);
  return std::span<const uint8_t>(pack.bytes).subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(length));
}

// Where a stored span lies in its container: what tells entries that share a
// stream.
SharedStreams::Span SpanOf(const OpenedPack& pack, std::span<const uint8_t> stored) {
  return {static_cast<int64_t>(stored.data() - pack.bytes.data()), static_cast<int64_t>(stored.size())};
}

// How many unpacked bytes shared streams may hold at once.
constexpr std::size_t kSharedStreamBudget = std::size_t{64} << 20;

}  // namespace

std::optional<OpenedPack> OpenPackPath(const std::string& path, bool sorted, Reporter& report) {
  std::string file = path;
  std::vector<std::string> components;  // innermost last
  std::vector<uint8_t> raw;
  // Read under the file's lock: never a pack that another run is rewriting.
  while (!ReadLockedFile(file, raw)) {
    const std::size_t cut = file.rfind('\\');
    if (cut == std::string::npos) Fatal("couldn't open pack file '%s'\n", path.c_str());
    components.insert(components.begin(), file.substr(cut + 1));
    file.resize(cut);
  }
  report.Progress("pack file '%s' opened\n", file.c_str());

  OpenedPack pack;
  pack.path = file;
  pack.bytes = Unpacked(raw, file, pack.packed);
  raw = {};
  std::optional<std::vector<PackEntry>> entries = ScanPack(pack.bytes, file, pack.path);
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
    inner.bytes = LoadEntry(pack, *found, &inner.packed);
    entries = ScanPack(inner.bytes, found->name, inner.path);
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
  const std::span<const uint8_t> stored = StoredBytes(pack, entry);
  const bool was_packed = IsRecognisedStream(stored);
  if (packed) *packed = was_packed;
  if (!was_packed) return std::vector<uint8_t>(stored.begin(), stored.end());

  SharedStreams& shared = pack.shared;
  if (!shared.counted) {
    // Counted once, over the table as it stands at the first load; a table
    // changed later only costs a stream unpacked again.
    for (const PackEntry& e : pack.entries) {
      const std::span<const uint8_t> s = StoredBytes(pack, e);
      if (IsRecognisedStream(s)) ++shared.loads_to_come[SpanOf(pack, s)];
    }
    std::erase_if(shared.loads_to_come, [](const auto& item) { return item.second < 2; });
    shared.counted = true;
  }
  const SharedStreams::Span span = SpanOf(pack, stored);
  const auto to_come = shared.loads_to_come.find(span);
  if (to_come == shared.loads_to_come.end()) return unpackstream(stored, entry.name);

  auto kept = shared.kept.find(span);
  if (kept == shared.kept.end()) {
    std::vector<uint8_t> bytes = unpackstream(stored, entry.name);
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

int64_t EntryLength(const OpenedPack& pack, const PackEntry& entry) {
  const std::span<const uint8_t> stored = StoredBytes(pack, entry);
  if (!IsRecognisedStream(stored)) return static_cast<int64_t>(stored.size());
  return static_cast<int64_t>(StreamUnpackedSize(stored));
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
