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
//
// One run at a time changes the backup (the installer's run guard); even so, a
// run removes only what it made itself, so that a run that fails can never
// take away the originals an earlier installation keeps there.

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

// The files and folders that one run made under the add-on's user data folder.
// A run that fails removes these and nothing else: whatever was there before
// it started belongs to an earlier installation.
class MadeFiles {
 public:
  explicit MadeFiles(InstallerServices& services) : services_(services) {}

  // Writes the file, making the folders it needs. A file cut short by a
  // failure is removed again before the PlatformError leaves.
  void Write(const std::string& path, std::span<const uint8_t> bytes);

  // Moves a file of this run over another (replacing it); `to` counts as this
  // run's when nothing was there before. Throws PlatformError.
  void Move(const std::string& from, const std::string& to);

  // Makes the folder and those above it that are missing.
  void MakeFolders(const std::string& path);

  bool Made(const std::string& path) const;

  // Removes one file of this run, if it made it; quietly. False when it
  // stayed.
  bool Remove(const std::string& path);

  // Removes every file of this run but those in `keep`, then every folder it
  // made that is empty, deepest first; quietly. The paths that stayed.
  std::vector<std::string> RemoveAllBut(const std::vector<std::string>& keep);

  // What the run made belongs to the installation from now on.
  void KeepAll();

 private:
  InstallerServices& services_;
  std::vector<std::string> files_;    // by normal path
  std::vector<std::string> folders_;  // in the order made, outermost first
};

enum class Decision { Restore, Keep };

// The roster set of one game folder (RosterSetFiles) left whole by an
// uninstall, because some of its files were changed after the installation or
// their state after it is unknown.
struct KeptSet {
  std::string game_folder;
  enum class Why { kChanged, kUnknown };
  struct Reason {
    std::string path;
    Why kind = Why::kChanged;
    std::string why;  // "changed since the installation", or why it is not known
  };
  std::vector<Reason> reasons;  // the files that made the set stay, in manifest order
  // Only what the refresh script left is not known (an installation was ended
  // before its script): the originals stay in the backup, so that installing
  // again, which runs the script to its end, and then uninstalling restores
  // the set whole.
  bool restored_by_reinstall = false;
};

// What the uninstall finds of a manifest's file before it touches anything.
struct FoundFile {
  std::optional<FileState> state;  // nullopt: there is no such file
  bool unreadable = false;
};

// What the uninstall does with a file of the manifest.
enum class UninstallAction {
  kAsBefore,             // already as before the installation
  kRestore,              // as the installation left it: the original back, or removed when there was none
  kAsk,                  // changed since the installation: the player (or /SILENT) decides
  kSetAsideAndRestore,   // never recorded as the installation left it: moved to the kept folder, original back
  kKeepWithSet,          // its roster set stays as it is; its original goes to the kept folder
  kLeaveInBackup,        // its roster set stays as it is, its original in the backup, for installing again
  kRetry,                // its roster set could not be read whole: everything stays for another attempt
};

struct UninstallPlan {
  std::vector<UninstallAction> actions;  // one per manifest entry, in its order
  std::vector<KeptSet> kept_sets;        // in the order of their first file in the manifest
};

// The plan for an uninstall, from the manifest and what was found of each of
// its files (`found` in the manifest's order). Each roster set is restored
// whole when every file of it is as before or as the installation left it;
// otherwise it stays whole as it is.
UninstallPlan PlanUninstall(const std::vector<ManifestEntry>& entries, const std::vector<FoundFile>& found);

// How a rollback left the folders of the game and the documents.
enum class RollbackResult {
  kNothingChanged,  // every file was as before the run: it had changed nothing
  kRestored,        // what the run changed is back as it was
  kIncomplete,      // a file could not be put back; its original stays in the backup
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
  // started, deletes those that did not exist, gives the manifest back the
  // states it held, and removes what this run added to the backup (and only
  // that). Never throws: a file that cannot be restored is named in the
  // report and stays in the manifest, so that nothing is lost; what cannot be
  // removed of the backup folder is named too, and is no failure.
  RollbackResult Rollback();

  // Restores every file of the manifest and deletes those that did not exist
  // before, as PlanUninstall plans it. A file changed since the installation
  // is not overwritten silently: `decide` chooses. Keep leaves it and moves
  // the original into the kept folder; Restore moves the changed file there,
  // then restores the original. A file whose state after the installation was
  // never recorded is treated as Restore without asking. A roster set that
  // stays keeps its originals in the kept folder, or, when only the refresh
  // script's result is unknown, in the backup for another installation
  // (kept_sets says which and why). Then removes the backup, save what stays
  // in it. Returns true when everything planned was done; a file that could
  // not be handled stays in the manifest (and in the backup) for another
  // attempt.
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
    ManifestEntry was;  // the entry before this run, to give the manifest back
  };

  std::string StoredPath(const std::string& stored) const { return BackupFolder() + "\\" + stored; }
  std::string UndoPath(const std::string& stored) const { return BackupFolder() + "\\undo\\" + stored; }
  std::optional<std::size_t> Find(const std::string& path) const;
  std::string UniqueStoredName(const std::string& wanted) const;
  void Save();
  void RemoveBackupOf(const std::vector<std::string>& stored_names, bool everything);
  std::string SetAside(const std::string& from, const std::string& stored);
  void Restore(const ManifestEntry& entry, const std::optional<std::vector<uint8_t>>& original);
  std::optional<std::vector<uint8_t>> Original(const ManifestEntry& entry);
  void Note(std::string line) { report_.push_back(std::move(line)); }

  InstallerServices& services_;
  std::string root_;
  std::vector<ManifestEntry> entries_;
  std::vector<RunFile> run_;
  MadeFiles made_;
  bool saved_ = false;  // this run has saved the manifest since it began (or committed)
  std::vector<std::string> report_;
  std::vector<KeptSet> kept_sets_;
};

}  // namespace installer
