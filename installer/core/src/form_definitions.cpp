/*
 * Describes the installer's two windows as compile-time tables: a form record refers to an array
 * of control records, and two accessors hand out references to these constants, so callers share
 * static data that needs no setup or release. Event handlers are given as names in strings, which
 * the compiler cannot check against the code that handles them. Positions and sizes are written
 * for 96 dpi, and ScaleToDpi converts such a value to another resolution.
 */
#include "installer/form_definitions.h"

#include "installer/payload_catalogue.h"

// Each control names only the settings it has; the rest keep their defaults.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace installer {
namespace {

// The entries are picked by index, so a file added to kPayloadFiles shows up here only when its
// own line is added. An index past the end of that table does not compile.
constexpr std::string_view kFilesListItems[] = {
    kPayloadFiles[0], kPayloadFiles[1], kPayloadFiles[2], kPayloadFiles[3],
    kPayloadFiles[4], kPayloadFiles[5], kPayloadFiles[6], kPayloadFiles[7],
};

// Designated initializers have to follow the member order of ControlDef. The coordinates belong
// together: BCButton1 ends at 128 + 423 = 551, as does SpeedButton1 at 528 + 23, within the form's
// client width of 599.
constexpr ControlDef kMainControls[] = {
    {.name = "FilesList", .kind = ControlKind::ListBox, .left = 16, .top = 64, .width = 100, .height = 80,
     .visible = false, .items = kFilesListItems, .tab_order = 0, .item_height = 15,
     .on_click = "FilesListClick"},
    {.name = "Image1", .kind = ControlKind::Image, .left = 16, .top = 16, .width = 100, .height = 100},
    {.name = "BitBtn1", .kind = ControlKind::BitBtn, .left = 104, .top = 200, .width = 75, .height = 30,
     .text = "&OK", .tab_order = 1, .button = ButtonKind::Ok, .default_button = true,
     .on_click = "BitBtn1Click"},
    {.name = "BitBtn2", .kind = ControlKind::BitBtn, .left = 448, .top = 200, .width = 75, .height = 30,
     .text = "&Close", .tab_order = 2, .button = ButtonKind::Close},
    {.name = "Label1", .kind = ControlKind::Label, .left = 56, .top = 143, .width = 18, .height = 15,
     .text = "Dir:"},
    {.name = "CestaEdit", .kind = ControlKind::Edit, .left = 88, .top = 136, .width = 432, .height = 23,
     .text = "H:\\Origin\\NHL 09", .tab_order = 3},
    {.name = "SpeedButton1", .kind = ControlKind::SpeedButton, .left = 528, .top = 136, .width = 23,
     .height = 22, .on_click = "SpeedButton1Click"},
    {.name = "StartEdit", .kind = ControlKind::Edit, .left = 200, .top = 192, .width = 232, .height = 23,
     .visible = false, .text = "BHimport23.bat", .tab_order = 4},
    {.name = "BCButton1", .kind = ControlKind::GradientButton, .left = 128, .top = 16, .width = 423,
     .height = 100, .text = "About Morvu Addons", .on_click = "BCButton1Click"},
    {.name = "ECProgressBar1", .kind = ControlKind::ProgressBar, .left = 48, .top = 160, .width = 488,
     .height = 30},
    {.name = "SelectDirectoryDialog1", .kind = ControlKind::FolderDialog, .visible = false},
};

// BitBtn1 also names a button of the main form, so a control's name identifies it only together
// with its form.
constexpr ControlDef kNotesControls[] = {
    {.name = "RichMemo1", .kind = ControlKind::RichMemo, .left = 8, .top = 8, .width = 1072, .height = 466,
     .tab_order = 0, .read_only = true, .on_change = "RichMemo1Change"},
    {.name = "BitBtn1", .kind = ControlKind::BitBtn, .left = 480, .top = 488, .width = 75, .height = 30,
     .text = "&Close", .tab_order = 1, .button = ButtonKind::Close, .modal_result = kModalResultClose},
};

constexpr FormDef kMainForm = {
    .name = "Form1",
    .class_name = "TForm1",
    .caption = "NHL 09 MORVU ROSTER 2022-2023 - Version - Version - 0.9.0 ",
    .client_width = 599,
    .client_height = 235,
    .placement = Placement::ScreenCenter,
    .border = Border::Single,
    .maximize_box = false,
    .on_create = "FormCreate",
    .controls = kMainControls,
};

// Designed placement goes with the left and top given here; the centred main form leaves both at
// their defaults.
constexpr FormDef kNotesForm = {
    .name = "OAddonechForm",
    .class_name = "TOAddonechForm",
    .caption = "About Addons",
    .left = 525,
    .top = 139,
    .client_width = 1096,
    .client_height = 536,
    .placement = Placement::Designed,
    .border = Border::Sizeable,
    .maximize_box = true,
    .controls = kNotesControls,
};

}  // namespace

const FormDef& MainFormDef() { return kMainForm; }
const FormDef& NotesFormDef() { return kNotesForm; }

// Rounds to the nearest whole unit, with halves going away from zero: 15 at 144 dpi is 22.5 and
// gives 23.
int ScaleToDpi(int value, int dpi) {
  // The product is formed in 64 bits, since value * dpi could overflow an int.
  const long long scaled = static_cast<long long>(value) * dpi;
  // Integer division cuts towards zero, so a negative value is negated, rounded and negated back:
  // -15 at 144 dpi gives -23, mirroring the positive case.
  return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : -((-scaled + 48) / 96));
}

}  // namespace installer
