#pragma once
// A game folder in the stand-ins as the checks around an installation see it:
// small but real BIG archives where the game keeps its archives, and what the
// refresh script makes of them, so that a test's installation passes the
// check before writing and the check after the refresh as a player's does.

#include <installer/refresh_files.h>

#include <codec/packed_stream.h>
#include <formats/big/big_layout.h>
#include <formats/big/big_writer.h>
#include <platform/bytes.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"

namespace installer_test {

// An archive of two entries, different for each label.
inline Bytes StandInArchive(const std::string& label) {
  const std::string first = label + " first entry", second = label + " second entry, a little longer";
  const Bytes a(first.begin(), first.end()), b(second.begin(), second.end());
  const formats::big::Piece pieces[] = {{"a.dat", a}, {"b.dat", b}};
  return formats::big::BuildArchive(pieces);
}

// Every archive the refresh script reads or rebuilds, in `game` and its
// folders, as the game ships them.
inline void PutGameArchives(FakeServices& fake, const std::string& game) {
  for (const char* folder : {"", "\\gamedata", "\\fe", "\\db", "\\preload"}) fake.folders.insert(game + folder);
  for (std::string_view archive : installer::kHeaderArchives)
    fake.files[Normal(game + "\\" + std::string(archive))] = StandInArchive(std::string(archive));
  for (std::string_view archive : installer::kRefreshRebuilds)
    fake.files[Normal(game + "\\" + std::string(archive))] = StandInArchive(std::string(archive));
}

// Whether a path is one of those archives: the game's, never the installation's.
inline bool IsGameArchive(const std::string& game, const std::string& path) {
  for (std::string_view archive : installer::kHeaderArchives)
    if (Normal(path) == Normal(game + "\\" + std::string(archive))) return true;
  for (std::string_view archive : installer::kRefreshRebuilds)
    if (Normal(path) == Normal(game + "\\" + std::string(archive))) return true;
  return false;
}

// What BHimport23.bat leaves in `game`: the header file of each archive, the
// first header-length bytes of it, and each preload archive rebuilt with the
// copies it imports, packed where the script packs them; gmisc packed whole.
inline void RefreshGame(FakeServices& fake, const std::string& game) {
  const auto header_of = [&](std::string_view archive) {
    const auto found = fake.files.find(Normal(game + "\\" + std::string(archive)));
    if (found == fake.files.end() || found->second.size() < formats::big::kHeaderSize) return Bytes();
    const Bytes& bytes = found->second;
    const std::size_t length = platform::LoadBE32(&bytes[formats::big::kHeaderLengthOffset]);
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
  };
  for (std::string_view archive : installer::kHeaderArchives)
    fake.files[Normal(game + "\\" + installer::HeaderFileOf(archive))] = header_of(archive);
  for (std::string_view preload : installer::kRefreshRebuilds) {
    std::vector<std::pair<std::string, Bytes>> entries = {{"own.dat", Bytes(40, 'o')}};
    for (const installer::RefreshImport& import : installer::kRefreshImports) {
      if (import.archive != preload) continue;
      Bytes data(32, 'a');
      for (std::string_view archive : installer::kHeaderArchives)
        if (installer::HeaderFileOf(archive) == import.source) data = header_of(archive);
      if (import.packed) codec::Pack(data);
      entries.emplace_back(std::string(import.entry), std::move(data));
    }
    std::vector<formats::big::Piece> pieces;
    for (const auto& [name, data] : entries) pieces.emplace_back(name, data);
    Bytes rebuilt = formats::big::BuildArchive(pieces);
    if (preload == "preload\\gmisc.viv") codec::Pack(rebuilt);
    fake.files[Normal(game + "\\" + std::string(preload))] = std::move(rebuilt);
  }
}

}  // namespace installer_test
