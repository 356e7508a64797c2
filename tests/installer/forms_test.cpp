/*
 * Checks the installer's tables and pure functions without opening a window: how payload file
 * names map to resource names and destinations, what the form definitions contain, and how lengths
 * scale with screen density. The form tests read the same static definitions and the payload list,
 * so a file added to only one of the two lists fails here. No test depends on another or on their
 * order.
 */
#include <installer/form_definitions.h>
#include <installer/payload_catalogue.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using installer::ControlKind;

TEST(PayloadCatalogue, ResourceNamesAndDestinations) {
  // The name is upper-cased and cut at its last dot only: "exhibition.exha.tdb" keeps its inner
  // dot, and ".bat" leaves nothing.
  const std::pair<std::string, std::string> names[] = {
      {"addon_installer23.bat", "ADDON_INSTALLER23"}, {"BHimport23.bat", "BHIMPORT23"},
      {"db.viv", "DB"},                               {"exhibition.exh", "EXHIBITION"},
      {"exhibition.exha.tdb", "EXHIBITION.EXHA"},     {"genbhnhl.exe", "GENBHNHL"},
      {"gfxpak.exe", "GFXPAK"},                       {"IMPBIG.EXE", "IMPBIG"},
      {"a_b-9.txt", "A_B-9"},                         {".bat", ""},
  };
  for (const auto& [file, resource] : names) EXPECT_EQ(installer::ResourceName(file), resource) << file;

  EXPECT_TRUE(installer::GoesToDocuments("exhibition.exh"));
  EXPECT_TRUE(installer::GoesToDocuments("exhibition.exha.tdb"));
  // The match is exact: a capital letter or a trailing blank is enough to make it fail.
  EXPECT_FALSE(installer::GoesToDocuments("Exhibition.exh"));
  EXPECT_FALSE(installer::GoesToDocuments("exhibition.exh "));
  EXPECT_FALSE(installer::GoesToDocuments("db.viv"));
}

TEST(FormDefinitions, TheHiddenControlsCarryTheInstallationsParameters) {
  const installer::FormDef& form = installer::MainFormDef();
  const installer::ControlDef* files = nullptr;
  const installer::ControlDef* start = nullptr;
  for (const auto& c : form.controls) {
    if (c.name == "FilesList") files = &c;
    if (c.name == "StartEdit") start = &c;
  }
  // Fatal, because both pointers are dereferenced below and stay null when no control has the
  // name.
  ASSERT_TRUE(files && start);
  EXPECT_FALSE(files->visible);
  EXPECT_FALSE(start->visible);
  EXPECT_EQ(start->text, "BHimport23.bat");
  // Equal sizes must hold before the loop indexes both lists; the order has to agree too.
  ASSERT_EQ(files->items.size(), installer::kPayloadFiles.size());
  for (std::size_t i = 0; i < files->items.size(); ++i) EXPECT_EQ(files->items[i], installer::kPayloadFiles[i]);
}

TEST(FormDefinitions, VisibleControlsLieInsideTheWindowWithoutOverlapping) {
  for (const installer::FormDef* form : {&installer::MainFormDef(), &installer::NotesFormDef()}) {
    std::vector<const installer::ControlDef*> shown;
    for (const auto& c : form->controls)
      if (c.visible && c.kind != ControlKind::FolderDialog) shown.push_back(&c);
    for (const auto* a : shown) {
      EXPECT_LE(a->left + a->width, form->client_width) << a->name;
      EXPECT_LE(a->top + a->height, form->client_height) << a->name;
      for (const auto* b : shown) {
        if (a == b) continue;
        // Touching edges count as apart: a control ending at 100 may have a neighbour starting at
        // 100.
        const bool apart = a->left + a->width <= b->left || b->left + b->width <= a->left ||
                           a->top + a->height <= b->top || b->top + b->height <= a->top;
        EXPECT_TRUE(apart) << form->name << ": " << a->name << " overlaps " << b->name;
      }
    }
  }
}

TEST(FormDefinitions, ScaleToTheScreensDensity) {
  // Lengths scale by dpi / 96 to the nearest integer: 599 at 144 is 898.5, giving 899, and 235 at
  // 120 is 293.75, giving 294.
  const std::tuple<int, int, int> cases[] = {
      {599, 96, 599}, {599, 144, 899}, {235, 120, 294}, {23, 192, 46}, {0, 144, 0}, {-8, 144, -12},
  };
  for (const auto& [value, dpi, expected] : cases)
    EXPECT_EQ(installer::ScaleToDpi(value, dpi), expected) << value << " at " << dpi;
}

}  // namespace
