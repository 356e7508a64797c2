#include "form.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "application.h"
#include "installer/services.h"

namespace installer::win32 {
namespace {

// Control ids start above the dialog ids (IDOK, IDCANCEL...) that the dialog
// manager sends on its own for Enter and Escape.
constexpr int kFirstControlId = 100;

GdiFont MessageFont() {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return GdiFont(CreateFontIndirectA(&metrics.lfMessageFont));
}

int ScreenDpi() {
  const WindowDc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

void RegisterFormClass(std::string_view name, WNDPROC procedure) {
  const std::string class_name(name);
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (GetClassInfoExA(instance, class_name.c_str(), &existing)) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = class_name.c_str();
  // The program's icon, at the sizes the system asks for (one large picture
  // inside the icon container serves both).
  wc.hIcon = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  wc.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (!RegisterClassExA(&wc)) throw PlatformError("Unable to register the window class " + class_name);
}

}  // namespace

Form::Form(const FormDef& def) : def_(def) {}

Form::~Form() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void Form::Bind(std::string_view handler, std::function<void()> code) { handlers_[handler] = std::move(code); }

void Form::Create(HWND owner) {
  // A definition that names a handler the class lacks is a fault of the build,
  // found at the first start rather than at the first click.
  const auto check = [&](std::string_view handler, std::string_view where) {
    if (!handler.empty() && !handlers_.count(handler))
      throw std::logic_error(std::string(def_.class_name) + " has no handler " + std::string(handler) + " for " +
                             std::string(where));
  };
  check(def_.on_create, def_.name);
  for (const ControlDef& c : def_.controls) {
    check(c.on_click, c.name);
    check(c.on_change, c.name);
  }

  dpi_ = ScreenDpi();
  font_ = MessageFont();
  RegisterFormClass(def_.class_name, &Form::Procedure);

  const DWORD style = def_.border == Border::Single
                          ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
                          : WS_OVERLAPPEDWINDOW & ~(def_.maximize_box ? 0 : WS_MAXIMIZEBOX);
  const DWORD ex_style = WS_EX_CONTROLPARENT;
  RECT frame{0, 0, ScaleToDpi(def_.client_width, dpi_), ScaleToDpi(def_.client_height, dpi_)};
  AdjustWindowRectEx(&frame, style | WS_CLIPCHILDREN, FALSE, ex_style);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int left = ScaleToDpi(def_.left, dpi_);
  int top = ScaleToDpi(def_.top, dpi_);
  if (def_.placement == Placement::ScreenCenter) {
    left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }

  hwnd_ = CreateWindowExA(ex_style, std::string(def_.class_name).c_str(), std::string(def_.caption).c_str(),
                          style | WS_CLIPCHILDREN, left, top, width, height, owner, nullptr,
                          GetModuleHandleA(nullptr), this);
  if (!hwnd_) throw PlatformError("Unable to create the window " + std::string(def_.name));

  // Also on the window itself, where the title bar and task switcher look first.
  WNDCLASSEXA registered{};
  registered.cbSize = sizeof registered;
  if (GetClassInfoExA(GetModuleHandleA(nullptr), std::string(def_.class_name).c_str(), &registered)) {
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(registered.hIcon));
    SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(registered.hIconSm));
  }

  const ControlContext context{hwnd_, dpi_, font_.get()};
  int id = kFirstControlId;
  for (const ControlDef& c : def_.controls) controls_.push_back(MakeControl(c, id++, context));
  OrderForTabbing();

  Loaded();
  if (!def_.on_create.empty()) Fire(def_.on_create);
}

Control& Form::Find(std::string_view name) const {
  for (const auto& c : controls_)
    if (c->def().name == name) return *c;
  throw std::logic_error(std::string(def_.name) + " has no control " + std::string(name));
}

