#pragma once
// Pack-file paths: a file, then the names of containers inside it, separated by
// "\" ("gamedata\faces.viv\f0001.fsh"), opened down to the innermost container;
// and the entries' bytes, read the way every pack command reads them.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_source.h"
#include "gfxpak/reporter.h"

namespace gfxpak {

// Packed streams that several entries of a table share (archives point many
// rows at one stream): each is unpacked once and kept until the last of those
// entries has been loaded. LoadEntry's business; a pack starts with none.
struct SharedStreams {
  using Span = std::pair<int64_t, int64_t>;  // offset and length in the container
  bool counted = false;
  std::map<Span, int> loads_to_come;         // spans of more than one entry
  std::map<Span, std::vector<uint8_t>> kept;
  std::size_t kept_bytes = 0;
};

// The innermost container of a path: the pack file itself, read as needed,
// or held in memory when it had to be unpacked or lies inside another.
struct OpenedPack {
  std::string path;                // the container path its entries carry
  PackSource source;               // the container's bytes, unpacked when it was packed
  bool packed = false;             // it began with a packed-stream header
  std::vector<PackEntry> entries;  // by name (letter case aside) or in stored order
  mutable SharedStreams shared;    // a cache: loading an entry does not change the pack
};

// Opens `path` as its design says: the longest leading part that is a file,
// then each remaining component found (letter case aside) in the table before
// it and scanned as a container. Of the file, only its table and the entries on
// the path are read, unless it is packed as a whole: then it is unpacked whole. Prints "pack file '%s' opened\n", and on
// failure "couldn't scan packfile '%s'\n", "couldn't find '%s' inside '%s'\n" or
// "couldn't scan directory '%s'\n", returning nullopt. No leading part that is
// a file is the fatal error "couldn't open pack file '%s'\n".
std::optional<OpenedPack> OpenPackPath(const std::string& path, bool sorted, Reporter& report);

// Sorts a table by entry name, letter case aside, as OpenPackPath does when
// asked to: an SHPI file's gap area stays first, equal names keep their order.
void SortEntriesByName(std::vector<PackEntry>& entries);

// The bytes of `entry` of `pack`: unpacked as a whole when they begin with a
// packed-stream header (`packed` then says so). A stream that other entries of
// the table share is unpacked once for all of them.
std::vector<uint8_t> LoadEntry(const OpenedPack& pack, const PackEntry& entry, bool* packed = nullptr);

// Where `entry`'s stored bytes lie in `source`: its offset and length, cut to
// the source. Tables are checked when they are read; an entry may come from
// elsewhere all the same.
std::pair<uint64_t, uint64_t> StoredRange(const PackSource& source, const PackEntry& entry);

// LoadEntry(pack, entry).size() without loading more than a packed-stream
// header: what listings print. A packed entry's length is its header's
// unpacked size, which its decoder holds it to when the entry is loaded.
int64_t EntryLength(const OpenedPack& pack, const PackEntry& entry);

// An opened entry's data with a read position.
class EntryReader {
 public:
  // "openlist() zero list" (fatal) when there is no entry.
  static EntryReader openlist(const std::vector<uint8_t>* data);

  // Fills `buffer` (`length` bytes) with zeros, then with at most the bytes
  // left from the position on, and returns how many it delivered. A position
  // past the end is the fatal error "seek out of file size", a negative length
  // "lenght<0".
  int64_t readlist(uint8_t* buffer, int64_t length);

  // SEEK_SET: absolute, a negative position the fatal error "seeklist
  // SEEK_SET<0"; SEEK_CUR: relative, stopping at 0.
  void seeklist(int64_t offset, int whence);

  int64_t position() const { return position_; }
  int64_t size() const { return static_cast<int64_t>(data_->size()); }

 private:
  explicit EntryReader(const std::vector<uint8_t>* data) : data_(data) {}
  const std::vector<uint8_t>* data_;
  int64_t position_ = 0;
};

}  // namespace gfxpak
