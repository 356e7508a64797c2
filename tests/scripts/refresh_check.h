#pragma once
// What the archive refresh script (BHimport23.bat) leaves in a game folder, as
// results rather than failures on the spot: the scripts' own test checks a
// finished run with them, and the installer's window test asks them again and
// again while the script it started is still at work.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "archive_check.h"
#include "codec/packed_stream.h"
#include "platform/bytes.h"
#include "script_tables.h"

namespace archive_check {

// The archive's `.bh` file, as the scripts name it ("fe\local.viv" -> "fe/local.bh").
inline std::string HeaderFileOf(std::string_view archive) {
  std::string path(archive);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(path).replace_extension(".bh").generic_string();
}

// The header file holds the archive's first header-length bytes.
inline ::testing::AssertionResult HeaderFileMatches(const std::filesystem::path& root, std::string_view archive) {
  Bytes bytes, header;
  if (!TryRead(In(root, archive), bytes) || bytes.size() < formats::big::kHeaderSize)
    return ::testing::AssertionFailure() << archive << " cannot be read";
  if (!TryRead(In(root, HeaderFileOf(archive)), header))
    return ::testing::AssertionFailure() << HeaderFileOf(archive) << " is missing";
  const uint32_t length = platform::LoadBE32(&bytes[formats::big::kHeaderLengthOffset]);
  if (length > bytes.size() || header != Bytes(bytes.begin(), bytes.begin() + length))
    return ::testing::AssertionFailure() << HeaderFileOf(archive) << " is not the header of " << archive;
  return ::testing::AssertionSuccess();
}

// The entry holds the file's bytes, packed or not as the script says.
inline ::testing::AssertionResult EntryHolds(const std::filesystem::path& root, const script_tables::Import& import) {
  const Bytes stored = Load(In(root, import.archive)).Stored(import.entry);
  if (stored.empty()) return ::testing::AssertionFailure() << import.archive << " has no " << import.entry;
  if (codec::IsPacked(stored) != import.packed)
    return ::testing::AssertionFailure() << import.entry << " in " << import.archive
                                         << (import.packed ? " is not packed" : " is packed");
  Bytes unpacked = stored, source;
  if (import.packed && !codec::UnpackTo(stored, unpacked))
    return ::testing::AssertionFailure() << import.entry << " in " << import.archive << " does not unpack";
  if (!TryRead(In(root, import.source), source) || unpacked != source)
    return ::testing::AssertionFailure() << import.entry << " in " << import.archive << " is not " << import.source;
  return ::testing::AssertionSuccess();
}

// Everything the refresh script does: each of the 21 header files written,
// each import in its preload archive, each preload archive rebuilt, and the
// one packed as a whole packed again. Every shortfall is named.
inline ::testing::AssertionResult RefreshApplied(const std::filesystem::path& root) {
  std::string missing;
  const auto note = [&](const ::testing::AssertionResult& result) {
    if (!result) missing += std::string("\n  ") + result.message();
  };
  for (std::string_view archive : script_tables::kHeaderArchives) note(HeaderFileMatches(root, archive));
  for (const script_tables::Import& import : script_tables::kRefreshImports) note(EntryHolds(root, import));
  for (std::string_view preload : script_tables::kRefreshRebuilds) {
    const Archive archive = Load(In(root, preload));
    const ::testing::AssertionResult rebuilt = IsRebuilt(archive);
    if (!rebuilt) missing += "\n  " + std::string(preload) + " is not rebuilt: " + rebuilt.message();
  }
  if (!Load(In(root, "preload\\gmisc.viv")).packed_whole) missing += "\n  preload\\gmisc.viv is not packed as a whole";
  if (missing.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the refresh is incomplete:" << missing;
}

// Every copy of a header file that the refresh script imports into a preload
// archive holds the first header-length bytes of the archive it describes,
// as that archive now is: the game reads those archives through the copies.
// Each copy that does not is named.
inline ::testing::AssertionResult HeaderCopiesMatch(const std::filesystem::path& root) {
  std::string wrong;
  for (const script_tables::Import& import : script_tables::kRefreshImports) {
    std::string_view described;
    for (std::string_view archive : script_tables::kHeaderArchives)
      if (HeaderFileOf(archive) == HeaderFileOf(import.source)) described = archive;
    if (described.empty()) continue;  // an audio index, no header
    Bytes bytes;
    const Bytes stored = Load(In(root, import.archive)).Stored(import.entry);
    if (!TryRead(In(root, described), bytes) || bytes.size() < formats::big::kHeaderSize) {
      wrong += "\n  " + std::string(described) + " cannot be read";
      continue;
    }
    const uint32_t length = platform::LoadBE32(&bytes[formats::big::kHeaderLengthOffset]);
    // Packed or not: the loose-file script imports some headers its own way.
    const Bytes copy = Unpacked(stored);
    if (length > bytes.size() || copy != Bytes(bytes.begin(), bytes.begin() + length))
      wrong += "\n  " + std::string(import.entry) + " in " + std::string(import.archive) + " is not the header of " +
               std::string(described);
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "header copies that do not match their archives:" << wrong;
}

}  // namespace archive_check
