// TRichMemo: the system's rich-edit control, read-only; the document waits
// until the window is first shown.

#include <richedit.h>
#include <richole.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "control_kinds.h"
#include "installer/rtf_pictures.h"

namespace installer::win32 {
namespace {

class RichMemoControl : public Control {
 public:
  using Control::Control;

  void Make(const ControlContext& context) {
    hwnd_ = CreateSystemWindow(def_, id_, context, WS_EX_CLIENTEDGE, "RICHEDIT50W",
                               ES_MULTILINE | ES_READONLY | ES_NOHIDESEL | ES_AUTOVSCROLL | WS_VSCROLL);
    // A read-only memo has no use for Tab: let it move the focus on, as
    // in the other controls, rather than keep it in the memo.
    SetWindowSubclass(
        hwnd_,
        [](HWND memo, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) -> LRESULT {
          const LRESULT result = DefSubclassProc(memo, message, wparam, lparam);
          if (message == WM_GETDLGCODE) return result & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
          return result;
        },
        1, 0);
    SendMessageA(hwnd_, EM_SETZOOM, 0, 0);
    SendMessageA(hwnd_, EM_SETEVENTMASK, 0, ENM_CHANGE);
  }

  void SetDocument(std::span<const uint8_t> rtf) { document_ = rtf; }

  void Load() {
    if (loaded_ || !hwnd_) return;
    loaded_ = true;
    StreamIn(document_);
    // Wine's rich edit drops PNG pictures, the kind the notes come with; then
    // the notes go in again with those pictures as bitmaps.
    const std::string_view rtf(reinterpret_cast<const char*>(document_.data()), document_.size());
    if (ObjectCount() < ShownPictureCount(rtf)) {
      const std::string bitmaps = PngPicturesAsBitmaps(rtf);
      if (bitmaps != rtf) StreamIn({reinterpret_cast<const uint8_t*>(bitmaps.data()), bitmaps.size()});
    }
    SendMessageA(hwnd_, EM_SETSEL, 0, 0);
  }

 private:
  void StreamIn(std::span<const uint8_t> rtf) {
    struct Reader {
      std::span<const uint8_t> rest;
    } reader{rtf};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&reader);
    stream.pfnCallback = [](DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) -> DWORD {
      auto* r = reinterpret_cast<Reader*>(cookie);
      const std::size_t n = std::min<std::size_t>(r->rest.size(), static_cast<std::size_t>(wanted));
      std::memcpy(buffer, r->rest.data(), n);
      r->rest = r->rest.subspan(n);
      *given = static_cast<LONG>(n);
      return 0;
    };
    SendMessageA(hwnd_, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  }

  // The pictures and other objects the control holds.
  std::size_t ObjectCount() const {
    IRichEditOle* ole = nullptr;
    if (!SendMessageA(hwnd_, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) || !ole) return 0;
    const LONG count = ole->GetObjectCount();
    ole->Release();
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }

  std::span<const uint8_t> document_;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<Control> MakeRichMemo(const ControlDef& def, int id, const ControlContext& context) {
  auto control = std::make_unique<RichMemoControl>(def, id);
  control->Make(context);
  return control;
}

void SetDocument(Control& memo, std::span<const uint8_t> rtf) { As<RichMemoControl>(memo)->SetDocument(rtf); }
void LoadDocument(Control& memo) { As<RichMemoControl>(memo)->Load(); }

}  // namespace installer::win32
