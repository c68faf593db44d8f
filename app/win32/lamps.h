// The two small indicators the native window paints itself into its owner-drawn statics, as the
// Qt window's lamps.cpp draws them: a terminal's state lamp (a rounded square in the state's
// colour with the state's icon on it) and the watcher's LED. The colours are the form layer's
// (app/form/lamp_colours.h).
#pragma once

#include <windows.h>

#include <array>

class LampPainter {
 public:
  // `dpi`: the window's (the lamps are drawn in 96-DPI pixels, scaled); loads the state icons.
  LampPainter(HINSTANCE instance, int dpi);
  ~LampPainter();
  LampPainter(const LampPainter&) = delete;
  LampPainter& operator=(const LampPainter&) = delete;

  // TermState 0 MASTER, 1 SLAVE, 2 no answer, 3 port closed (anything above: the port-closed
  // white without an icon); -1, not connected: the background alone.
  void PaintStateLamp(HDC dc, const RECT& box, int state) const;
  // Green while the watcher is free (`active`), dark while it works.
  static void PaintLed(HDC dc, const RECT& box, bool active);

 private:
  int Scaled(int pixels) const;

  int dpi_;
  std::array<HICON, 4> icons_{};
  std::array<HBRUSH, 4> brushes_{};
};
