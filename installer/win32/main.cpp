// InstallMorvu_Rosters: the add-on's installer.

#include <string>

#include "application.h"
#include "installdideredrosterunit.h"
#include "installer/command_line.h"
#include "installer/exit_codes.h"
#include "installer/install_log.h"
#include "installer/silent_install.h"
#include "oaddonechroster.h"
#include "win32_services.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  using namespace installer;
  using namespace installer::win32;
  const std::string raw = command_line ? command_line : "";
  CommandLine options = ParseCommandLine(raw);
  if (!options.ok()) RecoverSilentAndLog(options, raw);
  InstallLog log;
  if (options.log_file) log = InstallLog(AppendToFile(*options.log_file));
  log.Options(raw, options);

  Application& application = TheApplication();
  if (!options.ok()) {
    if (!options.silent)
      MessageBoxA(nullptr, CommandLineErrorText(options).c_str(), application.Title().c_str(), MB_OK | MB_ICONERROR);
    log.Finished(ExitCode::kBadOption);
    return ToInt(ExitCode::kBadOption);
  }
  if (options.help) {
    if (!options.silent)
      MessageBoxA(nullptr, HelpText().c_str(), application.Title().c_str(), MB_OK | MB_ICONINFORMATION);
    log.Finished(ExitCode::kSuccess);
    return ToInt(ExitCode::kSuccess);
  }
  if (options.silent || options.uninstall) {
    // No window of the program's own: message boxes have no owner.
    Win32InstallerServices services([]() -> HWND { return nullptr; });
    const ExitCode code =
        options.uninstall ? Uninstall(options.silent, services, log) : InstallSilently(options, services, log);
    return ToInt(code);
  }

  application.Initialize();
  application.CreateForm(Form1);
  application.CreateForm(OAddonechForm);
  // After the registry's proposal, which the form made when it was created.
  if (Form1 && options.folder) Form1->SetGameFolder(*options.folder);
  if (Form1) Form1->SetLog(&log, log.enabled() ? *options.log_file : std::string());
  application.Run();
  // The window is gone; the process stays, without one, until the refresh
  // scripts it started have ended, so that the backup knows what they left.
  return ToInt(Form1 ? Form1->AwaitScripts() : ExitCode::kSuccess);
}
