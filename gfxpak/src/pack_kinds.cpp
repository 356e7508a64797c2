/*
 * Tells which kind of pack some bytes are and has that kind's scanner list the entries. Both
 * RecognisePack forms judge the same leading bytes, so a caller with a whole file in memory and
 * one with a PackSource get the same answer for the same name and size. ScanPack asks the second
 * form first and gives back nullopt for a kind it has no scanner for.
 */
#include "gfxpak/pack_kinds.h"

#include <algorithm>

#include "gfxpak/pack_kind_apuk.h"
#include "gfxpak/pack_kind_big.h"
#include "gfxpak/pack_kind_c0fb.h"
#include "gfxpak/pack_kind_fst.h"
#include "gfxpak/pack_kind_mas.h"
#include "gfxpak/pack_kind_orip.h"
#include "gfxpak/pack_kind_qpp.h"
#include "gfxpak/shpi_directory.h"
#include "pack_kind_support.h"

namespace gfxpak {

namespace {

constexpr char kAudioMagic[] = "SCHl";

}  // namespace

// Each kind's own test, in this order: the first that holds names the kind.
PackKind RecognisePack(std::span<const uint8_t> bytes, uint64_t size, const std::string& name) {
  // first() needs a count within the span, so a file shorter than the probe is passed whole.
  const std::span<const uint8_t> probe = bytes.first(std::min(bytes.size(), kPackProbeSize));
  if (LooksLikeBig(probe)) return PackKind::kBig;
  if (LooksLikeShpi(probe)) return PackKind::kShpi;
  if (LooksLikeOrip(probe)) return PackKind::kOrip;
  if (LooksLikeC0fb(probe)) return PackKind::kC0fb;
  if (pack_kind_support::Begins(probe, kAudioMagic)) return PackKind::kAudio;
  if (LooksLikeApuk(probe)) return PackKind::kApuk;
  if (LooksLikeMas(probe, size)) return PackKind::kMas;
  if (LooksLikeFst(probe, size)) return PackKind::kFst;
  // The name counts only after the tests above have failed: bytes that pass LooksLikeBig stay kBig
  // whatever the file is called.
  if (HasQppName(name)) return PackKind::kQpp;
  return PackKind::kNone;
}

PackKind RecognisePack(const PackSource& source, const std::string& name) {
  return RecognisePack(source.Read(0, kPackProbeSize), source.size(), name);
}

std::optional<std::vector<PackEntry>> ScanPack(const PackSource& source, const std::string& name,
                                               const std::string& container) {
  switch (RecognisePack(source, name)) {
    case PackKind::kBig: return ScanBig(source, container);
    case PackKind::kShpi: return readshpidir(source, container);
    case PackKind::kOrip: return ScanOrip(source, container);
    case PackKind::kC0fb: return ScanC0fb(source, container);
    case PackKind::kApuk: return ScanApuk(source, container);
    case PackKind::kMas: return ScanMas(source, container);
    case PackKind::kFst: return ScanFst(source, container);
    case PackKind::kQpp: return ScanQpp(source, container);
    // Audio is recognised but has no entries to list, so the caller gets the same nullopt as for
    // an unknown file.
    case PackKind::kAudio:
    case PackKind::kNone: break;
  }
  return std::nullopt;
}

}  // namespace gfxpak
