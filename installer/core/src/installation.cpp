#include "installer/installation.h"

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
  for (std::size_t index = 0; index < files.size(); ++index) {
    view.SetProgressPosition(static_cast<int>(index));
    const std::string& file = files[index];
    const std::span<const uint8_t> bytes = services.Resource(ResourceName(file));
    const std::string path =
        GoesToDocuments(file) ? documents + "\\NHL09\\" + file : view.GameFolder() + "\\" + file;
    services.CreateFile(path)->Write(bytes);
    services.ProcessMessages();
  }

  const std::string after = view.GameFolder();
  if (!services.FolderExists(after)) {
    WarnMissingFolder(services, after);
    return;
  }
  services.ChangeFolder(view.GameFolder());
  services.ShellExecute(view.ScriptName());
  services.MessageBox("Thank you", "Thanks for Addons install - Morvu Addons");
  services.OpenUrl(maker_url_);
}

}  // namespace installer