// The dialog manager walks the controls in window order; the definition's
// tab order decides it.
void Form::OrderForTabbing() {
  std::vector<Control*> stops;
  for (const auto& c : controls_)
    if (c->hwnd() && c->def().tab_order >= 0) stops.push_back(c.get());
  std::stable_sort(stops.begin(), stops.end(),
                   [](const Control* a, const Control* b) { return a->def().tab_order < b->def().tab_order; });
  HWND after = HWND_TOP;
  for (Control* c : stops) {
    SetWindowPos(c->hwnd(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = c->hwnd();
  }
}

HWND Form::FirstTabStop() const {
  HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  return first && IsChild(hwnd_, first) ? first : nullptr;
}

void Form::Show() {
  if (!hwnd_) return;
  if (!shown_) {
    shown_ = true;
    FirstShow();
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  UpdateWindow(hwnd_);
}

void Form::Hide() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

int Form::ShowModal() {
  if (!hwnd_ || modal_) return 0;
  Application& app = TheApplication();
  std::vector<HWND> disabled;
  for (HWND other : app.FormWindows())
    if (other != hwnd_ && IsWindowEnabled(other)) {
      EnableWindow(other, FALSE);
      disabled.push_back(other);
    }
  modal_ = true;
  modal_result_ = 0;
  Show();
  app.RunModal([&] { return modal_result_ != 0 || !hwnd_; });
  const int result = modal_result_;
  // The others are enabled before this one hides, so that the system hands
  // the activation back to the window that opened it.
  for (HWND other : disabled)
    if (IsWindow(other)) EnableWindow(other, TRUE);
  Hide();
  modal_ = false;
  return result;
}

void Form::Close() {
  if (!hwnd_) return;
  if (modal_) {
    modal_result_ = IDCANCEL;
    return;
  }
  // The window stays while one of its handlers runs (the installation
  // processes messages between files); it closes when the handler is done.
  if (running_handlers_ > 0) {
    close_pending_ = true;
    return;
  }
  if (TheApplication().MainForm() == this)
    DestroyWindow(hwnd_);
  else
    Hide();
}

void Form::Fire(std::string_view handler) {
  const auto it = handlers_.find(handler);
  if (it == handlers_.end()) return;
  ++running_handlers_;
  try {
    it->second();
  } catch (const std::exception& error) {
    TheApplication().ShowException(error);
  }
  --running_handlers_;
  if (running_handlers_ == 0 && close_pending_) {
    close_pending_ = false;
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
  }
}

void Form::Command(int id, int code) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(controls_.size())) return;  // Enter and Escape without a button
  Control& control = *controls_[static_cast<std::size_t>(index)];
  const ControlDef& def = control.def();
  if (code == EN_CHANGE) {
    if (!def.on_change.empty()) Fire(def.on_change);
    return;
  }
  if (code != BN_CLICKED && !(def.kind == ControlKind::ListBox && code == LBN_SELCHANGE)) return;
  // The dialog manager presses the default button on Enter even while it is
  // disabled.
  if (!control.hwnd() || !IsWindowEnabled(control.hwnd()) || !IsWindowVisible(control.hwnd())) return;
  if (!def.on_click.empty()) Fire(def.on_click);
  if (!hwnd_) return;
  if (modal_ && def.modal_result != kModalResultNone)
    modal_result_ = def.modal_result;
  else if (def.button == ButtonKind::Close)
    Close();
}

LRESULT CALLBACK Form::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<Form*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    created->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  return self->Message(message, wparam, lparam);
}

LRESULT Form::Message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case DM_GETDEFID:
      for (const auto& c : controls_)
        if (c->def().default_button) return MAKELRESULT(c->id(), DC_HASDEFID);
      return 0;
    case WM_ACTIVATE:
      // As a dialog does: keep the focused control while another window is
      // active, and give it back on return.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) focus_ = focus;
      } else {
        HWND target = focus_ && IsWindow(focus_) && IsWindowEnabled(focus_) ? focus_ : FirstTabStop();
        if (target) SetFocus(target);
      }
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_DESTROY:
      if (TheApplication().MainForm() == this) PostQuitMessage(0);
      return 0;
    case WM_CTLCOLORSTATIC: {
      // Labels take the window's colour rather than the dialog's.
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
  }
  return DefWindowProcA(hwnd_, message, wparam, lparam);
}

}  // namespace installer::win32
