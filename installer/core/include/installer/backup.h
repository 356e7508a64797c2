#pragma once
// The add-on's way back: before an installation replaces anything, the files
// it and the refresh script change are copied into a backup folder of the
// user's, with a manifest of their states before and after; from it a failed
// installation is rolled back and a finished one uninstalled.
//
// The backup lives in <LocalAppData>\Morvu Roster 2022-2023\backup, outside
// the game folder (a repair or reinstall of the game does not take it away),
// per user and writable without administrator rights. Originals are kept under
// "game\<path in the game folder>" and "documents\<name>", so that no two
// collide. Uninstall never destroys what it cannot bring back: files it must
// not overwrite go to the "kept" folder beside the backup, which it leaves.
// The manifest's format is manifest.h's.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/manifest.h"
#include "installer/services.h"

namespace installer {

// The add-on's folder under the user's local application data.
inline constexpr std::string_view kUserDataFolderName = "Morvu Roster 2022-2023";

// A file the installation may change, and the name its original takes in the
// backup folder ("game\db.viv", "documents\exhibition.exh").
struct TrackedFile {
  std::string path;
  std::string name;
  // The installation writes it itself, before the refresh script runs: a
  // failed run must bring back its present bytes even when an earlier
  // installation already replaced it.
  bool written_by_installer = false;
};

// Where the installation puts a payload file: plain concatenation, as the
// installation has always addressed it.
TrackedFile PayloadFile(const std::string& game_folder, const std::string& documents_folder, std::string_view file);

// Every file an installation into that game folder changes: the payload, then
// the roster database, the refresh script's header files and preload archives
// (RosterSetFiles; the database is tracked for the files that must match it).
std::vector<TrackedFile> InstallationFiles(const std::string& game_folder, const std::string& documents_folder,
                                           const std::vector<std::string>& payload);

// The game folder whose roster set (RosterSetFiles) holds that path, as the
// path writes it; nullopt for any other file.
std::optional<std::string> RosterSetFolder(const std::string& path);

// <LocalAppData>\Morvu Roster 2022-2023. Throws PlatformError when the system
// does not say where the local application data is.
std::string UserDataFolder(InstallerServices& services);

enum class Decision { Restore, Keep };

// The roster set of one game folder (RosterSetFiles) left whole by an
// uninstall, because some of its files were changed after the installation or
// their state after it is unknown.
struct KeptSet {
  std::string game_folder;
  struct Reason {
    std::string path;
    std::string why;  // "changed since the installation", or why it is not known
  };
  std::vector<Reason> reasons;  // the files that made the set stay, in manifest order
};

class BackupSet {
 public:
  // `root` is the add-on's user data folder (UserDataFolder). Reads the
  // manifest when there is one; throws BackupError when it is damaged.
  BackupSet(InstallerServices& services, std::string root);

  std::string BackupFolder() const { return root_ + "\\backup"; }
  std::string KeptFolder() const { return root_ + "\\kept"; }
  std::string ManifestPath() const { return BackupFolder() + "\\manifest.txt"; }

  // True when an installation left a manifest (there is something to uninstall).
  bool HasManifest() const { return !entries_.empty(); }
  const std::vector<ManifestEntry>& entries() const { return entries_; }

  // Starts or continues one installation: copies each file that is not in the
  // manifest yet into the backup and records its state, or records that it
  // does not exist; a file already there keeps the original of the first
  // installation. Lets the windows handle their messages after each file.
  // Saves the manifest.
  void Prepare(const std::vector<TrackedFile>& files);

  // True when this installation's Prepare covered that path.
  bool Covers(const std::string& path) const;

  // Records the state after the installation of each of these files that the
  // manifest holds, and saves the manifest.
  void RecordAfter(const std::vector<std::string>& paths);
  void RecordAfterAll();

  // Records that the state after the installation of each of these files
  // that the manifest holds is not known yet (the refresh script that changes
  // them has been started), and saves the manifest. Should the installation
  // end before it can record them, the manifest says so.
  void MarkAfterUnknown(const std::vector<std::string>& paths);

  // Ends a successful installation: drops what was kept only for its rollback.
  void Commit();

  // Brings every file of this installation back to its bytes before it
  // started, deletes those that did not exist, and forgets what the
  // installation added to the backup (all of it, with its folders, after a
  // first installation). Never throws: a file that cannot be restored is named
  // in the report and stays in the manifest, so that nothing is lost. True
  // when everything was done; false when the report names something that
  // could not be.
  bool Rollback();

  // Restores every file of the manifest and deletes those that did not exist
  // before. A file changed since the installation is not overwritten silently:
  // `decide` chooses. Keep leaves it and moves the original into the kept
  // folder; Restore moves the changed file there, then restores the original.
  // A file whose state after the installation was never recorded is treated as
  // Restore without asking. The roster set of a game folder (RosterSetFiles)
  // is one: restored whole when none of its files changed after the
  // installation, else left whole as it is, never asked about, with the
  // originals of its changed files moved into the kept folder (kept_sets says
  // which and why). Then removes the backup. Returns true when
  // everything was done; a file that could not be handled stays in the
  // manifest (and in the backup) for another attempt.
  bool Uninstall(const std::function<Decision(const std::string& path)>& decide);

  // One line per thing done (backed up, restored, removed, kept, failed), for a log.
  const std::vector<std::string>& report() const { return report_; }

  // The roster sets the last Uninstall left as they are.
  const std::vector<KeptSet>& kept_sets() const { return kept_sets_; }

 private:
  struct RunFile {
    std::size_t entry;
    bool added;    // entered the manifest in this run
    bool written;  // the installation itself writes it
    bool undo;     // a copy of its bytes before this run is in the undo folder
  };

  std::string StoredPath(const std::string& stored) const { return BackupFolder() + "\\" + stored; }
  std::string UndoPath(const std::string& stored) const { return BackupFolder() + "\\undo\\" + stored; }
  std::optional<std::size_t> Find(const std::string& path) const;
  std::string UniqueStoredName(const std::string& wanted) const;
  void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);
  void Save();
  void Finish(const std::vector<std::string>& done);
  void RemoveFromBackup(const std::vector<std::string>& stored_names, bool everything);
  std::string SetAside(const std::string& from, const std::string& stored);
  void Restore(const ManifestEntry& entry, const std::optional<std::vector<uint8_t>>& original);
  void Note(std::string line) { report_.push_back(std::move(line)); }

  InstallerServices& services_;
  std::string root_;
  std::vector<ManifestEntry> entries_;
  std::vector<RunFile> run_;
  std::vector<std::string> report_;
  std::vector<KeptSet> kept_sets_;
};

}  // namespace installer
