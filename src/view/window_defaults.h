// The settings every new editing window starts with: its colours, font, keymap, flags, display
// options and margins. They live in the model window state, which SysSetDefault writes field by
// field and which the window code copies into each window it creates (and overwrites as a whole
// when the current window becomes the model).
#pragma once

#include <cstdint>

namespace vq {

// The colour attributes of a window, in the order the window record keeps them. Each is one byte:
// background palette index in the high four bits, foreground in the low four.
struct WindowColours {
  uint8_t text = 0xF0;
  uint8_t selection = 0x0F;
  uint8_t lineNumbers = 0xF4;
  uint8_t insertedLines = 0xFC;
  uint8_t comments = 0xF3;
  uint8_t diffAdd = 0x0E;
  uint8_t diffDel = 0x0F;
  uint8_t keywords = 0xF1;
  uint8_t modifiedLines = 0xF9;
  uint8_t alternates[9] = {0xF4, 0xF6, 0xF2, 0xFC, 0, 0, 0, 0, 0};
};

// A window's font: a stock font number (1-16), or a font handle from FontCreate with stock 0.
struct WindowFont {
  int32_t stock = kStockOemFixed;
  uint32_t handle = 0;
  static constexpr int32_t kStockOemFixed = 10;
};

struct WindowDefaults {
  WindowColours colours;
  WindowFont font;
  uint32_t keymap = 0;     // a window-local keymap handle; 0 none
  uint32_t sysFlags = 0;   // WINDOW_ flags for a window created without arguments
  uint32_t userFlags = 0;  // stored as given
  int32_t hInc = 8;        // horizontal scroll increment, 1..32766
  uint8_t visEof = 0;
  uint8_t visEol = 0;
  uint8_t visElision = 0;  // the separator option: always cleared
  uint8_t visSpaces = 0;
  uint8_t visTabs = 0;
  uint8_t visVirtLines = 0;
  uint8_t visVirtSpaces = 0;
  uint16_t marginColumn = 0;  // 0: no guide
  int32_t leftMargin = 0;
};

// The model window state's defaults (compiled-in values until changed). The window code copies
// it into a new window; WinSetModelWindow assigns the current window's values to it.
WindowDefaults& ModelWindowDefaults();
// Back to the compiled-in values (start-up and tests).
void ResetModelWindowDefaults();

}  // namespace vq
