#include "gfxpak/pack_leftovers.h"

#include <vector>

#include "codec/packed_stream.h"
#include "formats/big/big_reader.h"
#include "gfxpak/pack_kind_c0fb.h"
#include "gfxpak/pack_kind_fst.h"
#include "platform/file.h"
#include "platform/file_lock.h"

namespace gfxpak {

namespace {

constexpr int kLastNumber = 999;  // as far as a rewrite numbers its temporary names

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
std::string PackTemporaryName(const std::string& pack) {
  if (pack.size() > 4 && pack[pack.size() - 4] == '.') return pack.substr(0, pack.size() - 4) + ".tmp";
  return pack + ".tmp";
}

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
