#pragma once
// The main window's two pieces of logic: proposing the game folder when the
// window is made, and the installation behind its OK button.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installer/install_log.h"
#include "installer/services.h"

namespace installer {

inline constexpr const char* kAppPathsKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\nhl2009.exe";

// Replaces the folder text with the game's registered path, when there is one,
// and removes every "\nhl2009.exe" from it (exact letter case).
void DetectGameFolder(MainWindowView& view, InstallerServices& services);

// Backs up what it replaces, writes the payload and starts the refresh script;
// one object per main window. A failure of the system while the payload is
// written rolls the installation back before the error leaves Run.
class Installation {
 public:
  explicit Installation(std::string maker_url) : maker_url_(std::move(maker_url)) {}

  // The OK button's handler. Errors of the system (PlatformError) leave it for
  // the application's error report; the OK button is usable again afterwards.
  // A call made while an installation runs (from the message processing
  // between files) does nothing.
  void Run(MainWindowView& view, InstallerServices& services);

  bool running() const { return running_; }

  // Where the steps of each run go (/LOG); none by default.
  void SetLog(InstallLog* log) { log_ = log; }

  // The bytes of payload the last run wrote, when it wrote all of it (and
  // did not roll back); nullopt otherwise.
  std::optional<uint64_t> installed_bytes() const { return installed_bytes_; }

  // What the last run did with the backup (files backed up, restored by a
  // rollback), one line each.
  const std::vector<std::string>& backup_report() const { return report_; }

 private:
  std::string maker_url_;
  std::vector<std::string> report_;
  InstallLog* log_ = nullptr;
  std::optional<uint64_t> installed_bytes_;
  bool running_ = false;
};

}  // namespace installer
