/*
 * Works out ahead of an installation what would stop it, and returns each obstacle as a Problem
 * with text a player can act on. A wrong game folder ends the check at once with that single
 * problem, since the later steps build their paths on it. Otherwise the check goes on past each
 * finding: it probes the paths to be written, adds up the bytes that the game, the roster saves
 * and the backup need, and compares the sums with the free space of each volume. Disk access goes
 * through the InstallerServices that the caller passes in.
 */
#include "installer/preflight.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "backup_paths.h"
#include "codec/packed_stream.h"
#include "installer/backup.h"
#include "installer/payload_catalogue.h"
#include "installer/refresh_files.h"
#include "platform/ascii.h"
#include "platform/path.h"

namespace installer {
namespace {

using backup_paths::NormalPath;

constexpr uint64_t kMegabyte = 1024 * 1024;
// A player reads the first few names; the rest only make the box longer.
constexpr std::size_t kMissingNamed = 3;

// Ends both texts of GameFolderProblem, so the advice is the same for a folder that does not exist
// and for one that lacks archives.
constexpr std::string_view kChooseGameFolder =
    "Choose the game's folder, the one that holds nhl2009.exe; if this is it, repair or reinstall the game.";

std::string In(const std::string& folder, std::string_view relative) {
  return NormalPath(folder + "\\" + std::string(relative));
}

// Compares exactly, case included, so a name must be spelled in kLocalizationArchives as it is in
// kHeaderArchives to be recognised.
bool IsLocalization(std::string_view archive) {
  return std::find(kLocalizationArchives.begin(), kLocalizationArchives.end(), archive) != kLocalizationArchives.end();
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last item gets " and " even when it is the count that GameFolderProblem appends: five
    // missing archives read "a, b, c and 2 more". An empty list gives an empty text.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// Tests that the folder exists first, so that a mistyped path is not reported as a list of missing
// archives. Only the presence of the required archives is tested, not their contents.
std::optional<Problem> GameFolderProblem(InstallerServices& services, const std::string& game_folder) {
  const std::string folder = NormalPath(game_folder);
  if (!services.FolderExists(game_folder))
    return Problem{Problem::kNoFolder, folder,
                   "The folder " + folder + " does not exist. " + std::string(kChooseGameFolder)};
  std::vector<std::string> missing;
  for (const std::string& archive : RequiredGameArchives())
    if (!services.FileExists(In(game_folder, archive))) missing.push_back(archive);
  if (missing.empty()) return std::nullopt;
  // The minimum keeps the end iterator inside `missing` when fewer than kMissingNamed archives are
  // absent.
  std::vector<std::string> named(missing.begin(), missing.begin() + std::min(missing.size(), kMissingNamed));
  if (missing.size() > named.size()) named.push_back(std::to_string(missing.size() - named.size()) + " more");
  return Problem{Problem::kNotGameFolder, folder,
                 "The game's archives are not all in " + folder + ": " + Listed(named) +
                     (missing.size() == 1 ? " is" : " are") + " missing. " + std::string(kChooseGameFolder)};
}

// A file or folder that the installation or its refresh script writes.
struct Target {
  std::string path;
  std::string root;  // the folder whose files a player would clear the read-only attribute of
  // The path is itself a folder in which files get created; WriteProblem words its text
  // differently for it and names the path, not its parent, when it does not exist.
  bool folder = false;
  // The file goes below the documents folder, where an absent folder calls for other advice than
  // one in the game folder.
  bool roster_save = false;
};

// Lists the paths to probe. Their order is the order in which CheckBeforeInstall reports write
// problems.
std::vector<Target> WriteTargets(const std::string& game_folder, const std::string& documents,
                                 const std::vector<std::string>& payload, InstallerServices& services) {
  const std::string game = NormalPath(game_folder);
  const std::string nhl09 = NormalPath(documents + "\\NHL09");
  std::vector<Target> targets;
  for (const std::string& file : payload) {
    const bool save = GoesToDocuments(file);
    targets.push_back({NormalPath(PayloadFile(game_folder, documents, file).path), save ? nhl09 : game, false, save});
  }
  // The script writes no header for an archive that is not there.
  for (std::string_view archive : kHeaderArchives)
    if (services.FileExists(In(game_folder, archive)))
      targets.push_back({In(game_folder, HeaderFileOf(archive)), game});
  // No test for existence is needed here: CheckBeforeInstall comes this far only after
  // GameFolderProblem has found these archives in place.
  for (std::string_view archive : kRefreshRebuilds) targets.push_back({In(game_folder, archive), game});
  // The folder is a target of its own because a rebuild creates new files beside the archive. Only
  // the folder of the first rebuilt archive is taken, so the table's archives are expected to
  // share it.
  targets.push_back({In(game_folder, platform::DirectoryPart(kRefreshRebuilds.front())), game, true});
  return targets;
}

// Turns the answer of a probe into a problem, or nullopt when nothing blocks the write. The path
// put into the problem matters beyond its text: CheckBeforeInstall drops a second problem of the
// same kind and path.
std::optional<Problem> WriteProblem(InstallerServices::WriteBlock block, const Target& target,
                                    const std::string& documents) {
  using WriteBlock = InstallerServices::WriteBlock;
  const std::string& path = target.path;
  switch (block) {
    case WriteBlock::kNone: return std::nullopt;
    case WriteBlock::kReadOnly:
      return Problem{Problem::kReadOnly, path,
                     path + " is read-only, so the installation cannot change it. Clear the read-only attribute: "
                            "right-click the file, Properties, untick Read-only; or for the whole folder, run "
                            "attrib -r /s \"" + target.root + "\\*\" in a command prompt."};
    case WriteBlock::kHeld:
      return Problem{Problem::kHeld, path,
                     path + " is in use by another program. Close the program that uses it, often the game itself, "
                            "and run the installer again."};
    case WriteBlock::kDenied:
      return Problem{Problem::kDenied, path,
                     std::string("Windows does not let the installer ") +
                         (target.folder ? "create files in " : "write ") + path +
                         ". Give your account full control of " + target.root +
                         " (right-click the folder, Properties, Security) and run the installer again."};
    case WriteBlock::kNoFolder: {
      // Must come before the next case: without a documents folder the root was built from
      // "\NHL09" alone, which would mean nothing to a player. It still serves as the problem's
      // path, so several roster saves give one problem.
      if (target.roster_save && documents.empty())
        return Problem{Problem::kNoFolder, target.root,
                       "Windows does not say where your documents folder is, so the roster save cannot be put into "
                       "Documents\\NHL09. Start the game once, close it and run the installer again."};
      if (target.roster_save)
        return Problem{Problem::kNoFolder, target.root,
                       "The folder " + target.root + " for the roster save does not exist yet. NHL 09 creates it "
                       "when it is first started: start the game once and close it, then run the installer again."};
      // Naming the folder rather than the file lets ten files bound for the same absent folder end
      // up as one problem, with the text of the first.
      const std::string folder = target.folder ? path : std::string(platform::DirectoryPart(path));
      return Problem{Problem::kNoFolder, folder,
                     "The folder " + folder + " does not exist, so the installation cannot write " + path + "."};
    }
  }
  // Reached only by a value that none of the cases names; it counts as no obstacle.
  return std::nullopt;
}

// The volume a path lies on as its text names it: "C:", or "\\server\share"
// in lower case; empty when the text does not say (a relative path).
std::string VolumeOf(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // Upper case makes "c:\games" and "C:\backup" the same volume. The stand-by '\0' avoids reading
  // the first character of an empty path and fails the letter test below.
  const char first = path.empty() ? '\0' : platform::ToUpperAscii(path[0]);
  if (path.size() >= 2 && path[1] == ':' && first >= 'A' && first <= 'Z') return std::string(1, first) + ":";
  // For "//Server/Share/x" the server ends at index 8 and the share at 14, so the first 14
  // characters become "\\server\share". When no separator follows the server or the share, npos
  // carries through and substr takes the whole text.
  if (path.size() > 2 && separator(path[0]) && separator(path[1])) {
    const std::size_t server_end = path.find_first_of("\\/", 2);
    const std::size_t share_end =
        server_end == std::string_view::npos ? server_end : path.find_first_of("\\/", server_end + 1);
    std::string share = platform::ToLowerAscii(path.substr(0, share_end));
    std::replace(share.begin(), share.end(), '/', '\\');
    return share;
  }
  return {};
}

// Words a volume for a message: a drive letter gets "drive " before it, a network share stands as
// it is, and the path is used only when VolumeOf found no volume.
std::string VolumeName(const std::string& volume, const std::string& path) {
  if (volume.size() == 2 && volume[1] == ':') return "drive " + volume;
  return volume.empty() ? "the drive of " + path : volume;
}

// Where a rebuild writes beside an archive at most: a copy as large as the
// archive; for one packed as a whole, its unpacked working copy, the rebuilt
// copy of that and the archive packed again.
uint64_t RebuildRoom(InstallerServices& services, const std::string& path) {
  try {
    const uint64_t size = services.FileSize(path).value_or(0);
    // The start of the file is enough to tell a packed archive and its unpacked size. One of 40 MB
    // that unpacks to 100 MB needs 2 * 100 + 40 = 240 MB; an unpacked one of 40 MB needs 40 MB.
    // The size is widened before doubling, so the product is worked out in 64 bits.
    const std::optional<std::vector<uint8_t>> start = services.ReadFileStart(path, codec::kHeaderSize);
    if (start && codec::IsPacked(*start)) return 2 * uint64_t{codec::GetUnpackedSize(*start)} + size;
    return size;
  } catch (const PlatformError&) {
    return 0;  // named as unreadable where the backup's sizes are taken
  }
}

// What one place, and after merging one volume, has to hold. When needs are merged the bytes add
// up while the path stays that of the first.
struct Need {
  std::string path;  // where on the volume, for asking its free space
  uint64_t bytes = 0;
};

std::optional<Problem> RoomProblem(InstallerServices& services, const std::string& volume, const Need& need) {
  const std::optional<uint64_t> free = services.FreeSpace(need.path);
  // Free space that cannot be told is not held against the installation, and room that matches the
  // need exactly is enough.
  if (!free || *free >= need.bytes) return std::nullopt;
  // The three numbers agree as shown: freeing the shortfall is enough.
  const uint64_t needed = (need.bytes + kMegabyte - 1) / kMegabyte;
  // The need is rounded up and the free space down. With 10.5 MB needed and 10.2 MB free the text
  // says 11, 10 and "Free 1 MB", which covers the real shortfall of 0.3 MB. Rounding both the same
  // way could show a shortfall of 0 MB.
  const uint64_t available = *free / kMegabyte;
  const std::string where = VolumeName(volume, need.path);
  return Problem{Problem::kNoRoom, need.path,
                 "There is not enough free space on " + where + " for the installation: it needs " +
                     std::to_string(needed) + " MB there and " + std::to_string(available) + " MB are free. Free " +
                     std::to_string(needed - available) + " MB on " + where + " and run the installer again."};
}

}  // namespace

// Localization archives are left out, so a game without some of them still passes
// GameFolderProblem; WriteTargets likewise skips the header files of archives that are absent.
std::vector<std::string> RequiredGameArchives() {
  std::vector<std::string> archives;
  for (std::string_view archive : kHeaderArchives)
    if (!IsLocalization(archive)) archives.emplace_back(archive);
  for (std::string_view archive : kRefreshRebuilds) archives.emplace_back(archive);
  return archives;
}

// Returns an empty list when nothing was found. Otherwise write problems come first, then files
// whose size cannot be read for the backup, then volumes short of room.
std::vector<Problem> CheckBeforeInstall(InstallerServices& services, const std::string& game_folder,
                                        const std::string& documents, const std::vector<std::string>& payload,
                                        const std::string& backup_folder, uint64_t installer_size) {
  if (std::optional<Problem> problem = GameFolderProblem(services, game_folder)) return {*std::move(problem)};

  std::vector<Problem> problems;
  std::set<std::pair<Problem::Kind, std::string>> named;
  const auto add = [&](Problem problem) {
    // The insert fails for a kind and path already named, and the first text is kept. Different
    // kinds for one path both pass, which is why `blocked` is kept besides.
    if (named.insert({problem.kind, backup_paths::PathKey(problem.path)}).second)
      problems.push_back(std::move(problem));
  };
  std::set<std::string> blocked;  // paths named already: a file held or denied is not unreadable besides
  for (const Target& target : WriteTargets(game_folder, documents, payload, services)) {
    if (std::optional<Problem> problem = WriteProblem(services.ProbeWritable(target.path), target, documents)) {
      // Takes the target's path, not the problem's: for an absent folder the problem names the
      // folder, while the backup loop below looks up single files.
      blocked.insert(backup_paths::PathKey(target.path));
      add(*std::move(problem));
    }
  }

  const std::string game = NormalPath(game_folder);
  const std::string saves = NormalPath(documents + "\\NHL09");
  // The backup's need starts from the installer's own size, before any file to be backed up is
  // counted.
  Need for_game{game}, for_saves{saves}, for_backup{NormalPath(backup_folder), installer_size};
  // Each payload file counts in full; the room of a file it replaces is not deducted.
  for (const std::string& file : payload)
    (GoesToDocuments(file) ? for_saves : for_game).bytes += services.Resource(ResourceName(file)).size();
  // Only the largest rebuild counts, on the footing that the working copies of one are gone before
  // the next begins: rebuilds of 240 MB and 90 MB add 240 MB, not 330 MB.
  uint64_t rebuild = 0;
  for (std::string_view archive : kRefreshRebuilds)
    rebuild = std::max(rebuild, RebuildRoom(services, In(game_folder, archive)));
  for_game.bytes += rebuild;
  for (const TrackedFile& file : InstallationFiles(game_folder, documents, payload)) {
    const std::string path = NormalPath(file.path);
    try {
      // A file that is not there yet adds nothing, as there is nothing of it to back up.
      for_backup.bytes += services.FileSize(path).value_or(0);
    } catch (const PlatformError& error) {
      if (blocked.count(backup_paths::PathKey(path))) continue;
      add({Problem::kUnreadable, path,
           path + " cannot be read (" + error.what() + "), so it cannot be backed up before the installation "
                  "replaces it. Close the program that uses it, often the game itself, or give your account the "
                  "right to read it, and run the installer again."});
    }
  }

  // One volume may hold the game, the documents and the backup: its need is
  // their sum, and its free space is asked where the first of them lies.
  std::vector<std::pair<std::string, Need>> volumes;
  for (const Need& need : {for_game, for_saves, for_backup}) {
    // Without this, a payload with no roster save would still have the free space of the saves
    // folder asked for.
    if (need.bytes == 0) continue;
    const std::string volume = VolumeOf(need.path);
    // An unknown volume matches nothing, not even another unknown one, so such needs are checked
    // one by one. With the game on D: needing 300 MB and saves and backup on C: needing 1 MB and
    // 200 MB, the list holds D: with 300 and C: with 201.
    const auto same = std::find_if(volumes.begin(), volumes.end(),
                                   [&](const auto& v) { return !volume.empty() && v.first == volume; });
    if (same == volumes.end()) volumes.push_back({volume, need});
    else same->second.bytes += need.bytes;
  }
  for (const auto& [volume, need] : volumes)
    if (std::optional<Problem> problem = RoomProblem(services, volume, need)) add(*std::move(problem));
  return problems;
}

}  // namespace installer
