#include "installer/backup.h"

#include <algorithm>
#include <map>
#include <set>

#include "backup_paths.h"
#include "installer/payload_catalogue.h"
#include "installer/refresh_files.h"
#include "platform/path.h"

namespace installer {
namespace {

using backup_paths::NormalPath;
using backup_paths::PathKey;

// The folder a file of the backup is in ("" for a name without one). The
// backup's paths are written with backslashes only, and no name in it starts
// with one: platform's reading of the folder part is the backup's.
std::string ParentOf(std::string_view path) { return std::string(platform::DirectoryPart(path)); }

// Whether a file found in a state (nullopt: no file) is in that state (nullopt: no file).
bool Matches(const std::optional<FileState>& found, const std::optional<FileState>& state) {
  if (!found || !state) return !found && !state;
  return *found == *state;
}

std::string Bytes(uint64_t size) { return std::to_string(size) + (size == 1 ? " byte" : " bytes"); }

std::string Reason(const std::exception& error) { return error.what(); }

template <typename Action>
void Quietly(Action&& action) {
  try {
    action();
  } catch (const PlatformError&) {
  }
}

std::size_t Depth(const std::string& path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')); }

constexpr std::string_view kChangedText = "changed since the installation";
constexpr std::string_view kUnknownText =
    "its state after the installation is unknown: the installer ended before the refresh script finished";

}  // namespace

// Matches the end of the path, whatever folder comes before it. With the relative name a\b.db (6
// characters) and the path C:\G\a\b.db (11), cut is 11 - 6 - 1 = 4, the backslash after C:\G,
// which is returned.
std::optional<std::string> RosterSetFolder(const std::string& path) {
  const std::string key = PathKey(path);
  for (const std::string& relative : RosterSetFiles()) {
    const std::string tail = PathKey(relative);
    // Also keeps the unsigned subtraction below from wrapping round.
    if (key.size() <= tail.size() + 1) continue;
    const std::size_t cut = key.size() - tail.size() - 1;
    // The separator test keeps xa\b.db from matching a\b.db. The comparison uses the lower-case
    // key, but the result is cut from the normal path of the same length, so the folder keeps its
    // letter case.
    if (key[cut] == '\\' && std::string_view(key).substr(cut + 1) == tail) return NormalPath(path).substr(0, cut);
  }
  return std::nullopt;
}

// Gives the real path, the name of the copy in the backup, and whether the installer itself writes
// the file. A documents folder that ends with a backslash leads to two in a row, which NormalPath
// and PathKey reduce to one.
TrackedFile PayloadFile(const std::string& game_folder, const std::string& documents_folder, std::string_view file) {
  if (GoesToDocuments(file))
    return {documents_folder + "\\NHL09\\" + std::string(file), "documents\\" + std::string(file), true};
  return {game_folder + "\\" + std::string(file), "game\\" + std::string(file), true};
}

// The payload must come first: Prepare skips a path the run already covers, so a roster set file
// that is also in the payload keeps its mark as written by the installer. Without that mark
// Rollback would pass over it when an earlier installation had backed it up.
std::vector<TrackedFile> InstallationFiles(const std::string& game_folder, const std::string& documents_folder,
                                           const std::vector<std::string>& payload) {
  std::vector<TrackedFile> files;
  for (const std::string& file : payload) files.push_back(PayloadFile(game_folder, documents_folder, file));
  const auto refreshed = [&](const std::string& relative) {
    files.push_back({game_folder + "\\" + relative, "game\\" + relative, false});
  };
  for (const std::string& relative : RosterSetFiles()) refreshed(relative);
  return files;
}

std::string UserDataFolder(InstallerServices& services) {
  const std::string local = services.LocalAppDataFolder();
  // An empty folder would turn the path below into one at the root of the current drive.
  if (local.empty()) throw PlatformError("Unable to find the folder for local application data");
  return NormalPath(local + "\\" + std::string(kUserDataFolderName));
}

// --- MadeFiles ---

bool MadeFiles::Made(const std::string& path) const {
  const std::string key = PathKey(path);
  return std::any_of(files_.begin(), files_.end(), [&](const std::string& f) { return PathKey(f) == key; });
}

void MadeFiles::MakeFolders(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::vector<std::string> missing;  // innermost first
  for (std::string folder = normal; !folder.empty() && !services_.FolderExists(folder); folder = ParentOf(folder))
    missing.push_back(folder);
  if (missing.empty()) return;
  services_.CreateFolders(normal);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (services_.FolderExists(*it)) folders_.push_back(*it);
}

void MadeFiles::Write(const std::string& path, std::span<const uint8_t> bytes) {
  MakeFolders(ParentOf(NormalPath(path)));
  const std::string normal = NormalPath(path);
  try {
    services_.CreateFile(path)->Write(bytes);
  } catch (const PlatformError&) {
    Quietly([&] { services_.RemoveFile(path); });
    std::erase_if(files_, [&](const std::string& f) { return PathKey(f) == PathKey(normal); });
    throw;
  }
  if (!Made(normal)) files_.push_back(normal);
}

void MadeFiles::Move(const std::string& from, const std::string& to) {
  const bool was_there = services_.FileExists(to);
  services_.MoveFileReplacing(from, to);
  std::erase_if(files_, [&](const std::string& f) { return PathKey(f) == PathKey(from); });
  if (!was_there && !Made(to)) files_.push_back(NormalPath(to));
}

bool MadeFiles::Remove(const std::string& path) {
  if (!Made(path)) return false;
  Quietly([&] { services_.RemoveFile(path); });
  if (services_.FileExists(path)) return false;
  std::erase_if(files_, [&](const std::string& f) { return PathKey(f) == PathKey(path); });
  return true;
}

std::vector<std::string> MadeFiles::RemoveAllBut(const std::vector<std::string>& keep) {
  std::set<std::string> kept;
  for (const std::string& path : keep) kept.insert(PathKey(path));
  std::vector<std::string> stayed;
  for (const std::string& file : files_) {
    if (kept.count(PathKey(file))) continue;
    Quietly([&] { services_.RemoveFile(file); });
    if (services_.FileExists(file)) stayed.push_back(file);
  }
  // Those still holding a kept file stay, as they should.
  std::vector<std::string> folders = folders_;
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
  for (const std::string& folder : folders)
    if (services_.FolderExists(folder)) Quietly([&] { services_.RemoveFolder(folder); });
  KeepAll();
  return stayed;
}

void MadeFiles::KeepAll() {
  files_.clear();
  folders_.clear();
}

// --- the uninstall's plan ---

UninstallPlan PlanUninstall(const std::vector<ManifestEntry>& entries, const std::vector<FoundFile>& found) {
  struct SetLook {
    KeptSet kept;
    bool unreadable = false;
  };
  std::vector<SetLook> sets;
  std::map<std::string, std::size_t> set_index;  // by the folder's key
  std::vector<std::optional<std::size_t>> set_of(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ManifestEntry& e = entries[i];
    const std::optional<std::string> folder = RosterSetFolder(e.path);
    if (!folder) continue;
    const auto [at, fresh] = set_index.emplace(PathKey(*folder), sets.size());
    if (fresh) sets.push_back({KeptSet{*folder, {}, false}});
    set_of[i] = at->second;
    SetLook& set = sets[at->second];
    if (found[i].unreadable) {
      set.unreadable = true;
      continue;
    }
    if (Matches(found[i].state, e.before) || (e.after_recorded && Matches(found[i].state, e.after))) continue;
    set.kept.reasons.push_back({e.path, e.after_recorded ? KeptSet::Why::kChanged : KeptSet::Why::kUnknown,
                                std::string(e.after_recorded ? kChangedText : kUnknownText)});
  }
  UninstallPlan plan;
  for (SetLook& set : sets) {
    // What a run ended before its script leaves: the next installation runs
    // the script to its end and records it, and its uninstall then restores
    // the set from these same originals.
    set.kept.restored_by_reinstall =
        !set.kept.reasons.empty() &&
        std::all_of(set.kept.reasons.begin(), set.kept.reasons.end(),
                    [](const KeptSet::Reason& r) { return r.kind == KeptSet::Why::kUnknown; });
    if (!set.unreadable && !set.kept.reasons.empty()) plan.kept_sets.push_back(set.kept);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ManifestEntry& e = entries[i];
    if (set_of[i]) {
      const SetLook& set = sets[*set_of[i]];
      if (set.unreadable) {
        plan.actions.push_back(UninstallAction::kRetry);
        continue;
      }
      if (!set.kept.reasons.empty()) {
        plan.actions.push_back(set.kept.restored_by_reinstall ? UninstallAction::kLeaveInBackup
                                                              : UninstallAction::kKeepWithSet);
        continue;
      }
    }
    if (found[i].unreadable)
      plan.actions.push_back(UninstallAction::kRetry);
    else if (Matches(found[i].state, e.before))
      plan.actions.push_back(UninstallAction::kAsBefore);
    else if (e.after_recorded && Matches(found[i].state, e.after))
      plan.actions.push_back(UninstallAction::kRestore);
    else if (e.after_recorded)
      plan.actions.push_back(UninstallAction::kAsk);
    else
      plan.actions.push_back(UninstallAction::kSetAsideAndRestore);
  }
  return plan;
}

// --- BackupSet ---

BackupSet::BackupSet(InstallerServices& services, std::string root)
    : services_(services), root_(NormalPath(root)), made_(services) {
  const std::optional<std::vector<uint8_t>> manifest = services_.ReadWholeFile(ManifestPath());
  if (manifest)
    entries_ = ParseManifest(std::string_view(reinterpret_cast<const char*>(manifest->data()), manifest->size()),
                             ManifestPath());
}

// Compares keys, so letter case, slash direction and repeated separators make no difference.
std::optional<std::size_t> BackupSet::Find(const std::string& path) const {
  const std::string key = PathKey(path);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (PathKey(entries_[i].path) == key) return i;
  return std::nullopt;
}

// An entry loaded from the manifest does not count until Prepare has added it to run_.
bool BackupSet::Covers(const std::string& path) const {
  const std::optional<std::size_t> at = Find(path);
  return at && std::any_of(run_.begin(), run_.end(), [&](const RunFile& f) { return f.entry == *at; });
}

// The same name may be wanted for two paths when installations go to two game
// folders; the later one gets "game-2\...". A copy that no manifest names (a
// run ended while it made its backup) is not ours to overwrite either.
std::string BackupSet::UniqueStoredName(const std::string& wanted) const {
  const std::size_t cut = wanted.find('\\');
  const std::string head = wanted.substr(0, cut), tail = wanted.substr(cut);
  std::string name = wanted;
  for (int n = 2;; ++n) {
    const std::string key = PathKey(name);
    if (std::none_of(entries_.begin(), entries_.end(), [&](const ManifestEntry& e) { return PathKey(e.stored) == key; }) &&
        !services_.FileExists(StoredPath(name)))
      return name;
    name = head + "-" + std::to_string(n) + tail;
  }
}

void BackupSet::Save() {
  const std::string text = FormatManifest(entries_);
  const std::string fresh = ManifestPath() + ".new";
  // Written beside it and then moved over it, so that a failure leaves the
  // previous manifest whole, and no half of a new one beside it.
  made_.Write(fresh, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  try {
    made_.Move(fresh, ManifestPath());
  } catch (const PlatformError&) {
    made_.Remove(fresh);
    throw;
  }
  saved_ = true;
}

void BackupSet::Prepare(const std::vector<TrackedFile>& files) {
  for (const TrackedFile& file : files) {
    if (Covers(file.path)) continue;
    if (const std::optional<std::size_t> at = Find(file.path)) {
      // An earlier installation's: its original stays as it is.
      RunFile run{*at, false, file.written_by_installer, false, entries_[*at]};
      if (file.written_by_installer) {
        if (const std::optional<std::vector<uint8_t>> current = services_.ReadWholeFile(file.path)) {
          // A rollback copy left by a run that was ended serves no run any
          // more: this run's takes its place.
          made_.Write(UndoPath(entries_[*at].stored), *current);
          run.undo = true;
        }
      }
      run_.push_back(run);
      Note("Already backed up by an earlier installation: " + entries_[*at].path);
    } else {
      const std::optional<std::vector<uint8_t>> current = services_.ReadWholeFile(file.path);
      ManifestEntry entry{NormalPath(file.path), std::nullopt, false, std::nullopt, UniqueStoredName(file.name)};
      if (current) {
        made_.Write(StoredPath(entry.stored), *current);
        entry.before = StateOf(*current);
      }
      entries_.push_back(entry);
      run_.push_back({entries_.size() - 1, true, file.written_by_installer, false, entry});
      Note(current ? "Backed up " + entry.path + " (" + Bytes(current->size()) + ")"
                   : "Not there before the installation: " + entry.path);
    }
    services_.ProcessMessages();
  }
  Save();
}

// Reads the files as they stand now, so call it after the last write it is to cover.
// after_recorded with an empty `after` means that the installation left no file there, which is
// not the same as a state never recorded.
void BackupSet::RecordAfter(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::optional<std::size_t> at = Find(path);
    if (!at) continue;
    const std::optional<std::vector<uint8_t>> current = services_.ReadWholeFile(path);
    entries_[*at].after_recorded = true;
    entries_[*at].after_unknown = false;
    entries_[*at].after = current ? std::optional<FileState>(StateOf(*current)) : std::nullopt;
  }
  Save();
}

void BackupSet::RecordAfterAll() {
  std::vector<std::string> paths;
  for (const ManifestEntry& e : entries_) paths.push_back(e.path);
  RecordAfter(paths);
}

// Without a recorded state Uninstall cannot take a file for unchanged: unless it is as before the
// installation, a roster set file causes its whole set to be kept, and another file is set aside
// before its original returns.
void BackupSet::MarkAfterUnknown(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::optional<std::size_t> at = Find(path);
    if (!at) continue;
    entries_[*at].after_recorded = false;
    entries_[*at].after_unknown = true;
    entries_[*at].after.reset();
  }
  Save();
}

void BackupSet::Commit() {
  // The rollback copies go; the originals and the manifest stay for the uninstall.
  std::vector<std::string> keep;
  for (const ManifestEntry& e : entries_) keep.push_back(StoredPath(e.stored));
  keep.push_back(ManifestPath());
  made_.RemoveAllBut(keep);
  run_.clear();
  saved_ = false;
}

RollbackResult BackupSet::Rollback() {
  bool changed = false, incomplete = false;
  std::vector<bool> forget(entries_.size(), false);
  for (const RunFile& f : run_) {
    ManifestEntry& e = entries_[f.entry];
    std::optional<std::string> source;  // nullopt: the file was not there
    if (f.added) {
      if (e.before) source = StoredPath(e.stored);
    } else if (f.written) {
      if (f.undo) source = UndoPath(e.stored);
    } else {
      e = f.was;  // an earlier installation's, and this run has not written it
      continue;
    }
    try {
      const std::optional<std::vector<uint8_t>> current = services_.ReadWholeFile(e.path);
      if (!source) {
        if (current) {
          services_.RemoveFile(e.path);
          Note("Removed " + e.path);
          changed = true;
        }
      } else {
        const std::optional<std::vector<uint8_t>> bytes = services_.ReadWholeFile(*source);
        if (!bytes) throw BackupError("its copy \"" + *source + "\" is missing");
        if (current != bytes) {
          services_.CreateFile(e.path)->Write(*bytes);
          Note("Restored " + e.path + " (" + Bytes(bytes->size()) + ")");
          changed = true;
        }
      }
      if (f.added)
        forget[f.entry] = true;
      else
        e = f.was;
    } catch (const PlatformError& error) {
      // Its original stays in the backup and in the manifest.
      Note("Could not restore " + e.path + ": " + Reason(error));
      incomplete = true;
    }
  }
  run_.clear();

  std::vector<ManifestEntry> left;
  std::vector<std::string> forgotten;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (forget[i])
      forgotten.push_back(entries_[i].stored);
    else
      left.push_back(entries_[i]);
  }
  entries_ = std::move(left);

