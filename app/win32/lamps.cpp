/*
 * Draws a state lamp or an LED into a device context handed in by the caller, first filling the
 * whole box so that nothing of an earlier state shows through. The icons and brushes of the four
 * states are made once in the constructor, reused by each PaintStateLamp and freed in the
 * destructor. PaintLed is static and makes its own pen and brushes for the length of one call.
 */
#include "app/win32/lamps.h"

#include <algorithm>

#include "app/form/lamp_colours.h"
#include "app/win32/resource_ids.h"

namespace {

constexpr int kIconSize = 24;
constexpr int kIconInset = 4;  // the state icon lies on its lamp, 4 pixels in
constexpr int kCorner = 12;

COLORREF ToColorref(LampColour colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

}  // namespace

LampPainter::LampPainter(HINSTANCE instance, int dpi) : dpi_(dpi) {
  for (int k = 0; k < 4; ++k) {
    icons_[k] = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(KALMIRA_ICON_STATE0 + k),
                                              IMAGE_ICON, Scaled(kIconSize), Scaled(kIconSize), 0));
    brushes_[k] = CreateSolidBrush(ToColorref(StateLampColour(k)));
  }
}

LampPainter::~LampPainter() {
  for (HICON icon : icons_) DestroyIcon(icon);
  for (HBRUSH brush : brushes_) DeleteObject(brush);
}

int LampPainter::Scaled(int pixels) const {
  // MulDiv rounds to the nearest pixel: the 24-pixel icon becomes 36 at 144 DPI.
  return MulDiv(pixels, dpi_, 96);
}

void LampPainter::PaintStateLamp(HDC dc, const RECT& box, int state) const {
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  if (state < 0) return;
  const HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  // A state of 7 takes brush 3; the icon test below compares the unclamped state, so such a lamp
  // stays without a picture.
  const HGDIOBJ old_brush = SelectObject(dc, brushes_[std::clamp(state, 0, 3)]);
  RoundRect(dc, box.left, box.top, box.right, box.bottom, Scaled(kCorner), Scaled(kCorner));
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  if (state <= 3 && icons_[state] != nullptr) {
    DrawIconEx(dc, box.left + Scaled(kIconInset), box.top + Scaled(kIconInset), icons_[state],
               Scaled(kIconSize), Scaled(kIconSize), 0, nullptr, DI_NORMAL);
  }
}

void LampPainter::PaintLed(HDC dc, const RECT& box, bool active) {
  // A bulb: its rim, and a lighter centre towards the upper left.
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  const LedColours& colours = active ? kLedActive : kLedIdle;
  const HBRUSH rim = CreateSolidBrush(ToColorref(colours.rim));
  const HBRUSH centre = CreateSolidBrush(ToColorref(colours.centre));
  const HPEN edge = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
  const HGDIOBJ old_pen = SelectObject(dc, edge);
  const HGDIOBJ old_brush = SelectObject(dc, rim);
  Ellipse(dc, box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, centre);
  const int size = box.right - box.left;
  // In a box 16 pixels wide this spans offsets 4 to 9, up and left of the middle.
  Ellipse(dc, box.left + size / 4, box.top + size / 4, box.left + size / 2 + 1,
          box.top + size / 2 + 1);
  // GDI does not delete a pen or brush that is still selected, so the old ones go back first.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(edge);
  DeleteObject(centre);
  DeleteObject(rim);
}
