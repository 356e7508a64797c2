#include "installdideredrosterunit.h"

#include <wrl/client.h>

#include "application.h"
#include "installer/picture.h"
#include "oaddonechroster.h"

#ifndef MORVU_MAKER_URL
#error "MORVU_MAKER_URL, the maker's web page, is a setting of the build"
#endif

namespace installer::win32 {

TForm1* Form1 = nullptr;

namespace {

HWND MainWindow() { return Form1 ? Form1->Handle() : nullptr; }

// The folder picker: the system's file dialog in its folder mode, every other
// setting left as the system has it. Empty when the user cancels.
std::string PickFolder(HWND owner) {
  Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
    return {};
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  if (FAILED(dialog->Show(owner))) return {};
  Microsoft::WRL::ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(&item))) return {};
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return {};
  const int length = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
  std::string folder(length > 0 ? static_cast<std::size_t>(length - 1) : 0, '\0');
  if (length > 1) WideCharToMultiByte(CP_ACP, 0, path, -1, folder.data(), length, nullptr, nullptr);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

TForm1::TForm1() : Form(MainFormDef()), services_(&MainWindow), installation_(MORVU_MAKER_URL) {
  Bind("FormCreate", [this] { FormCreate(); });
  Bind("SpeedButton1Click", [this] { SpeedButton1Click(); });
  Bind("BitBtn1Click", [this] { BitBtn1Click(); });
  Bind("BCButton1Click", [this] { BCButton1Click(); });
  Bind("FilesListClick", [this] { FilesListClick(); });
  Bind("Button1Click", [this] { Button1Click(); });
  Bind("BitBtn3Click", [this] { BitBtn3Click(); });
}

void TForm1::Loaded() {
  // The logo is supplied content; a build without a readable one shows the
  // window's colour in its place.
  try {
    if (auto logo = DecodeJpeg(services_.Resource("LOGO"))) SetPicture(Find("Image1"), *logo);
  } catch (const PlatformError&) {
  }
}

void TForm1::FormCreate() { DetectGameFolder(*this, services_); }

void TForm1::SpeedButton1Click() {
  const std::string folder = PickFolder(Handle());
  if (!folder.empty()) Find("CestaEdit").SetText(folder);
}

void TForm1::SetLog(InstallLog* log, const std::string& file) { installation_.SetLog(log, file); }

void TForm1::BitBtn1Click() {
  try {
    installation_.Run(*this, services_);
  } catch (const PlatformError& error) {
    // The system's report comes first, as for any error; what the failure
    // means for the player follows once it is answered.
    TheApplication().ShowException(error);
    installation_.FollowUpFailure(*this, services_);
  }
}

ExitCode TForm1::AwaitScripts() { return installation_.AwaitScripts(services_, kScriptWaitLimit); }

void TForm1::BCButton1Click() {
  if (OAddonechForm) OAddonechForm->ShowModal();
}

void TForm1::FilesListClick() {}
void TForm1::Button1Click() {}
void TForm1::BitBtn3Click() {}

std::string TForm1::GameFolder() { return Find("CestaEdit").Text(); }
void TForm1::SetGameFolder(const std::string& text) { Find("CestaEdit").SetText(text); }

std::vector<std::string> TForm1::PayloadFiles() {
  HWND list = Find("FilesList").hwnd();
  std::vector<std::string> items;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, i, 0);
    std::string item(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    const LRESULT got = SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    items.push_back(item);
  }
  return items;
}

std::string TForm1::ScriptName() { return Find("StartEdit").Text(); }
void TForm1::SetProgressMax(int max) { SetProgressRange(Find("ECProgressBar1"), max); }
void TForm1::SetProgressPosition(int position) { installer::win32::SetProgressPosition(Find("ECProgressBar1"), position); }

void TForm1::SetInstallEnabled(bool enabled) {
  HWND ok = Find("BitBtn1").hwnd();
  // A disabled button cannot keep the focus: the folder box holds it
  // meanwhile, and the button gets it back when it returns, so that the
  // keyboard goes on working.
  if (!enabled && GetFocus() == ok) {
    refocus_ok_ = true;
    SetFocus(Find("CestaEdit").hwnd());
  }
  EnableWindow(ok, enabled);
  if (enabled && refocus_ok_) {
    refocus_ok_ = false;
    if (GetFocus() == Find("CestaEdit").hwnd()) SetFocus(ok);
  }
}

}  // namespace installer::win32
