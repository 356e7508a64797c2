#pragma once
// Where a rebuilt pack goes: a file written as it is built, with the unchanged
// entries copied a block at a time from the old pack, or memory, for a pack
// inside another one (or one packed as a whole) that is finished before it is
// put anywhere.

#include <cstdint>
#include <span>
#include <vector>

#include "gfxpak/pack_source.h"
#include "platform/file.h"

namespace gfxpak {

class PackSink {
 public:
  virtual ~PackSink() = default;
  virtual void Write(std::span<const uint8_t> bytes) = 0;
  // The bytes [offset, offset + length) of `from`, which holds them all.
  virtual void Copy(const PackSource& from, uint64_t offset, uint64_t length) = 0;
  void Zeros(std::size_t count);
};

class MemorySink final : public PackSink {
 public:
  void Write(std::span<const uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void Copy(const PackSource& from, uint64_t offset, uint64_t length) override;
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Writes to an open file. Copies of bytes that follow one another in their
// source are made as one: the entries of a pack lie end to end, so an
// unchanged run of them costs one copy. A write the file refuses is
// remembered, and nothing more is written: the caller finishes with Finish(),
// which says whether everything was written.
class FileSink final : public PackSink {
 public:
  explicit FileSink(platform::File& file) : file_(file) {}
  void Write(std::span<const uint8_t> bytes) override;
  void Copy(const PackSource& from, uint64_t offset, uint64_t length) override;
  bool Finish();

 private:
  void CopyPending();

  platform::File& file_;
  bool ok_ = true;
  const PackSource* pending_from_ = nullptr;
  uint64_t pending_offset_ = 0;
  uint64_t pending_length_ = 0;
};

}  // namespace gfxpak
