/*
 * Checks, once the refresh script has run, that the preload archives hold the headers of the
 * game's archives as these are now. Each preload archive is read whole and its table parsed; then
 * each header entry the script imports into it is looked up and compared with the header read from
 * the archive it describes. A file that cannot be read becomes a problem and the check goes on
 * with the rest. Last, the folder of the rebuilt archives is searched for working copies left
 * behind.
 */
#include "installer/refresh_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <variant>

#include "backup_paths.h"
#include "codec/packed_stream.h"
#include "formats/big/big_reader.h"
#include "installer/refresh_files.h"
#include "platform/ascii.h"
#include "platform/path.h"

namespace installer {
namespace {

using backup_paths::NormalPath;
using Bytes = std::vector<uint8_t>;

// Advice for findings that another run of the script can mend, such as a missing or stale copy.
// kBringBack goes with archives that are damaged or gone, which a new import would not restore.
constexpr std::string_view kRunAgain = "Run BHimport23.bat in the game folder again and read the errors it shows.";
constexpr std::string_view kBringBack = "Uninstall the add-on to bring back what was there before, or repair the game.";

std::string In(const std::string& folder, std::string_view relative) {
  return NormalPath(folder + "\\" + std::string(relative));
}

// The archive whose header file the script imports from `source`; empty for
// the audio files it imports besides.
std::string_view DescribedArchive(std::string_view source) {
  // Ignores case, so the two tables may spell a header file differently. The name returned is the
  // one from kHeaderArchives, not `source`, so it can serve as the key of the header cache.
  for (std::string_view archive : kHeaderArchives)
    if (platform::EqualsIgnoreCaseAscii(HeaderFileOf(archive), source)) return archive;
  return {};
}

// What reading a file came to: its bytes, or the problem that kept them.
using Read = std::variant<Bytes, Problem>;

// `why` continues a sentence that begins with the path, and the full stop is added here, so
// callers pass it without one.
Problem Unreadable(const std::string& path, const std::string& why, std::string_view advice) {
  return {Problem::kUnreadable, path, path + " " + why + ". " + std::string(advice)};
}

// A preload archive as its table reads: unpacked first when packed as a whole,
// as the game keeps one of them. nullopt when it is not there.
std::optional<Read> ReadPreload(InstallerServices& services, const std::string& path,
                                formats::big::Archive& archive) {
  // `archive` is a second result, to be used only when bytes are returned, and only together with
  // them: its entries hold offsets into those bytes.
  std::optional<Bytes> bytes;
  try {
    bytes = services.ReadWholeFile(path);
  } catch (const PlatformError& error) {
    return Unreadable(path, "cannot be read (" + std::string(error.what()) + ")",
                      "Close the program that uses it, often the game itself. " + std::string(kRunAgain));
  }
  if (!bytes) return std::nullopt;
  // Has to come before ReadArchive, so that the table is read from the unpacked bytes, the same
  // ones that are returned.
  if (codec::IsPacked(*bytes) && !codec::Unpack(*bytes))
    return Unreadable(path, "is damaged: it does not unpack", kBringBack);
  const formats::big::Problem read = formats::big::ReadArchive(*bytes, archive);
  if (!read.ok()) return Unreadable(path, "is damaged: " + std::string(formats::big::Describe(read.error)), kBringBack);
  return std::move(*bytes);
}

// An archive's header as genbhnhl takes it: its first header-length bytes.
// nullopt when the archive is not there.
std::optional<Read> ReadHeader(InstallerServices& services, const std::string& path) {
  try {
    // Two reads spare loading a whole archive: the fixed fields give the header's length, then
    // that many bytes are read from the start again.
    std::optional<Bytes> fields = services.ReadFileStart(path, formats::big::kHeaderSize);
    if (!fields) return std::nullopt;
    if (fields->size() < formats::big::kHeaderSize)
      return Unreadable(path, "is damaged: it is shorter than a header", kBringBack);
    // A span of fixed extent must have exactly that many bytes behind it; the size test above
    // ensures it.
    const std::span<const uint8_t, formats::big::kHeaderSize> first(fields->data(), formats::big::kHeaderSize);
    const int32_t length = formats::big::DecodeHeader(first).header_length;
    // A negative length would turn into a huge size in the cast, so it is ruled out first.
    std::optional<Bytes> header =
        length < 0 ? std::nullopt : services.ReadFileStart(path, static_cast<std::size_t>(length));
    // A length past the end shows as a shorter read: a header claiming 5000 bytes in a file of
    // 3000 fails the size comparison. A file that vanished between the two reads ends here too.
    if (!header || header->size() != static_cast<std::size_t>(length))
      return Unreadable(path, "is damaged: its header length lies outside the file", kBringBack);
    return std::move(*header);
  } catch (const PlatformError& error) {
    return Unreadable(path, "cannot be read (" + std::string(error.what()) + ")",
                      "Close the program that uses it, often the game itself. " + std::string(kRunAgain));
  }
}

// Returns the first match, ignoring case, or null. The pointer leads into `archive.records`, so
// the archive must outlive it unchanged.
const formats::big::Record* FindEntry(const formats::big::Archive& archive, std::string_view name) {
  for (const formats::big::Record& record : archive.records)
    if (platform::EqualsIgnoreCaseAscii(record.name, name)) return &record;
  return nullptr;
}

// Whether an entry's data, unpacked when stored packed, is `header`.
bool Holds(const Bytes& archive_bytes, const formats::big::Record& entry, const Bytes& header) {
  // The entry must come from the table read out of these same bytes, since its offset and size are
  // applied as they stand.
  const std::span<const uint8_t> stored(archive_bytes.data() + entry.offset, static_cast<std::size_t>(entry.size));
  // The form of std::equal with both ends also compares the lengths, so a copy that is only the
  // beginning of the header does not pass.
  if (!codec::IsPacked(stored)) return std::equal(stored.begin(), stored.end(), header.begin(), header.end());
  Bytes unpacked;
  // Data that does not unpack counts as not holding the header, and the caller reports it as a
  // stale copy.
  return codec::UnpackTo(stored, unpacked) && unpacked == header;
}

}  // namespace

std::vector<Problem> CheckAfterRefresh(InstallerServices& services, const std::string& game_folder) {
  std::vector<Problem> problems;
  // Each described archive is read once, however many copies describe it.
  std::map<std::string_view, std::optional<Read>> headers;
  // Recording the problem when the result is first stored reports a damaged archive once, even if
  // several preload archives describe it. An absent archive is stored as nullopt and is no
  // problem. The reference returned stays valid through later calls, because std::map does not
  // move its elements on insertion.
  const auto header_of = [&](std::string_view archive) -> const std::optional<Read>& {
    auto found = headers.find(archive);
    if (found == headers.end()) {
      found = headers.emplace(archive, ReadHeader(services, In(game_folder, archive))).first;
      if (found->second && std::holds_alternative<Problem>(*found->second))
        problems.push_back(std::get<Problem>(*found->second));
    }
    return found->second;
  };

  // The distinct archives that receive headers, in the order of kRefreshImports, so that each is
  // read and unpacked once. Imports that describe no archive do not bring one in.
  std::vector<std::string_view> preloads;
  for (const RefreshImport& import : kRefreshImports)
    if (!DescribedArchive(import.source).empty() &&
        std::find(preloads.begin(), preloads.end(), import.archive) == preloads.end())
      preloads.push_back(import.archive);

  for (std::string_view preload : preloads) {
    const std::string path = In(game_folder, preload);
    formats::big::Archive table;
    const std::optional<Read> read = ReadPreload(services, path, table);
    // An absent preload archive is a problem, unlike an absent described one: there is nothing
    // left to hold the copies.
    if (!read) {
      problems.push_back({Problem::kUnreadable, path, path + " is missing. " + std::string(kBringBack)});
      continue;
    }
    if (const Problem* problem = std::get_if<Problem>(&*read)) {
      problems.push_back(*problem);
      continue;
    }
    const Bytes& bytes = std::get<Bytes>(*read);
    for (const RefreshImport& import : kRefreshImports) {
      if (import.archive != preload) continue;
      const std::string_view described = DescribedArchive(import.source);
      if (described.empty()) continue;
      const std::optional<Read>& header = header_of(described);
      // Without a header there is nothing to compare with; if reading it failed, header_of has
      // already recorded why.
      if (!header || std::holds_alternative<Problem>(*header)) continue;
      const std::string copy(import.entry);
      const formats::big::Record* entry = FindEntry(table, import.entry);
      if (!entry) {
        problems.push_back({Problem::kMissingCopy, path,
                            path + " holds no copy of " + copy + ", the header of " + std::string(described) +
                                ", so the game cannot read that archive. " + std::string(kRunAgain)});
      } else if (!Holds(bytes, *entry, std::get<Bytes>(*header))) {
        problems.push_back({Problem::kStaleCopy, path,
                            "The copy of " + copy + " in " + path + " is not the header of " + std::string(described) +
                                " as it is now, so the game would read that archive wrongly. " +
                                std::string(kRunAgain)});
      }
    }
  }

  // A working copy tells of a run that did not finish: its archive may lack
  // what that run was to put in, and the copy takes an archive's room.
  const std::string folder = In(game_folder, platform::DirectoryPart(kRefreshRebuilds.front()));
  std::vector<std::string> names = services.ListFiles(folder);
  // Sorting makes the order of the reports independent of the order in which the files were
  // listed.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Takes names such as "~x.viv" or "~x.VIV" and passes over "x.viv". The test for an empty name
    // comes first so that name[0] is a real character.
    if (name.empty() || name[0] != '~' || !platform::EndsWithIgnoreCaseAscii(name, ".viv")) continue;
    const std::string path = folder + "\\" + name;
    problems.push_back({Problem::kLeftover, path,
                        path + " is a working copy left by a run of the refresh script that did not finish. "
                               "Delete it, then run BHimport23.bat in the game folder again."});
  }
  return problems;
}

}  // namespace installer
