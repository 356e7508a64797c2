/*
 * Gathers a pack's bytes in memory or in a file. FileSink holds a copy back so that adjoining
 * ranges go out as one; Write and Finish flush it to keep the order, and its source must live
 * until then.
 */
#include "gfxpak/pack_sink.h"

#include <algorithm>
#include <array>

#include "gfxpak/fatal.h"

namespace gfxpak {

void PackSink::Zeros(std::size_t count) {
  static constexpr std::array<uint8_t, 64> kZeros{};
  while (count > 0) {
    const std::size_t n = std::min(count, kZeros.size());
    Write(std::span<const uint8_t>(kZeros.data(), n));
    count -= n;
  }
}

void MemorySink::Copy(const PackSource& from, uint64_t offset, uint64_t length) {
  // Read would quietly shorten a range past the end; subtracting avoids overflow in offset +
  // length.
  if (offset > from.size() || length > from.size() - offset) Fatal("read error while reading from packfile\n");
  const std::span<const uint8_t> bytes = from.Read(offset, length);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void FileSink::Write(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  CopyPending();
  if (ok_) ok_ = file_.Write(bytes);
}

void FileSink::Copy(const PackSource& from, uint64_t offset, uint64_t length) {
  if (length == 0) return;
  // Offset 100 length 50, then offset 150 length 20, become one copy of 70 bytes.
  if (pending_from_ == &from && pending_offset_ + pending_length_ == offset) {
    pending_length_ += length;
    return;
  }
  CopyPending();
  pending_from_ = &from;
  pending_offset_ = offset;
  pending_length_ = length;
}

void FileSink::CopyPending() {
  if (pending_from_ == nullptr) return;
  // After a failure later output is skipped, and Finish returns false.
  if (ok_) ok_ = pending_from_->CopyTo(pending_offset_, pending_length_, file_);
  pending_from_ = nullptr;
}

bool FileSink::Finish() {
  CopyPending();
  return ok_;
}

}  // namespace gfxpak
