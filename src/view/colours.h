// The colour side of the display: the 16-entry palette every colour attribute indexes, the
// message line's colours, the window colour functions, the attribute planes of buffers as the
// renderer reads them, and the links through which these reach the editing windows.
#pragma once

#include <cstdint>

#include "store/block_store.h"
#include "velquill/api.h"
#include "view/window_defaults.h"

namespace vq {

// --- Palette ------------------------------------------------------------------------------------
// The 24-bit 0xRRGGBB colour of a palette index (0-15; the index is masked).
uint32_t PaletteColour(int index);
// The foreground and background colours of a colour attribute.
inline uint32_t AttributeForeground(int attribute) {
  return PaletteColour(attribute & 0x0F);
}
inline uint32_t AttributeBackground(int attribute) {
  return PaletteColour((attribute >> 4) & 0x0F);
}
// Counts palette changes: a painter that caches colours compares it.
uint32_t PaletteGeneration();

// The colour of difference-listing lines marked '+' (added) or '-': the current window's, or the
// model window's while there is no window.
int ListingColour(bool added);

// --- Message line -------------------------------------------------------------------------------
struct MessageColours {
  uint8_t commandLine = 0xD0;
  uint8_t message = 0xD0;
  uint8_t warning = 0xD4;
  uint8_t error = 0x4F;
};
const MessageColours& MessageLineColours();

// --- The attributes of text, for the renderer
// ------------------------------------------------------ The colour and visibility attribute of the
// byte at `position` of the current buffer (in normal form), and how many bytes from there on, at
// most maxBytes and never past the block, share both. A colour of 0 means the window's text colour;
// a visibility of 0 hides the byte in compact mode.
struct TextAttributes {
  int colour = 0;
  int visibility = 0;
  int length = 0;  // 0 at the end of the text
};
TextAttributes AttrRangeAt(TextPos position, int maxBytes);

// --- Links to the editing windows
// ----------------------------------------------------------------- What the colour, attribute and
// font functions need from the windows. The window code installs these when it starts; until then
// (and in tests that install their own) there is no current window and nothing is repainted.
struct WindowLinks {
  // The current window's colours and font; null when there is no current window.
  WindowColours* (*currentColours)() = []() -> WindowColours* { return nullptr; };
  WindowFont* (*currentFont)() = []() -> WindowFont* { return nullptr; };
  // Adds redraw flags to the current window (0x8 full repaint, 0x10 scroll bars).
  void (*redrawCurrent)(int flags) = [](int) {};
  // The attributes of the bytes from `first` to `last` (both included) of the current buffer
  // changed: the current window repaints the rows that show them, the buffer's other windows
  // repaint fully.
  void (*repaintSpan)(HBUFFER buffer, TextPos first, TextPos last) = [](HBUFFER, TextPos, TextPos) {
  };
  // The compact view of the buffer's windows is rebuilt (visibility changed).
  void (*rebuildCompact)(HBUFFER buffer) = [](HBUFFER) {};
  // Every window and the message line repaint (the palette changed).
  void (*repaintAll)() = [] {};
  // The current window's layout is recomputed after its font changed.
  void (*fontChanged)() = [] {};
  // The message line repaints (its font, the palette or its command-line colour changed).
  void (*repaintMessageLine)() = [] {};
  // A message-line colour changed (MessageLineColours() holds the new values).
  void (*messageColoursChanged)() = [] {};
};
inline WindowLinks g_windowLinks;

// --- Start and reset ----------------------------------------------------------------------------
// Registers the undo of colour records; the palette, message colours, fonts and window defaults
// start at their compiled-in values.
void ColoursInit();
// The compiled-in palette and message-line colours.
void PaletteReset();
// Back to the state before ColoursInit: compiled-in palette and defaults, no fonts, no undo link.
void ColoursShutdown();

}  // namespace vq
