#pragma once
// In-memory stand-ins for the system and the main window: folders, files,
// resources and registry values held in maps, and a log of every visible
// step (message boxes, folder changes, programs and pages started) in order.

#include <installer/services.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace installer_test {

using Bytes = std::vector<uint8_t>;

// Windows reads a run of backslashes as one separator and ignores one at the end.
inline std::string Normal(const std::string& path) {
  std::string out;
  for (char c : path)
    if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
  while (out.size() > 1 && out.back() == '\\') out.pop_back();
  return out;
}

class FakeServices : public installer::InstallerServices {
 public:
  std::set<std::string> folders;
  std::map<std::string, Bytes> files;  // normalised path -> contents
  std::map<std::string, Bytes> resources;
  std::map<std::pair<std::string, installer::RegistryView>, std::string> registry;  // key -> default value
  std::set<std::pair<std::string, installer::RegistryView>> keys_without_default;
  std::string documents;
  std::string local_app_data;
  std::size_t write_limit = SIZE_MAX;  // bytes a file may take before the disk is "full"
  std::string write_limit_under;       // the limit holds for files under this folder (empty: all)
  std::set<std::string> read_only;     // normalised paths of files that cannot be replaced or removed
  std::vector<std::string> log;
  std::function<void()> on_process_messages;
  std::function<void()> on_create;  // runs after each file is created
  bool fail_change_folder = false;

  bool FolderExists(const std::string& path) override { return folders.count(Normal(path)) != 0; }
  std::string DocumentsFolder() override { return documents; }

  std::span<const uint8_t> Resource(const std::string& name) override {
    const auto it = resources.find(name);
    if (it == resources.end()) throw installer::PlatformError("Resource \"" + name + "\" not found");
    return it->second;
  }

  class File : public installer::OutputFile {
   public:
    File(FakeServices& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    void Write(std::span<const uint8_t> bytes) override {
      Bytes& content = owner_.files[path_];
      const bool limited = path_.rfind(Normal(owner_.write_limit_under), 0) == 0;
      for (uint8_t b : bytes) {
        if (limited && content.size() >= owner_.write_limit) throw installer::PlatformError("Stream write error");
        content.push_back(b);
      }
    }

   private:
    FakeServices& owner_;
    std::string path_;
  };

  std::unique_ptr<installer::OutputFile> CreateFile(const std::string& path) override {
    const std::string normal = Normal(path);
    const std::size_t cut = normal.rfind('\\');
    const std::string parent = cut == std::string::npos ? "" : normal.substr(0, cut);
    if (folders.count(parent) == 0)
      throw installer::PlatformError("Unable to create file \"" + path + "\": The system cannot find the path specified");
    if (read_only.count(normal))
      throw installer::PlatformError("Unable to create file \"" + path + "\": Access is denied");
    if (held.count(normal))
      throw installer::PlatformError("Unable to create file \"" + path +
                                     "\": The process cannot access the file because it is being used by another process");
    if (denied.count(normal) || (!files.count(normal) && denied.count(parent)))
      throw installer::PlatformError("Unable to create file \"" + path + "\": Access is denied");
    log.push_back("create " + path);
    files[normal].clear();
    if (on_create) on_create();
    return std::make_unique<File>(*this, normal);
  }

  void ProcessMessages() override {
    log.push_back("messages");
    if (on_process_messages) on_process_messages();
  }
  void ChangeFolder(const std::string& path) override {
    if (fail_change_folder || !FolderExists(path)) throw installer::PlatformError("Unable to change directory");
    log.push_back("cd " + path);
  }
  // What a script started through the shell does when it is waited for: the
  // test's stand-in changes the files, then the code is returned (nullopt:
  // it still runs at the limit). Without `shell_script_exit`, the shell
  // hands out no process.
  std::optional<std::optional<uint32_t>> shell_script_exit = std::optional<uint32_t>(0);
  std::function<void()> shell_script_effect;
  std::vector<std::chrono::milliseconds> waits;  // the limits waited with, in order
  class Process : public installer::StartedProcess {
   public:
    explicit Process(FakeServices& owner) : owner_(owner) {}
    std::optional<uint32_t> WaitForEnd(std::chrono::milliseconds limit) override {
      owner_.waits.push_back(limit);
      owner_.log.push_back("wait");
      if (*owner_.shell_script_exit && owner_.shell_script_effect) owner_.shell_script_effect();
      return *owner_.shell_script_exit;
    }

