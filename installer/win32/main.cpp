// InstallMorvu_Rosters: the add-on's installer.

#include "application.h"
#include "installdideredrosterunit.h"
#include "oaddonechroster.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace installer::win32;
  Application& application = TheApplication();
  application.Initialize();
  application.CreateForm(Form1);
  application.CreateForm(OAddonechForm);
  application.Run();
  return 0;
}
