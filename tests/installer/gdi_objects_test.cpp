// The installer front end's holders for GDI objects, on a memory DC: what a
// scope took is given back when it ends, so that nothing stays selected and
// nothing leaks.

#include "gdi_objects.h"

#include <gtest/gtest.h>

#include <utility>

namespace installer::win32 {
namespace {

TEST(GdiObjects, SelectionsGiveBackWhatTheyReplacedInReverseOrder) {
  const MemoryDc dc(nullptr);
  ASSERT_NE(dc.get(), nullptr);
  const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_PEN);
  const GdiPen outer(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
  const GdiPen inner(CreatePen(PS_SOLID, 2, RGB(0, 0, 255)));
  {
    const Selection first(dc.get(), outer.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), outer.get());
    {
      const Selection second(dc.get(), inner.get());
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), inner.get());
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), outer.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), original);
}

// An object still selected into a DC is not deleted; declared before its
// selection, the owner deletes it after the DC has let go.
TEST(GdiObjects, OwnersDeleteWhatTheyHoldOnceTheDcHasLetGo) {
  HGDIOBJ brush_handle = nullptr;
  HGDIOBJ font_handle = nullptr;
  HDC dc_handle = nullptr;
  {
    const MemoryDc dc(nullptr);
    dc_handle = dc.get();
    const GdiBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
    const GdiFont font(CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial"));
    brush_handle = brush.get();
    font_handle = font.get();
    const Selection brush_selection(dc.get(), brush.get());
    const Selection font_selection(dc.get(), font.get());
    EXPECT_EQ(GetObjectType(brush_handle), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(font_handle), static_cast<DWORD>(OBJ_FONT));
    EXPECT_EQ(GetObjectType(dc_handle), static_cast<DWORD>(OBJ_MEMDC));
  }
  EXPECT_EQ(GetObjectType(brush_handle), 0u);
  EXPECT_EQ(GetObjectType(font_handle), 0u);
  EXPECT_EQ(GetObjectType(dc_handle), 0u);
}

TEST(GdiObjects, AMovedOwnerPassesItsObjectOnAndAReplacedOneIsDeleted) {
  GdiBrush first(CreateSolidBrush(RGB(10, 20, 30)));
  const HGDIOBJ first_handle = first.get();
  GdiBrush holder(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(holder.get(), first_handle);
  EXPECT_EQ(GetObjectType(first_handle), static_cast<DWORD>(OBJ_BRUSH));

  holder = GdiBrush(CreateSolidBrush(RGB(40, 50, 60)));
  EXPECT_EQ(GetObjectType(first_handle), 0u);
  EXPECT_EQ(GetObjectType(holder.get()), static_cast<DWORD>(OBJ_BRUSH));
}

}  // namespace
}  // namespace installer::win32
