#pragma once
// Where a container's bytes come from: held in memory (a pack that was packed as
// a whole and had to be unpacked, or a container inside another one), or a pack
// file on disk read only where a command needs it. The game's archives reach
// hundreds of megabytes; a listing reads their tables, an extraction the entries
// it writes, and nothing else.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/pack_lock.h"
#include "platform/file.h"

namespace gfxpak {

class PackSource {
 public:
  // No bytes at all.
  PackSource() = default;
  // A view of bytes the caller keeps alive for as long as the source is used:
  // what a table is read from when the bytes are at hand anyway.
  PackSource(std::span<const uint8_t> bytes) : view_(bytes) {}  // NOLINT: a view, as a span is
  PackSource(const std::vector<uint8_t>& bytes) : view_(bytes) {}  // NOLINT

  // The bytes, kept by the source.
  static PackSource Holding(std::vector<uint8_t> bytes);

  // The regular file at `path`, under its PackLock (held until the source goes:
  // no other run rewrites the pack while it is read piece by piece). nullopt when
  // it is no regular file or cannot be opened.
  static std::optional<PackSource> OpenFile(const std::string& path);

  PackSource(const PackSource&) = delete;
  PackSource& operator=(const PackSource&) = delete;
  PackSource(PackSource&&) noexcept = default;
  PackSource& operator=(PackSource&&) noexcept = default;

  uint64_t size() const { return file_ ? file_size_ : view_.size(); }
  bool on_disk() const { return file_ != nullptr; }

  // The bytes [offset, offset + length), cut at the end. From a file, the view
  // lasts until the next Read or Whole of this source; a read that fails part
  // way is the fatal error a pack that cannot be read always was.
  std::span<const uint8_t> Read(uint64_t offset, uint64_t length) const;

  // A copy of [offset, offset + length), cut at the end: an entry's bytes, read
  // from a file straight into the copy.
  std::vector<uint8_t> Copy(uint64_t offset, uint64_t length) const;

  // Every byte; a file is read whole at the first call and held from then on.
  // For the containers that are worked on as a whole (SHPI files).
  std::span<const uint8_t> Whole() const;

  // Copies [offset, offset + length) to `out` in blocks, never holding more
  // than a block. False when `out` refuses a write.
  bool CopyTo(uint64_t offset, uint64_t length, platform::File& out) const;

  // Whether [offset, offset + length) of this source and [other_offset, ...)
  // of `other` hold the same bytes, compared block by block.
  bool SameBytes(uint64_t offset, const PackSource& other, uint64_t other_offset, uint64_t length) const;

  // Closes a file source (its lock stays with the caller's own, if any): what a
  // rewrite does before renaming its new pack over the old one.
  void Close();

 private:
  struct FileState;

  // Mutable: Whole turns a file source into held bytes, which changes no byte
  // the source gives.
  mutable std::span<const uint8_t> view_;
  mutable std::shared_ptr<const std::vector<uint8_t>> held_;  // what view_ shows, when the source keeps it
  mutable std::shared_ptr<FileState> file_;  // never shared: a pointer for an incomplete type
  uint64_t file_size_ = 0;
};

// A pack's bytes as the commands see them: `source` itself, or, when it begins
// with a packed-stream header (`packed` then says so), its bytes unpacked whole,
// which is the only way a pack packed as a whole can be read. `name` names it
// in the messages.
PackSource UnpackedPack(PackSource source, const std::string& name, bool& packed);

}  // namespace gfxpak
