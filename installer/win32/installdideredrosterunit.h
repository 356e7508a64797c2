#pragma once
// The main window, Form1: the game folder, the logo, the release-notes button,
// and the installation behind OK.

#include <string>
#include <vector>

#include "form.h"
#include "installer/installation.h"
#include "win32_services.h"

namespace installer::win32 {

class TForm1 : public Form, public MainWindowView {
 public:
  TForm1();

  void FormCreate();
  void SpeedButton1Click();
  void BitBtn1Click();
  void BCButton1Click();
  void FilesListClick();
  void Button1Click();
  void BitBtn3Click();

  // What the installation reads and sets.
  std::string GameFolder() override;
  void SetGameFolder(const std::string& text) override;
  std::vector<std::string> PayloadFiles() override;
  std::string ScriptName() override;
  void SetProgressMax(int max) override;
  void SetProgressPosition(int position) override;
  void SetInstallEnabled(bool enabled) override;

  // Where the steps of each installation go (/LOG, `file` its path).
  void SetLog(InstallLog* log, const std::string& file);

  // After the window has closed: waits for the refresh scripts its
  // installations started and records what they left (Installation::AwaitScripts).
  ExitCode AwaitScripts();

 protected:
  void Loaded() override;

 private:
  Win32InstallerServices services_;
  Installation installation_;
  bool refocus_ok_ = false;
};

extern TForm1* Form1;

}  // namespace installer::win32
