/*
 * Saves the files an installation overwrites, so that a failed run can be rolled back and a
 * finished one uninstalled. Prepare stores the copies and lists them in entries_, which Save
 * writes to the manifest; Commit or Rollback ends the run, and RecordAfter notes how the
 * installation left the files. Uninstall compares each file with its states before and after to
 * decide between restoring and keeping it. run_ refers to entries_ by index, so its contents are
 * valid only until entries_ is rebuilt. Rollback and Uninstall both end in Finish, which brings
 * the backup folder in line with the entries left.
 */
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

// Whether a file's bytes (nullopt: no file) are in that state (nullopt: no file).
bool InState(const std::optional<std::vector<uint8_t>>& bytes, const std::optional<FileState>& state) {
  // A missing file matches only a state that says there was none.
  if (!bytes || !state) return !bytes && !state;
  return StateOf(*bytes) == *state;
}

std::string Bytes(uint64_t size) { return std::to_string(size) + (size == 1 ? " byte" : " bytes"); }

std::string Reason(const std::exception& error) { return error.what(); }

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

BackupSet::BackupSet(InstallerServices& services, std::string root)
    : services_(services), root_(NormalPath(root)) {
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
// folders; the later one gets "game-2\...".
std::string BackupSet::UniqueStoredName(const std::string& wanted) const {
  // `wanted` must hold a backslash, or substr(cut) throws. Only the first folder is numbered, each
  // time from the original head: game\a.db, game-2\a.db, game-3\a.db.
  const std::size_t cut = wanted.find('\\');
  const std::string head = wanted.substr(0, cut), tail = wanted.substr(cut);
  std::string name = wanted;
  for (int n = 2;; ++n) {
    const std::string key = PathKey(name);
    if (std::none_of(entries_.begin(), entries_.end(), [&](const ManifestEntry& e) { return PathKey(e.stored) == key; }))
      return name;
    name = head + "-" + std::to_string(n) + tail;
  }
}

// Writes a file of the backup folder, making its folders; a partial copy is
// not left behind.
void BackupSet::WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
  services_.CreateFolders(ParentOf(path));
  try {
    // The output file is a temporary, so it is closed before the handler runs and does not block
    // the removal there.
    services_.CreateFile(path)->Write(bytes);
  } catch (const PlatformError&) {
    // A failed removal is swallowed so that the throw below passes on the first error, which tells
    // why the write failed.
    try {
      services_.RemoveFile(path);
    } catch (const PlatformError&) {
    }
    throw;
  }
}

