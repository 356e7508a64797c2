#pragma once
// Drives the installer as a user does, from another Windows program: starts it,
// finds its windows by class and caption, types into the folder box, clicks
// buttons, reads and answers its message boxes, and follows the programs it
// starts. Used by the installer's window tests and by the demonstration.

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace automation {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline constexpr auto kPatience = std::chrono::seconds(60);
inline constexpr const char* kMainCaption = "NHL 09 MORVU ROSTER 2022-2023 - Version - Version - 0.9.0 ";

inline Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline bool WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::duration patience = kPatience,
                    std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

inline std::string ClassOf(HWND hwnd) {
  char name[128] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

inline std::string TextOf(HWND hwnd) {
  std::string text(static_cast<std::size_t>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
  text.resize(static_cast<std::size_t>(SendMessageA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

inline std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM out) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

inline HWND Child(HWND parent, const std::function<bool(HWND)>& match) {
  for (HWND child : Children(parent))
    if (match(child)) return child;
  return nullptr;
}

// A box that a process shows: its caption and the texts of its labels.
struct Box {
  HWND hwnd = nullptr;
  std::string caption;
  std::string text;
};

// What the screen shows in a rectangle (screen coordinates): rows from the
// top, pixels as 0xRRGGBB.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
};

inline Capture CaptureScreen(const RECT& r) {
  Capture capture;
  capture.width = std::max(0, static_cast<int>(r.right - r.left));
  capture.height = std::max(0, static_cast<int>(r.bottom - r.top));
  capture.pixels.resize(static_cast<std::size_t>(capture.width) * capture.height);
  if (capture.pixels.empty()) return capture;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof info.bmiHeader, capture.width, -capture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, capture.width, capture.height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  std::memcpy(capture.pixels.data(), bits, capture.pixels.size() * 4);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return capture;
}

// Saves what the screen shows of a window as a BMP file, to look at; after a
// moment, so that a window just shown has painted.
inline void Screenshot(HWND hwnd, const std::string& file) {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  RECT r;
  GetWindowRect(hwnd, &r);
  const Capture capture = CaptureScreen(r);
  BITMAPINFOHEADER header{sizeof header, capture.width, -capture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const DWORD size = static_cast<DWORD>(capture.pixels.size() * 4);
  BITMAPFILEHEADER head{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header + size), 0, 0,
                        sizeof(BITMAPFILEHEADER) + sizeof header};
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&head), sizeof head);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(capture.pixels.data()), size);
}

// One run of the installer, ended when the object goes.
class Installer {
 public:
  // With `arguments`, the program's command line after its name; with
  // `with_window` false, no main window is waited for (an unattended run, or
  // one that only shows a message box).
  explicit Installer(const std::string& exe, const std::string& arguments = {}, bool with_window = true) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
    started_ = CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_) != FALSE;
    if (started_ && with_window)
      WaitFor([&] {
        main_ = FindWindowA("TForm1", kMainCaption);
        return main_ && IsWindowVisible(main_);
      });
  }
  ~Installer() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  HWND main() const { return main_; }
  DWORD id() const { return process_.dwProcessId; }

  HWND Control(const char* window_class, const std::function<bool(HWND)>& also = {}) const {
    return Child(main_, [&](HWND c) { return ClassOf(c) == window_class && (!also || also(c)); });
  }
  HWND FolderEdit() const { return Control("Edit", [](HWND c) { return IsWindowVisible(c) != FALSE; }); }
  HWND Button(const char* caption) const {
    return Control("Button", [&](HWND c) { return TextOf(c) == caption; });
  }

  // The first visible dialog-class window of this process with that caption
  // (all when empty), with the texts of its labels joined by line ends.
  Box WaitForBox(const std::string& caption = {}) const {
    Box box;
    WaitFor([&] {
      box.hwnd = nullptr;
      struct Search {
        DWORD pid;
        const std::string* caption;
        HWND found;
      } search{id(), &caption, nullptr};
      EnumWindows(
          [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid != s->pid || !IsWindowVisible(w) || ClassOf(w) != "#32770") return TRUE;
            if (!s->caption->empty() && TextOf(w) != *s->caption) return TRUE;
            s->found = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&search));
      box.hwnd = search.found;
      return box.hwnd != nullptr;
    });
    if (!box.hwnd) return box;
    box.caption = TextOf(box.hwnd);
    for (HWND c : Children(box.hwnd)) {
      if (ClassOf(c) != "Static" || TextOf(c).empty()) continue;
      if (!box.text.empty()) box.text += '\n';
      box.text += TextOf(c);
    }
    return box;
  }

  // Presses a box's button by its command id, as a click on it would.
  static void Answer(const Box& box, int command) {
    PostMessageA(box.hwnd, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    WaitFor([&] { return !IsWindow(box.hwnd) || !IsWindowVisible(box.hwnd); });
  }

  void Type(const std::string& folder) const {
    SendMessageA(FolderEdit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  }
  void Click(HWND button) const { PostMessageA(button, BM_CLICK, 0, 0); }

  // Waits for the end of the program; its exit status, or -1 if it goes on.
  int WaitForExit(std::chrono::steady_clock::duration patience = kPatience) const {
    if (!WaitFor([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, patience)) return -1;
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return static_cast<int>(status);
  }

  bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

  // The programs this one has started, by executable name.
  std::vector<std::string> StartedPrograms() const {
    std::vector<std::string> names;
    for (const PROCESSENTRY32& entry : Processes())
      if (entry.th32ParentProcessID == id()) names.push_back(entry.szExeFile);
    return names;
  }

  // What this one has started, and what those started, and so on.
  std::vector<PROCESSENTRY32> Descendants() const {
    const std::vector<PROCESSENTRY32> all = Processes();
    std::vector<PROCESSENTRY32> found;
    std::vector<DWORD> parents{id()};
    for (std::size_t i = 0; i < parents.size(); ++i)
      for (const PROCESSENTRY32& entry : all)
        if (entry.th32ParentProcessID == parents[i] &&
            std::find(parents.begin(), parents.end(), entry.th32ProcessID) == parents.end()) {
          found.push_back(entry);
          parents.push_back(entry.th32ProcessID);
        }
    return found;
  }

  // Whether a program of that executable name (any letter case) still runs
  // among the descendants.
  bool DescendantRuns(const std::string& exe) const {
    for (const PROCESSENTRY32& entry : Descendants())
      if (_stricmp(entry.szExeFile, exe.c_str()) == 0) return true;
    return false;
  }

  // Ends what this one has started, and what those started: the refresh
  // script waits for a key at its end, in the game folder that the test
  // removes.
  void EndStartedPrograms() const {
    for (const PROCESSENTRY32& entry : Descendants()) {
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
      if (!process) continue;
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 10000);
      CloseHandle(process);
    }
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
  HWND main_ = nullptr;

  static std::vector<PROCESSENTRY32> Processes() {
    std::vector<PROCESSENTRY32> all;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
      all.push_back(entry);
    CloseHandle(snapshot);
    return all;
  }
};

}  // namespace automation
