#include "gfxpak/pack_source.h"

#include <algorithm>
#include <cstring>

#include "gfxpak/fatal.h"
#include "gfxpak/streams.h"

namespace gfxpak {

namespace {

// Scattered small reads (an entry's first bytes, a record header) read this
// much at once, so that neighbouring ones cost no further read.
constexpr uint64_t kLeastRead = 4096;
// Copies and comparisons go in blocks of this size; a window grown past it
// for one large read is given back at the next small one.
constexpr std::size_t kBlock = std::size_t{1} << 20;

[[noreturn]] void ReadError() { Fatal("read error while reading from packfile\n"); }

}  // namespace

struct PackSource::FileState {
  explicit FileState(const std::string& path) : lock(path) {}
  PackLock lock;
  platform::File file;
  std::vector<uint8_t> window;
  uint64_t window_start = 0;

  void ReadExactAt(uint64_t offset, uint8_t* out, std::size_t length) {
    if (length == 0) return;
    if (!file.Seek(static_cast<int64_t>(offset)) || !file.ReadExact(out, length)) ReadError();
  }
};

PackSource PackSource::Holding(std::vector<uint8_t> bytes) {
  PackSource source;
  source.held_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  source.view_ = *source.held_;
  return source;
}

std::optional<PackSource> PackSource::OpenFile(const std::string& path) {
  // Only a regular file: a folder opens for reading on Linux and claims an
  // enormous length, and opening a pipe would wait for a writer.
  if (!platform::IsRegularFile(path)) return std::nullopt;
  auto state = std::make_shared<FileState>(path);
  if (!state->file.Open(path, "rb")) return std::nullopt;
  const int64_t size = state->file.Size();
  if (size < 0) return std::nullopt;
  PackSource source;
  source.file_ = std::move(state);
  source.file_size_ = static_cast<uint64_t>(size);
  return source;
}

std::span<const uint8_t> PackSource::Read(uint64_t offset, uint64_t length) const {
  const uint64_t total = size();
  offset = std::min(offset, total);
  length = std::min(length, total - offset);
  if (!file_) return view_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));

  FileState& f = *file_;
  if (offset >= f.window_start && offset + length <= f.window_start + f.window.size()) {
    return std::span<const uint8_t>(f.window).subspan(static_cast<std::size_t>(offset - f.window_start),
                                                      static_cast<std::size_t>(length));
  }
  const uint64_t wanted = std::min(std::max(length, kLeastRead), total - offset);
  if (wanted <= kBlock && f.window.capacity() > kBlock) std::vector<uint8_t>().swap(f.window);
  f.window.resize(static_cast<std::size_t>(wanted));
  f.window_start = offset;
  f.ReadExactAt(offset, f.window.data(), f.window.size());
  return std::span<const uint8_t>(f.window).first(static_cast<std::size_t>(length));
}

std::vector<uint8_t> PackSource::Copy(uint64_t offset, uint64_t length) const {
  const uint64_t total = size();
  offset = std::min(offset, total);
  length = std::min(length, total - offset);
  if (!file_) {
    const std::span<const uint8_t> bytes = Read(offset, length);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
  file_->ReadExactAt(offset, bytes.data(), bytes.size());
  return bytes;
}

std::span<const uint8_t> PackSource::Whole() const {
  if (!file_) return view_;
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(file_size_));
  file_->ReadExactAt(0, bytes->data(), bytes->size());
  // From here on the source is the bytes; the file and its lock are done with.
  held_ = std::move(bytes);
  view_ = *held_;
  file_.reset();
  return view_;
}

bool PackSource::CopyTo(uint64_t offset, uint64_t length, platform::File& out) const {
  if (offset > size() || length > size() - offset) ReadError();
  if (!file_) return out.Write(view_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
  // A failure of either side looks the same here: the new pack is not written.
  return platform::CopyRange(file_->file, static_cast<int64_t>(offset), out, static_cast<int64_t>(length));
}

bool PackSource::SameBytes(uint64_t offset, const PackSource& other, uint64_t other_offset, uint64_t length) const {
  if (offset > size() || length > size() - offset || other_offset > other.size() ||
      length > other.size() - other_offset)
    return false;
  while (length > 0) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(length, kBlock / 2));
    // A file source's view lasts until its next read: when both sides are
    // this source, this side's block is copied before the other is read.
    const std::span<const uint8_t> mine = Read(offset, n);
    std::vector<uint8_t> copy;
    std::span<const uint8_t> a = mine;
    if (file_ && &other == this) {
      copy.assign(mine.begin(), mine.end());
      a = copy;
    }
    const std::span<const uint8_t> b = other.Read(other_offset, n);
    if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) return false;
    offset += n;
    other_offset += n;
    length -= n;
  }
  return true;
}

PackSource UnpackedPack(PackSource source, const std::string& name, bool& packed) {
  packed = IsRecognisedStream(source.Read(0, kStreamHeaderSize));
  if (!packed) return source;
  return PackSource::Holding(unpackstream(source.Whole(), name));
}

void PackSource::Close() {
  if (!file_) return;
  file_->file.Close();
  file_.reset();
  file_size_ = 0;
  view_ = {};
}

}  // namespace gfxpak