  // What the manifest on disk names stays; everything else this run made goes.
  std::vector<std::string> keep;
  for (const ManifestEntry& e : entries_) keep.push_back(StoredPath(e.stored));
  keep.push_back(ManifestPath());
  // A manifest this run made and no longer needs goes with the rest; one
  // that was there before gets back what it held.
  const bool own_and_empty = entries_.empty() && made_.Made(ManifestPath());
  if (saved_ && !own_and_empty) {
    try {
      Save();
    } catch (const PlatformError& error) {
      // The manifest as this run last saved it names the copies it made:
      // they stay with it.
      Note("Could not save the backup manifest: " + Reason(error));
      for (const std::string& stored : forgotten) keep.push_back(StoredPath(stored));
    }
  }
  if (own_and_empty) keep.pop_back();
  saved_ = false;
  for (const std::string& path : made_.RemoveAllBut(keep)) Note("Left in the backup folder: " + path);
  if (incomplete) return RollbackResult::kIncomplete;
  return changed ? RollbackResult::kRestored : RollbackResult::kNothingChanged;
}

// Removes the rollback copies and the originals of `stored_names` with their
// folders when these are left empty; with `everything`, also the manifest,
// the backup folder, and the add-on's folder when nothing else (the kept
// folder) is in it. What cannot be removed stays; nothing depends on it.
void BackupSet::RemoveBackupOf(const std::vector<std::string>& stored_names, bool everything) {
  std::set<std::string> folders;
  const auto add_folders = [&](const std::string& name) {
    for (std::string folder = ParentOf(name); !folder.empty(); folder = ParentOf(folder)) folders.insert(folder);
  };
  std::vector<std::string> undone = stored_names;
  for (const ManifestEntry& e : entries_) undone.push_back(e.stored);
  for (const std::string& name : undone) {
    if (services_.FileExists(UndoPath(name))) Quietly([&] { services_.RemoveFile(UndoPath(name)); });
    add_folders("undo\\" + name);
  }
  for (const std::string& name : stored_names) {
    Quietly([&] { services_.RemoveFile(StoredPath(name)); });
    add_folders(name);
  }
  if (everything) Quietly([&] { services_.RemoveFile(ManifestPath()); });

  std::vector<std::string> ordered(folders.begin(), folders.end());
  std::sort(ordered.begin(), ordered.end(),
            [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
  for (const std::string& folder : ordered)
    if (services_.FolderExists(BackupFolder() + "\\" + folder))
      Quietly([&] { services_.RemoveFolder(BackupFolder() + "\\" + folder); });
  if (everything && services_.FolderExists(BackupFolder())) {
    try {
      services_.RemoveFolder(BackupFolder());
      Quietly([&] { services_.RemoveFolder(root_); });
    } catch (const PlatformError& error) {
      Note("Could not remove the backup folder: " + Reason(error));
    }
  }
}

// Moves a file into the kept folder under its name in the backup, numbered
// when an earlier uninstallation already kept one of that name.
std::string BackupSet::SetAside(const std::string& from, const std::string& stored) {
  const std::string wanted = KeptFolder() + "\\" + stored;
  // Before the name's extension, when it has one (a leading dot starts none).
  const std::string_view name = platform::FileNamePart(wanted);
  const std::size_t dot = name.rfind('.');
  // For K\game\a.db the whole length is 11, the name's is 4 and its dot is at 1, so cut is 11 - 4
  // + 1 = 8 and the second target is K\game\a (2).db.
  const std::size_t cut = dot != std::string_view::npos && dot > 0 ? wanted.size() - name.size() + dot : wanted.size();
  std::string target = wanted;
  for (int n = 2; services_.FileExists(target); ++n)
    target = wanted.substr(0, cut) + " (" + std::to_string(n) + ")" + wanted.substr(cut);
  services_.CreateFolders(ParentOf(target));
  services_.MoveFileReplacing(from, target);
  return target;
}

// The original's bytes from the backup; nullopt for a file that was not there
// before. Throws BackupError when its copy is missing.
std::optional<std::vector<uint8_t>> BackupSet::Original(const ManifestEntry& entry) {
  if (!entry.before) return std::nullopt;
  std::optional<std::vector<uint8_t>> original = services_.ReadWholeFile(StoredPath(entry.stored));
  if (!original) throw BackupError("its copy \"" + StoredPath(entry.stored) + "\" is missing");
  return original;
}

// Puts the original back, or removes the file when there was none.
void BackupSet::Restore(const ManifestEntry& entry, const std::optional<std::vector<uint8_t>>& original) {
  if (!original) {
    // Also reached after SetAside has moved the file away, when nothing is left to remove.
    if (!services_.FileExists(entry.path)) return;
    services_.RemoveFile(entry.path);
    Note("Removed " + entry.path);
    return;
  }
  services_.CreateFile(entry.path)->Write(*original);
  Note("Restored " + entry.path + " (" + Bytes(original->size()) + ")");
}

bool BackupSet::Uninstall(const std::function<Decision(const std::string& path)>& decide) {
  // Each file is read once, before anything is touched: the plan needs every
  // file of a roster set to decide on any of them.
  std::vector<FoundFile> found;
  for (const ManifestEntry& e : entries_) {
    try {
      const std::optional<std::vector<uint8_t>> now = services_.ReadWholeFile(e.path);
      found.push_back({now ? std::optional<FileState>(StateOf(*now)) : std::nullopt, false});
    } catch (const PlatformError& error) {
      found.push_back({std::nullopt, true});
      Note("Could not read " + e.path + ": " + Reason(error));
    }
  }
  const UninstallPlan plan = PlanUninstall(entries_, found);
  kept_sets_ = plan.kept_sets;

  bool complete = true;
  std::vector<ManifestEntry> left;
  std::vector<std::string> done;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ManifestEntry& e = entries_[i];
    const UninstallAction action = plan.actions[i];
    if (action == UninstallAction::kRetry) {
      // Neither restored nor kept: it stays in the backup for another attempt.
      left.push_back(e);
      complete = false;
      continue;
    }
    if (action == UninstallAction::kLeaveInBackup) {
      Note("Kept with the roster set, left as it is: " + e.path + "; its original stays in the backup");
      left.push_back(e);
      continue;
    }
    try {
      switch (action) {
        case UninstallAction::kAsBefore:
          Note("As before the installation: " + e.path);
          break;
        case UninstallAction::kKeepWithSet:
          if (Matches(found[i].state, e.before)) {
            Note("As before the installation: " + e.path);
          } else if (e.before) {
            Note("Kept with the roster set, left as it is: " + e.path + "; its original is kept as " +
                 SetAside(StoredPath(e.stored), e.stored));
          } else {
            Note("Kept with the roster set, left as it is: " + e.path);
          }
          break;
        case UninstallAction::kRestore:
          Restore(e, Original(e));
          break;
        case UninstallAction::kAsk:
          if (decide(e.path) == Decision::Keep) {
            if (e.before) {
              Note("Changed since the installation, left as it is: " + e.path + "; its original is kept as " +
                   SetAside(StoredPath(e.stored), e.stored));
            } else {
              Note("Changed since the installation, left as it is: " + e.path);
            }
            break;
          }
          [[fallthrough]];
        case UninstallAction::kSetAsideAndRestore: {
          // Changed since the installation and to be restored, or never
          // recorded as the installation left it: the present file is kept.
          const std::optional<std::vector<uint8_t>> original = Original(e);
          if (found[i].state)
            Note(std::string(e.after_recorded ? "Changed since the installation" : "Not recorded after the installation") +
                 ", kept as " + SetAside(e.path, e.stored) + ": " + e.path);
          Restore(e, original);
          break;
        }
        case UninstallAction::kLeaveInBackup:
        case UninstallAction::kRetry:
          break;
      }
      done.push_back(e.stored);
    } catch (const PlatformError& error) {
      Note(std::string(action == UninstallAction::kKeepWithSet ? "Could not keep the original of "
                                                                : "Could not restore ") +
           e.path + ": " + Reason(error));
      left.push_back(e);
      complete = false;
    }
  }
  entries_ = std::move(left);
  if (entries_.empty()) {
    RemoveBackupOf(done, true);
    return complete;
  }
  // The manifest first: until it no longer names them, the originals of what
  // was done must stay.
  try {
    Save();
    RemoveBackupOf(done, false);
  } catch (const PlatformError& error) {
    Note("Could not save the backup manifest: " + Reason(error));
    complete = false;
  }
  return complete;
}

}  // namespace installer