void BackupSet::Save() {
  const std::string text = FormatManifest(entries_);
  const std::string fresh = ManifestPath() + ".new";
  // Written beside it and then moved over it, so that a failure leaves the
  // previous manifest whole.
  WriteFileBytes(fresh, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  services_.MoveFileReplacing(fresh, ManifestPath());
}

// Must finish before the installation writes anything. The manifest is saved last, so a copy that
// fails leaves the manifest on disk as it was.
void BackupSet::Prepare(const std::vector<TrackedFile>& files) {
  for (const TrackedFile& file : files) {
    if (Covers(file.path)) continue;
    if (const std::optional<std::size_t> at = Find(file.path)) {
      // An earlier installation's: its original stays as it is.
      RunFile run{*at, false, file.written_by_installer, false};
      // Rollback has to return to the state just before this run, not to the original, so the
      // present content gets a copy of its own. With no present file `undo` stays false, and
      // Rollback removes what the run created.
      if (file.written_by_installer) {
        if (const std::optional<std::vector<uint8_t>> current = services_.ReadWholeFile(file.path)) {
          WriteFileBytes(UndoPath(entries_[*at].stored), *current);
          run.undo = true;
        }
      }
      run_.push_back(run);
      Note("Already backed up by an earlier installation: " + entries_[*at].path);
    } else {
      const std::optional<std::vector<uint8_t>> current = services_.ReadWholeFile(file.path);
      ManifestEntry entry{NormalPath(file.path), std::nullopt, false, std::nullopt, UniqueStoredName(file.name)};
      if (current) {
        // The copy comes before the entry: if writing it throws, entries_ names no original that
        // was not stored.
        WriteFileBytes(StoredPath(entry.stored), *current);
        entry.before = StateOf(*current);
      }
      entries_.push_back(entry);
      run_.push_back({entries_.size() - 1, true, file.written_by_installer, false});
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

// An empty run_ makes a later Rollback do nothing. With no names passed, only the undo copies go;
// the originals and the manifest stay for Uninstall.
void BackupSet::Commit() {
  run_.clear();
  RemoveFromBackup({}, false);
}

// A file new to the backup gets its stored original, one from an earlier installation the undo
// copy of this run. Where there is no source, the file is removed. After a failure the next file
// is still tried.
bool BackupSet::Rollback() {
  if (run_.empty()) return true;
  const std::size_t from = report_.size();
  std::vector<bool> forget(entries_.size(), false);
  for (const RunFile& f : run_) {
    const ManifestEntry& e = entries_[f.entry];
    std::optional<std::string> source;  // nullopt: the file was not there
    if (f.added) {
      if (e.before) source = StoredPath(e.stored);
    } else if (f.written) {
      if (f.undo) source = UndoPath(e.stored);
    } else {
      continue;  // an earlier installation's, and this one has not written it
    }
    try {
      const std::optional<std::vector<uint8_t>> current = services_.ReadWholeFile(e.path);
      if (!source) {
        if (current) {
          services_.RemoveFile(e.path);
          Note("Removed " + e.path);
        }
      } else {
        const std::optional<std::vector<uint8_t>> bytes = services_.ReadWholeFile(*source);
        if (!bytes) throw BackupError("its copy \"" + *source + "\" is missing");
        // A run that failed early has not reached its later files; they compare equal and are not
        // written again.
        if (current != bytes) {
          services_.CreateFile(e.path)->Write(*bytes);
          Note("Restored " + e.path + " (" + Bytes(bytes->size()) + ")");
        }
      }
      // Entries of an earlier installation stay, since uninstalling still needs their originals. A
      // throw above skips this line, so a file that could not be restored keeps its entry too.
      forget[f.entry] = f.added;
    } catch (const PlatformError& error) {
      // Its original stays in the backup and in the manifest.
      Note("Could not restore " + e.path + ": " + Reason(error));
    }
  }
  // These indexes refer to the old entries_, which is replaced below.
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
  Finish(forgotten);
  // The wording of the notes is part of the logic: a report line since `from` that starts with
  // "Could not" makes the result false, and that includes one from Finish about the manifest or
  // the backup folder.
  return std::none_of(report_.begin() + static_cast<std::ptrdiff_t>(from), report_.end(),
                      [](const std::string& line) { return line.rfind("Could not", 0) == 0; });
}

// Expects entries_ to hold only what remains; `done` names the stored copies no longer needed.
void BackupSet::Finish(const std::vector<std::string>& done) {
  if (entries_.empty()) {
    RemoveFromBackup(done, true);
    return;
  }
  RemoveFromBackup(done, false);
  try {
    Save();
  } catch (const PlatformError& error) {
    Note("Could not save the backup manifest: " + Reason(error));
  }
}

// Removes the rollback copies and the originals of `stored_names` with their
// folders when these are left empty; with `everything`, also the manifest,
// the backup folder, and the add-on's folder when nothing else (the kept
// folder) is in it. What cannot be removed stays; nothing depends on it.
void BackupSet::RemoveFromBackup(const std::vector<std::string>& stored_names, bool everything) {
  const auto quietly = [](auto&& action) {
    try {
      action();
    } catch (const PlatformError&) {
    }
  };
  std::set<std::string> folders;
  // Collects every level above the name: undo\game\a.db adds undo\game and undo.
  const auto add_folders = [&](const std::string& name) {
    for (std::string folder = ParentOf(name); !folder.empty(); folder = ParentOf(folder)) folders.insert(folder);
  };
  // Entries that stay are included, because an undo copy serves a single run.
  std::vector<std::string> undone = stored_names;
  for (const ManifestEntry& e : entries_) undone.push_back(e.stored);
  for (const std::string& name : undone) {
    if (services_.FileExists(UndoPath(name))) quietly([&] { services_.RemoveFile(UndoPath(name)); });
    add_folders("undo\\" + name);
  }
  for (const std::string& name : stored_names) {
    quietly([&] { services_.RemoveFile(StoredPath(name)); });
    add_folders(name);
  }
  if (everything) quietly([&] { services_.RemoveFile(ManifestPath()); });

  std::vector<std::string> ordered(folders.begin(), folders.end());
  // Deepest first, since only an empty folder can be removed: undo\game with one backslash goes
  // before undo with none. A folder that still holds other originals refuses and stays.
  std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
  });
  for (const std::string& folder : ordered)
    if (services_.FolderExists(BackupFolder() + "\\" + folder))
      quietly([&] { services_.RemoveFolder(BackupFolder() + "\\" + folder); });
  if (everything && services_.FolderExists(BackupFolder())) {
    try {
      services_.RemoveFolder(BackupFolder());
      quietly([&] { services_.RemoveFolder(root_); });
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

// The first pass looks for reasons to keep a roster set, the second acts on each entry. What fails
// stays in entries_ for another attempt, and the result is true only when none is left.
bool BackupSet::Uninstall(const std::function<Decision(const std::string& path)>& decide) {
  // Each roster set is restored or kept as one, so every file of it is looked
  // at before any of them is touched.
  struct SetLook {
    KeptSet kept;
    bool unreadable = false;
  };
  std::vector<SetLook> sets;
  std::map<std::string, std::size_t> set_index;  // by the folder's key
  std::vector<std::optional<std::size_t>> set_of(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ManifestEntry& e = entries_[i];
    const std::optional<std::string> folder = RosterSetFolder(e.path);
    if (!folder) continue;
    // A new folder gets the index its set is about to take in `sets`; for a known one emplace
    // changes nothing and `at` leads to the earlier set.
    const auto [at, fresh] = set_index.emplace(PathKey(*folder), sets.size());
    if (fresh) sets.push_back({KeptSet{*folder, {}}});
    set_of[i] = at->second;
    SetLook& set = sets[at->second];
    try {
      const std::optional<std::vector<uint8_t>> now = services_.ReadWholeFile(e.path);
      // Either known state will do: the original needs no restoring, and what the installation
      // left can be replaced without loss.
      if (InState(now, e.before) || (e.after_recorded && InState(now, e.after))) continue;
      set.kept.reasons.push_back(
          {e.path, e.after_recorded ? "changed since the installation"
                                    : "its state after the installation is unknown: the installer ended before "
                                      "the refresh script finished"});
    } catch (const PlatformError& error) {
      set.unreadable = true;
      Note("Could not read " + e.path + ": " + Reason(error));
    }
  }

  kept_sets_.clear();
  std::vector<ManifestEntry> left;
  std::vector<std::string> done;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ManifestEntry& e = entries_[i];
    if (set_of[i]) {
      const SetLook& set = sets[*set_of[i]];
      if (set.unreadable) {
        // Neither restored nor kept: it stays in the backup for another attempt.
        left.push_back(e);
        continue;
      }
      // One reason keeps the whole set, its unchanged files included, without asking `decide`. A
      // set without reasons goes on to the handling of single files below.
      if (!set.kept.reasons.empty()) {
        try {
          if (InState(services_.ReadWholeFile(e.path), e.before)) {
            Note("As before the installation: " + e.path);
          } else if (e.before) {
            Note("Kept with the roster set, left as it is: " + e.path + "; its original is kept as " +
                 SetAside(StoredPath(e.stored), e.stored));
          } else {
            Note("Kept with the roster set, left as it is: " + e.path);
          }
          // SetAside may have moved the stored copy already; removing a missing file is no error.
          done.push_back(e.stored);
        } catch (const PlatformError& error) {
          Note("Could not keep the original of " + e.path + ": " + Reason(error));
          left.push_back(e);
        }
        continue;
      }
    }
    try {
      const std::optional<std::vector<uint8_t>> current = services_.ReadWholeFile(e.path);
      std::optional<std::vector<uint8_t>> original;
      if (e.before) {
        // Read before the present file is touched, so a missing copy leaves that file as it is.
        original = services_.ReadWholeFile(StoredPath(e.stored));
        if (!original) throw BackupError("its copy \"" + StoredPath(e.stored) + "\" is missing");
      }
      // Two missing files are equal as well. The order of the tests matters: `decide` is asked
      // only about a file whose recorded state no longer fits, never about one without a recorded
      // state.
      if (current == original) {
        Note("As before the installation: " + e.path);
      } else if (e.after_recorded && InState(current, e.after)) {
        Restore(e, original);
      } else if (e.after_recorded && decide(e.path) == Decision::Keep) {
        if (e.before) {
          Note("Changed since the installation, left as it is: " + e.path + "; its original is kept as " +
               SetAside(StoredPath(e.stored), e.stored));
        } else {
          Note("Changed since the installation, left as it is: " + e.path);
        }
      } else {
        // Changed since the installation and to be restored, or never
        // recorded as the installation left it: the present file is kept.
        if (current)
          Note(std::string(e.after_recorded ? "Changed since the installation" : "Not recorded after the installation") +
               ", kept as " + SetAside(e.path, e.stored) + ": " + e.path);
        Restore(e, original);
      }
      done.push_back(e.stored);
    } catch (const PlatformError& error) {
      Note("Could not restore " + e.path + ": " + Reason(error));
      left.push_back(e);
    }
  }
  // An unreadable set is not listed as kept, since its entries are still in the backup.
  for (const SetLook& set : sets)
    if (!set.unreadable && !set.kept.reasons.empty()) kept_sets_.push_back(set.kept);
  entries_ = std::move(left);
  Finish(done);
  return entries_.empty();
}

}  // namespace installer
