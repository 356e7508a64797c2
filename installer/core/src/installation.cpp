#include "installer/installation.h"

#include "installer/backup.h"
#include "installer/payload_catalogue.h"

namespace installer {
namespace {

constexpr std::string_view kExeSuffix = "\\nhl2009.exe";

std::string RemoveAll(std::string text, std::string_view what) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
    out.append(text, from, at - from);
  out.append(text, from);
  return out;
}

void WarnMissingFolder(InstallerServices& services, const std::string& folder) {
  services.MessageBox("Warging", "Directory " + folder + " not exist!");
}

}  // namespace

void DetectGameFolder(MainWindowView& view, InstallerServices& services) {
  std::optional<std::string> registered = services.ReadMachineDefault(kAppPathsKey, RegistryView::Default);
  if (!registered) registered = services.ReadMachineDefault(kAppPathsKey, RegistryView::Bits32);
  if (registered) view.SetGameFolder(*registered);
  view.SetGameFolder(RemoveAll(view.GameFolder(), kExeSuffix));
}

void Installation::Run(MainWindowView& view, InstallerServices& services) {
  // The message processing between files can deliver another click (or Enter)
  // to this handler; a second pass would start the script twice over the same
  // archives.
  if (running_) return;
  running_ = true;
  view.SetInstallEnabled(false);
  struct Finish {
    Installation& self;
    MainWindowView& view;
    ~Finish() {
      self.running_ = false;
      view.SetInstallEnabled(true);
    }
  } finish{*this, view};

  const std::string folder = view.GameFolder();
  if (!services.FolderExists(folder)) {
    WarnMissingFolder(services, folder);
    return;
  }
  const std::string documents = services.DocumentsFolder();

  const std::vector<std::string> files = view.PayloadFiles();
  view.SetProgressMax(static_cast<int>(files.size()) - 1);
  // Everything this installation and its refresh script change is copied
  // aside before the first file is replaced, so that a failure part way can
  // put the folders back as they were: a new db.viv with stale headers may
  // keep the game from starting.
  BackupSet backup(services, UserDataFolder(services));
  std::vector<std::string> written;
  try {
    backup.Prepare(InstallationFiles(folder, documents, files));
    for (std::size_t index = 0; index < files.size(); ++index) {
      view.SetProgressPosition(static_cast<int>(index));
      const std::string& file = files[index];
      const std::span<const uint8_t> bytes = services.Resource(ResourceName(file));
      // The folder is read anew for every file; one changed meanwhile gets
      // its backup now.
      const TrackedFile target = PayloadFile(view.GameFolder(), documents, file);
      if (!backup.Covers(target.path)) backup.Prepare({target});
      written.push_back(target.path);
      services.CreateFile(target.path)->Write(bytes);
      services.ProcessMessages();
    }
  } catch (const PlatformError&) {
    backup.Rollback();
    report_ = backup.report();
    throw;
  }
  backup.RecordAfter(written);
  backup.Commit();
  report_ = backup.report();

  const std::string after = view.GameFolder();
  if (!services.FolderExists(after)) {
    WarnMissingFolder(services, after);
    return;
  }
  // The refresh script changes the folder it is started in; when the user
  // typed another one meanwhile, its files get their backup too.
  const std::string script_folder = view.GameFolder();
  if (script_folder != folder) {
    backup.Prepare(InstallationFiles(script_folder, documents, {}));
    backup.Commit();
  }
  services.ChangeFolder(script_folder);
  services.ShellExecute(view.ScriptName());
  services.MessageBox("Thank you", "Thanks for Addons install - Morvu Addons");
  services.OpenUrl(maker_url_);
}

}  // namespace installer
