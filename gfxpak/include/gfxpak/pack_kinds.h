#pragma once
// The container kinds gfxpak opens: which kind a file or entry is, and its
// entry table, read from its (unpacked) bytes. Each kind's layout, test, reader
// and (for the kinds written) builder are in its pack_kind_<kind>.h; SHPI's in
// shpi_directory.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfxpak/pack_entry.h"
#include "gfxpak/pack_source.h"

namespace gfxpak {

enum class PackKind { kNone, kBig, kShpi, kOrip, kC0fb, kAudio, kApuk, kMas, kFst, kQpp };

// How much of a file the kinds are told apart by.
inline constexpr std::size_t kPackProbeSize = 8192;

// The kind, tried in a fixed order on the first kPackProbeSize bytes of
// `bytes`; `size` is the whole file's or entry's size (the MAS and FST tests
// use it) and `name` its name (QPP is known by its extension).
PackKind RecognisePack(std::span<const uint8_t> bytes, uint64_t size, const std::string& name);

// RecognisePack on the first bytes of `source`.
PackKind RecognisePack(const PackSource& source, const std::string& name);

// The entry table of the container in `source` (bytes at hand, or a pack file
// of which only the table is read), each entry with `container` as its
// container path; nullopt when the bytes are no container (an audio stream
// included) or when its table does not fit in them.
std::optional<std::vector<PackEntry>> ScanPack(const PackSource& source, const std::string& name,
                                               const std::string& container);

}  // namespace gfxpak
