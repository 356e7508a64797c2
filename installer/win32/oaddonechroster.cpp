#include "oaddonechroster.h"

namespace installer::win32 {

TOAddonechForm* OAddonechForm = nullptr;

// The document travels in the program's resources beside the window
// definitions.
constexpr const char* kNotesResource = "RELEASE_NOTES";

TOAddonechForm::TOAddonechForm() : Form(NotesFormDef()) {
  Bind("RichMemo1Change", [this] { RichMemo1Change(); });
}

void TOAddonechForm::Loaded() {
  HRSRC found = FindResourceA(nullptr, kNotesResource, MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (data) SetDocument(Find("RichMemo1"), {static_cast<const uint8_t*>(data), SizeofResource(nullptr, found)});
}

// Loading once, at the first showing, keeps the scroll position and the
// selection from one showing to the next.
void TOAddonechForm::FirstShow() { LoadDocument(Find("RichMemo1")); }

void TOAddonechForm::RichMemo1Change() {}

}  // namespace installer::win32
