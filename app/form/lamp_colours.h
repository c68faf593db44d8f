// The colours of the window's two kinds of lamp, one table for every window that draws them:
// a terminal's state lamp (MASTER lime, SLAVE aqua, no answer red, port closed white) and the
// watcher's LED (a light centre and a darker rim; green while the watcher is free, dark while
// it works).
#pragma once

#include <cstdint>

struct LampColour {
  uint8_t red, green, blue;
};

// TermState 0..3; anything else is the port-closed white.
constexpr LampColour StateLampColour(int state) {
  switch (state) {
    case 0:
      return {0x00, 0xFF, 0x00};
    case 1:
      return {0x00, 0xFF, 0xFF};
    case 2:
      return {0xFF, 0x00, 0x00};
    default:
      return {0xFF, 0xFF, 0xFF};
  }
}

struct LedColours {
  LampColour centre, rim;
};
constexpr LedColours kLedActive{{0xC0, 0xFF, 0xC0}, {0x00, 0xC0, 0x00}};
constexpr LedColours kLedIdle{{0x40, 0x60, 0x40}, {0x10, 0x30, 0x10}};