   private:
    FakeServices& owner_;
  };
  std::unique_ptr<installer::StartedProcess> ShellExecute(const std::string& file) override {
    log.push_back("start " + file);
    if (!shell_script_exit) return nullptr;
    return std::make_unique<Process>(*this);
  }
  void MessageBox(const std::string& caption, const std::string& text) override {
    log.push_back("box " + caption + ": " + text);
  }
  void OpenUrl(const std::string& url) override { log.push_back("open " + url); }

  std::optional<std::string> ReadMachineDefault(const std::string& key, installer::RegistryView view) override {
    if (keys_without_default.count({key, view})) return std::string();
    const auto it = registry.find({key, view});
    if (it == registry.end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) override {
    if (unreadable.count(Normal(path)))
      throw installer::PlatformError("Unable to open file \"" + path + "\": Access is denied");
    const auto it = files.find(Normal(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool FileExists(const std::string& path) override { return files.count(Normal(path)) != 0; }
  void RemoveFile(const std::string& path) override {
    if (read_only.count(Normal(path))) throw installer::PlatformError("Unable to remove \"" + path + "\": Access is denied");
    files.erase(Normal(path));
  }
  void CreateFolders(const std::string& path) override {
    const std::string normal = Normal(path);
    // Above the folders the test made, everything is taken to exist already.
    const auto made = [&](const std::string& folder) {
      return folders.count(folder) ||
             std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return f.rfind(folder + "\\", 0) == 0; });
    };
    for (std::size_t at = normal.find('\\'); at != std::string::npos; at = normal.find('\\', at + 1))
      if (!made(normal.substr(0, at))) folders.insert(normal.substr(0, at));
    folders.insert(normal);
  }
  void RemoveFolder(const std::string& path) override {
    const std::string normal = Normal(path);
    const auto inside = [&](const std::string& other) { return other.rfind(normal + "\\", 0) == 0; };
    if (!folders.count(normal) || std::any_of(folders.begin(), folders.end(), inside) ||
        std::any_of(files.begin(), files.end(), [&](const auto& file) { return inside(file.first); }))
      throw installer::PlatformError("Unable to remove the folder \"" + path + "\"");
    folders.erase(normal);
  }
  void MoveFileReplacing(const std::string& from, const std::string& to) override {
    const std::string source = Normal(from), target = Normal(to);
    if (!files.count(source) || !folders.count(target.substr(0, target.rfind('\\'))) || read_only.count(source) ||
        read_only.count(target))
      throw installer::PlatformError("Unable to move \"" + from + "\" to \"" + to + "\"");
    log.push_back("move " + from + " -> " + to);
    Bytes bytes = std::move(files[source]);
    files.erase(source);
    files[target] = std::move(bytes);
  }
  std::string LocalAppDataFolder() override { return local_app_data; }

  // The script "runs": the test's stand-in changes the files, then the code is returned.
  std::optional<uint32_t> script_exit = 0;  // nullopt: cannot be started
  std::function<void()> script_effect;
  std::optional<uint32_t> RunScriptAndWait(const std::string& script, const std::string& folder) override {
    log.push_back("run " + script + " in " + folder);
    if (script_exit && script_effect) script_effect();
    return script_exit;
  }
  bool answer_yes = true;
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    log.push_back("ask " + caption + ": " + text);
    return answer_yes;
  }
  std::string program = "D:\\Downloads\\InstallMorvu_Rosters.exe";
  std::string RunningProgram() override { return program; }
  std::map<std::string, std::vector<installer::RegistryValue>> user_keys;
  void WriteUserKey(const std::string& key, const std::vector<installer::RegistryValue>& values) override {
    auto& held = user_keys[key];
    for (const auto& value : values) {
      std::erase_if(held, [&](const installer::RegistryValue& v) { return v.name == value.name; });
      held.push_back(value);
    }
  }
  void DeleteUserKey(const std::string& key) override { user_keys.erase(key); }
  std::vector<std::string> removed_at_restart;
  void RemoveAtRestart(const std::string& path) override { removed_at_restart.push_back(path); }

  // What the checks before and after an installation see. A path in `held` is
  // open in another program (the game) that lets nobody write it; one in
  // `denied` (a file, or a folder for the new files in it) is refused by the
  // system; one in `unreadable` cannot be read. All normalised paths.
  std::set<std::string> held;
  std::set<std::string> denied;
  std::set<std::string> unreadable;
  WriteBlock ProbeWritable(const std::string& path) override {
    const std::string normal = Normal(path);
    if (files.count(normal)) {
      if (read_only.count(normal)) return WriteBlock::kReadOnly;
      if (held.count(normal)) return WriteBlock::kHeld;
      return denied.count(normal) ? WriteBlock::kDenied : WriteBlock::kNone;
    }
    const std::size_t cut = normal.rfind('\\');
    const std::string folder = folders.count(normal) || cut == std::string::npos ? normal : normal.substr(0, cut);
    if (!folders.count(folder)) return WriteBlock::kNoFolder;
    return denied.count(folder) ? WriteBlock::kDenied : WriteBlock::kNone;
  }
  // Free bytes by folder or drive ("C:"): the longest that holds the path
  // counts, letter case ignored; none, unknown.
  std::map<std::string, uint64_t> free_space;
  std::optional<uint64_t> FreeSpace(const std::string& path) override {
    const auto lower = [](std::string text) {
      for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      return text;
    };
    const std::string normal = lower(Normal(path));
    std::optional<uint64_t> found;
    std::size_t longest = 0;
    for (const auto& [prefix, bytes] : free_space) {
      const std::string key = lower(Normal(prefix));
      const bool holds = normal == key || normal.rfind(key + "\\", 0) == 0;
      if (holds && key.size() >= longest) {
        found = bytes;
        longest = key.size();
      }
    }
    return found;
  }
  std::vector<std::string> ListFiles(const std::string& folder) override {
    std::vector<std::string> names;
    const std::string normal = Normal(folder);
    for (const auto& entry : files) {
      const std::size_t cut = entry.first.rfind('\\');
      if (cut != std::string::npos && cut == normal.size() && entry.first.compare(0, cut, normal) == 0)
        names.push_back(entry.first.substr(cut + 1));
    }
    return names;
  }
  // The run guard. While `other_run_holds`, another run has it: every take
  // fails after its wait. The program's own takes always succeed, as a thread
  // gets a Windows mutex it holds again at once; `run_guards_held` counts those
  // not yet released.
  bool other_run_holds = false;
  int run_guards_held = 0;
  std::vector<std::chrono::milliseconds> run_guard_waits;  // the waits asked for, in order
  class Guard : public installer::RunGuard {
   public:
    explicit Guard(int& held) : held_(held) { ++held_; }
    ~Guard() override { --held_; }

   private:
    int& held_;
  };
  std::unique_ptr<installer::RunGuard> AcquireRunGuard(std::chrono::milliseconds wait) override {
    run_guard_waits.push_back(wait);
    if (other_run_holds) return nullptr;
    return std::make_unique<Guard>(run_guards_held);
  }

  // The files under a folder, by normalised path.
  std::map<std::string, Bytes> FilesUnder(const std::string& folder) const {
    std::map<std::string, Bytes> under;
    for (const auto& [path, bytes] : files)
      if (path.rfind(Normal(folder) + "\\", 0) == 0) under.emplace(path, bytes);
    return under;
  }
};

class FakeView : public installer::MainWindowView {
 public:
  std::string folder = "H:\\Origin\\NHL 09";
  std::vector<std::string> payload;
  std::string script = "BHimport23.bat";
  int progress_max = 100;
  std::vector<int> positions;
  std::vector<bool> enabled_changes;

  std::string GameFolder() override { return folder; }
  void SetGameFolder(const std::string& text) override { folder = text; }
  std::vector<std::string> PayloadFiles() override { return payload; }
  std::string ScriptName() override { return script; }
  void SetProgressMax(int max) override { progress_max = max; }
  void SetProgressPosition(int position) override { positions.push_back(position); }
  void SetInstallEnabled(bool enabled) override { enabled_changes.push_back(enabled); }
};

// The player's machine the stand-ins play: where the game, the documents and
// the local application data are.
inline constexpr const char* kGame = "C:\\Games\\NHL 09";
inline constexpr const char* kDocs = "C:\\users\\me\\Documents\\";
inline constexpr const char* kNhl09 = "C:\\users\\me\\Documents\\NHL09";
inline constexpr const char* kAppData = "C:\\users\\me\\AppData\\Local";
inline constexpr const char* kRoot = "C:\\users\\me\\AppData\\Local\\Morvu Roster 2022-2023";

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string Game(const std::string& relative) { return std::string(kGame) + "\\" + relative; }

}  // namespace installer_test
