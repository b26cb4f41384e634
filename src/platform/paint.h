// Drawing on a window's part of the cell surface. A Painter draws in a window's client (or whole
// window) coordinates in virtual pixels and is clipped to the cells the window owns on the screen
// (not covered by windows above it or by its children) and, inside BeginPaint, to the update area.
// Pixel positions map to cells by whole cells: x / 8, y / 16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/window.h"

namespace vq::platform {

// Fonts. Every font is a fixed-pitch cell font: 8 x 16 virtual pixels whatever is asked; weight
// 700 and above draws bold, underline draws underlined.
using Font = uint32_t;
enum StockFont : int {
  kStockSystemFont = 13,
  kStockFixedFont = 10,  // the fixed-pitch stock fonts
  kStockOemFixedFont = 11,
  kStockAnsiFixedFont = 12,
};
struct FontSpec {
  std::string face;
  int height = 16;
  int width = 8;
  int weight = 400;
  bool italic = false;
  bool underline = false;
};
struct TextMetrics {
  int height = kCellHeightPixels;
  int ascent = 13;
  int descent = 3;
  int external_leading = 0;
  int average_width = kCellWidthPixels;
  int max_width = kCellWidthPixels;
};
Font CreateFont(const FontSpec& spec);  // 0 when `spec` names no face
Font StockFontHandle(int stock);        // a stock font by number (any unknown number: fixed)
bool GetTextMetrics(Font font, TextMetrics* out);
bool DeleteFont(Font font);

// System colours used for the window system's own drawing.
enum SysColour : int {
  kColourWorkspace,  // MDI client background
  kColourWindow,     // client background of ordinary windows
  kColourWindowText,
  kColourActiveFrame,  // frame and caption of the active window (foreground, background)
  kColourActiveFrameBg,
  kColourInactiveFrame,
  kColourInactiveFrameBg,
  kColourMenu,  // menu bar and popups
  kColourMenuBg,
  kColourMenuHot,       // the accelerator letter
  kColourMenuSelected,  // highlighted item
  kColourMenuSelectedBg,
  kColourMenuGrey,  // greyed item text
  kColourDialog,    // dialog background and text
  kColourDialogBg,
  kColourButton,
  kColourButtonBg,
  kColourButtonFocus,  // a focused button's background
  kColourEdit,
  kColourEditBg,
  kColourSelection,
  kColourSelectionBg,
  kColourScrollBar,
  kColourScrollBarBg,
  kColourShadow,
  kColourCount
};
uint32_t GetSysColour(int index);
void SetSysColour(int index, uint32_t rgb);

// Placeholder glyphs for bitmaps: a backend without pixels shows a bitmap as a glyph of a size in
// cells. Names are those of the bitmap resources.
struct BitmapGlyph {
  char32_t glyph = U'■';
  uint32_t fg = 0xFFFFFF;
  uint32_t bg = 0x000000;
  int width = 8, height = 16;  // pixels
};
void RegisterBitmap(const std::string& name, const BitmapGlyph& glyph);
bool FindBitmap(const std::string& name, BitmapGlyph* out);

enum class FrameStyle : uint8_t { kRaised, kSunken, kFlat };

class Painter {
 public:
  // A painter over the window's client area (whole_window: its whole rectangle, frame included).
  explicit Painter(Window w, bool whole_window = false);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  Window window() const { return window_; }
  void SelectFont(Font font);
  Font font() const { return font_; }

  // Fills a rectangle with a background colour (the cells become blanks).
  void FillRect(const Rect& r, uint32_t bg);
  // Draws UTF-8 text from pixel (x, y), one cell per character; returns the x after the text.
  int DrawText(int x, int y, std::string_view text, uint32_t fg, uint32_t bg);
  // The same with code points.
  int DrawText32(int x, int y, std::u32string_view text, uint32_t fg, uint32_t bg);
  // Puts one cell.
  void PutCell(int x, int y, const Cell& cell);
  // Puts a row of cells from (x, y) to the right, each clipped as PutCell clips it.
  void PutCells(int x, int y, const Cell* cells, int count);
  // Moves the pixels inside r by dy (a multiple of 16; negative moves up). Cells whose source is
  // not visible, and the strip the move uncovers, become invalid; returns the uncovered strip.
  Rect ScrollPixels(const Rect& r, int dy);
  // A one-pixel vertical line at x from y1 to y2 (exclusive): shown as a rule at the cell's right
  // edge (a right-edge glyph on blank cells, the kCellRule attribute on others).
  void VerticalLine(int x, int y1, int y2, uint32_t colour);
  // A frame of box-drawing characters along the edge cells of r.
  void FrameRect(const Rect& r, FrameStyle style, uint32_t fg, uint32_t bg);
  // A bitmap by name at (x, y), as its placeholder glyph; false when the name is unknown.
  bool DrawBitmap(int x, int y, const std::string& name);
  // Whether a client pixel may be painted now.
  bool Visible(int x, int y) const;

  // Used by BeginPaint: restricts drawing to these client rectangles.
  void ClipTo(std::vector<Rect> rects) {
    clip_ = std::move(rects);
    clipped_ = true;
  }

 private:
  Cell* Target(int cx, int cy);  // the screen cell for a cell of this painter, nullptr if clipped
  Window window_;
  bool whole_;
  bool clipped_ = false;
  std::vector<Rect> clip_;
  Font font_ = 0;
  int origin_x_ = 0, origin_y_ = 0;  // screen cell of the painter's (0, 0)
  Point client_origin_;              // the window's client area on the screen, in pixels,
  int client_w_ = 0, client_h_ = 0;  // taken when the painter is made
};

// Starts painting the invalid area: hides the caret, erases the background if asked, validates
// the area and returns a painter clipped to it. rect receives the area's bounding rectangle.
struct PaintInfo {
  Rect rect;
  bool erase = false;
};
Painter* BeginPaint(Window w, PaintInfo* info);
void EndPaint(Window w, Painter* painter);

}  // namespace vq::platform
