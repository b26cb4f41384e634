// Fonts in a world of character cells. A font made by FontCreate is a record of what was asked
// for (face, height, width, character set, pitch and family, italic, underline, weight); what a
// cell backend can show of it is a cell of the platform's size with bold and underline. Stock
// fonts 1-16 are the platform's cell font. Handles are numbers above 16, never addresses, so a
// handle that a command string makes up is looked up, not followed.
#pragma once

#include <cstdint>

#include "view/window_defaults.h"

namespace vq {

inline constexpr int kFontFirstHandle = 0x100;
inline constexpr int kStockFontCount = 16;

// What a font looks like on the cell surface: the cell size in virtual pixels and the cell
// attribute bits (platform/cell_grid.h: bold 1, underline 2) to draw its text with.
struct FontLook {
  int cellWidth = 8;
  int cellHeight = 16;
  uint8_t cellAttrs = 0;
};
// The look of a window's font (stock number, or handle when the stock number is 0). An unknown
// handle looks like the fixed stock font.
FontLook FontLookOf(const WindowFont& font);

// True for a handle FontCreate returned.
bool FontKnown(uint32_t handle);
// Remembers a handle as in use (selected into a window, the message line or the defaults), so
// that it is released when the editor ends.
void FontRemember(uint32_t handle);
// The message line's font.
const WindowFont& MessageLineFont();

// Forgets every font (the state of a fresh process).
void FontsReset();

}  // namespace vq
