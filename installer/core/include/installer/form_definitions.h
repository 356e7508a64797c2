#pragma once
// The installer's two windows as stored definitions: every control with its
// kind, place, size and settings, in pixels at 96 dots per inch. The front end
// builds the windows from these and scales them to the screen when it does.

#include <span>
#include <string_view>

namespace installer {

enum class ControlKind {
  ListBox,         // TListBox
  Image,           // TImage, picture stretched to the control, anti-aliased
  BitBtn,          // TBitBtn, a button with the platform's glyph for its kind
  Label,           // TLabel
  Edit,            // TEdit, one line
  SpeedButton,     // TSpeedButton, flat, with a glyph
  GradientButton,  // TBCButton
  ProgressBar,     // TECProgressBar
  FolderDialog,    // TSelectDirectoryDialog, not a window of its own
  RichMemo,        // TRichMemo
};

enum class ButtonKind { None, Ok, Close };

// Modal results a button hands to its window.
inline constexpr int kModalResultNone = 0;
inline constexpr int kModalResultClose = 11;

struct ControlDef {
  std::string_view name;
  ControlKind kind;
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  std::string_view text;                    // caption or edit text
  std::span<const std::string_view> items;  // list box items, in order
  int tab_order = -1;                       // -1: not a tab stop
  ButtonKind button = ButtonKind::None;
  bool default_button = false;  // Enter presses it
  int modal_result = kModalResultNone;
  int item_height = 0;
  bool read_only = false;
  std::string_view on_click;   // handler name, empty for none
  std::string_view on_change;  // handler name, empty for none
};

enum class Placement { ScreenCenter, Designed };
enum class Border { Single, Sizeable };

struct FormDef {
  std::string_view name;
  std::string_view class_name;
  std::string_view caption;
  int left = 0, top = 0;  // used with Placement::Designed
  int client_width = 0, client_height = 0;
  Placement placement = Placement::ScreenCenter;
  Border border = Border::Single;
  bool maximize_box = false;
  std::string_view on_create;  // handler name, empty for none
  std::span<const ControlDef> controls;  // in creation order
};

const FormDef& MainFormDef();   // Form1, TForm1
const FormDef& NotesFormDef();  // OAddonechForm, TOAddonechForm

// A length designed at 96 dots per inch, at `dpi`, rounded to the nearest pixel.
int ScaleToDpi(int value, int dpi);

}  // namespace installer
