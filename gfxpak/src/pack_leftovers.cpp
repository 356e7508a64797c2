#include "gfxpak/pack_leftovers.h"

#include <vector>

#include "codec/packed_stream.h"
#include "formats/big/big_reader.h"
#include "gfxpak/pack_update.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/file_lock.h"

namespace gfxpak {

namespace {

constexpr int kLastNumber = 999;  // as far as a rewrite numbers its temporary names

bool IsCutShortC0fb(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 0xC0 || bytes[1] != 0xFB) return false;
  if (bytes.size() < 6) return true;
  if (uint64_t{platform::LoadBE16(&bytes[2])} + 4 > bytes.size()) return true;
  const uint32_t count = platform::LoadBE16(&bytes[4]);
  std::size_t at = 6;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - at < 6) return true;
    const uint64_t end = uint64_t{platform::LoadBE24(&bytes[at])} + platform::LoadBE24(&bytes[at + 3]);
    if (end > bytes.size()) return true;
    at += 6;
    while (at < bytes.size() && bytes[at] != 0) ++at;
    if (at == bytes.size()) return true;  // the file ends inside a name
    ++at;
  }
  return false;
}

// An FST pack is known by its first two fields alone: a record count (a
// rewrite writes three or more) and the first record's offset, which is where
// the records end. Every later offset, the last one the pack's length, must
// lie within the file.
bool IsCutShortFst(std::span<const uint8_t> bytes) {
  constexpr uint64_t kRecord = 68;
  if (bytes.size() < 8) return false;
  const uint64_t records = platform::LoadLE32(&bytes[0]);
  if (records < 3 || platform::LoadLE32(&bytes[4]) != 4 + kRecord * records) return false;
  for (uint64_t i = 0; i < records; ++i) {
    const uint64_t at = 4 + i * kRecord;
    if (at + 4 > bytes.size()) return true;
    if (platform::LoadLE32(&bytes[static_cast<std::size_t>(at)]) > bytes.size()) return true;
  }
  return false;
}

}  // namespace

bool IsCutShortPack(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return true;
  if (codec::IsPacked(bytes)) {
    // A rewrite packs with the codec alone; what unpacks whole was not cut.
    std::vector<uint8_t> unpacked;
    return !codec::UnpackTo(bytes, unpacked);
  }
  return formats::big::IsCutShort(bytes) || IsCutShortC0fb(bytes) || IsCutShortFst(bytes);
}

// A rewrite makes these names only while it holds the pack's lock, as the
// caller does now, so no rewrite of this pack is writing one: a file there was
// left by a run that ended before it could remove it, or it is somebody's
// own file that happens to have the name. Only what holds nothing anybody
// could want goes: nothing at all, or a pack of ours cut short. A complete file,
// whatever it is, stays, and so do a folder, a link, a read-only file and a
// file another program holds (locked by a run of ours, or open on Windows,
// where it then cannot be removed).
void RemoveLeftoverTemporaries(const std::string& pack, Reporter& report) {
  const std::string base = PackTemporaryName(pack);
  for (int number = 0; number <= kLastNumber; ++number) {
    const std::string name = number == 0 ? base : base + std::to_string(number);
    if (!platform::IsRegularFile(name) || platform::IsSymbolicLink(name) || platform::IsReadOnly(name)) continue;
    platform::FileLock held;
    if (held.Lock(name, 0) == platform::FileLock::Result::kBusy) continue;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(name, bytes) || !IsCutShortPack(bytes)) continue;
    if (platform::RemoveFile(name)) report.Warning("removed '%s', left behind by an earlier run\n", name.c_str());
  }
}

}  // namespace gfxpak
