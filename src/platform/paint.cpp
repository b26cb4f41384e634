// Drawing into the cell surface: the Painter, fonts and their metrics, the system colours, the
// placeholder glyphs of bitmaps, and BeginPaint / EndPaint.
#include "platform/paint.h"

#include <algorithm>
#include <map>

#include "platform/internal.h"

namespace vq::platform {

using namespace detail;

namespace {

// Rounds toward negative infinity for a positive b, unlike C++ division. Example: FloorDiv(-1, 8)
// = -((1 + 7) / 8) = -1, and FloorDiv(7, 8) = 0.
int FloorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// Example: CeilDiv(9, 8) = -FloorDiv(-9, 8) = -(-2) = 2.
int CeilDiv(int a, int b) {
  return -FloorDiv(-a, b);
}

struct PaintGlobals {
  // A deleted font keeps its slot with an empty face, so every handle stays a valid index and
  // handles are never reused.
  std::vector<FontSpec> fonts;  // handle = index + kFirstFont
  std::map<std::string, BitmapGlyph> bitmaps;
  // Filled with the defaults on the first GetSysColour, which is what colours_set records.
  uint32_t colours[kColourCount] = {};
  bool colours_set = false;
};
// Handle ranges: 0 is no font, 0x100 up to 0x10000 are created fonts, and 0x10000 and above are
// stock fonts.
constexpr Font kFirstFont = 0x100;
constexpr Font kStockBase = 0x10000;

PaintGlobals& G() {
  static PaintGlobals g;
  return g;
}

void DefaultColours(uint32_t* c) {
  c[kColourWorkspace] = 0x808080;
  c[kColourWindow] = 0xFFFFFF;
  c[kColourWindowText] = 0x000000;
  c[kColourActiveFrame] = 0xFFFFFF;
  c[kColourActiveFrameBg] = 0x000080;
  c[kColourInactiveFrame] = 0xC0C0C0;
  c[kColourInactiveFrameBg] = 0x404040;
  c[kColourMenu] = 0x000000;
  c[kColourMenuBg] = 0xC0C0C0;
  c[kColourMenuHot] = 0x800000;
  c[kColourMenuSelected] = 0x000000;
  c[kColourMenuSelectedBg] = 0x00C000;
  c[kColourMenuGrey] = 0x808080;
  c[kColourDialog] = 0x000000;
  c[kColourDialogBg] = 0xC0C0C0;
  c[kColourButton] = 0x000000;
  c[kColourButtonBg] = 0x00A000;
  c[kColourButtonFocus] = 0x00FF00;
  c[kColourEdit] = 0xFFFFFF;
  c[kColourEditBg] = 0x000080;
  c[kColourSelection] = 0x000000;
  c[kColourSelectionBg] = 0x00C0C0;
  c[kColourScrollBar] = 0xC0C0C0;
  c[kColourScrollBarBg] = 0x000080;
  c[kColourShadow] = 0x000000;
}

char32_t Printable(char32_t c) {
  // Control codes map to the Unicode control pictures, so they occupy one visible cell. Example:
  // 0x0A becomes U+240A.
  if (c < 0x20) return 0x2400 + c;  // control pictures
  if (c == 0x7F) return 0x2421;
  return c;
}

}  // namespace

void detail::ResetPaintState() {
  // Clearing colours_set makes the next colour lookup reload the defaults.
  G() = PaintGlobals{};
}

// ---- Fonts -------------------------------------------------------------------------------------

Font CreateFont(const FontSpec& spec) {
  // The failure value 0 is also the "no font" handle.
  if (spec.face.empty()) return 0;
  G().fonts.push_back(spec);
  // The first font gets 0x100, the second 0x101, and so on.
  return kFirstFont + static_cast<Font>(G().fonts.size() - 1);
}

Font StockFontHandle(int stock) {
  // Masking with 0xFF maps any number into one of 256 stock handles without checking it.
  return kStockBase + static_cast<Font>(stock & 0xFF);
}

bool GetTextMetrics(Font font, TextMetrics* out) {
  // Accepts 0, every stock handle and every created slot, deleted ones included. The metrics are
  // always the fixed cell metrics, whatever the spec asked for.
  if (font != 0 && font < kStockBase &&
      (font < kFirstFont || font - kFirstFont >= G().fonts.size()))
    return false;
  if (out) *out = TextMetrics{};
  return true;
}

bool DeleteFont(Font font) {
  if (font < kFirstFont || font >= kStockBase || font - kFirstFont >= G().fonts.size())
    return false;
  // Only the face is cleared, so deleting the same handle again still returns true.
  G().fonts[font - kFirstFont].face.clear();
  return true;
}

static const FontSpec* FontOf(Font f) {
  // Stock handles and 0 have no spec, so text drawn with them gets no bold or underline. A deleted
  // font still yields its spec.
  if (f < kFirstFont || f >= kStockBase || f - kFirstFont >= G().fonts.size()) return nullptr;
  return &G().fonts[f - kFirstFont];
}

// ---- Colours and bitmaps ---------------------------------------------------------------------

uint32_t GetSysColour(int index) {
  if (!G().colours_set) {
    DefaultColours(G().colours);
    G().colours_set = true;
  }
  if (index < 0 || index >= kColourCount) return 0;
  return G().colours[index];
}

void SetSysColour(int index, uint32_t rgb) {
  // Forces the defaults to load first, so that a later lazy load cannot overwrite this colour.
  GetSysColour(0);
  // Out-of-range indexes are ignored, and the colour is kept to 24 bits.
  if (index >= 0 && index < kColourCount) G().colours[index] = rgb & 0xFFFFFF;
}

void RegisterBitmap(const std::string& name, const BitmapGlyph& glyph) {
  // A second registration under the same name replaces the first.
  G().bitmaps[name] = glyph;
}

bool FindBitmap(const std::string& name, BitmapGlyph* out) {
  auto it = G().bitmaps.find(name);
  if (it == G().bitmaps.end()) return false;
  if (out) *out = it->second;
  return true;
}

// ---- Painter -----------------------------------------------------------------------------------

Painter::Painter(Window w, bool whole_window) : window_(w), whole_(whole_window) {
  EnsureLayout();
  // For a window that cannot be found, the origins and client size stay zero.
  if (Node* n = Find(w)) {
    const Point o = whole_ ? WindowOriginOnScreen(*n) : ClientOriginOnScreen(*n);
    origin_x_ = FirstColumnAt(o.x);
    origin_y_ = FirstRowAt(o.y);
    client_origin_ = ClientOriginOnScreen(*n);
    const Rect cr = ClientRectInParent(*n);
    client_w_ = cr.width();
    client_h_ = cr.height();
  }
}

Painter::~Painter() = default;

void Painter::SelectFont(Font font) {
  font_ = font;
}

Cell* Painter::Target(int cx, int cy) {
  // The owner map names only windows that exist (a destroyed window leaves the layout), so it
  // answers for the window's life too. The painter laid the screen out when it was made; a
  // layout change while it paints is taken up here, a new screen size at the next paint.
  const int sx = origin_x_ + cx, sy = origin_y_ + cy;
  State& s = S();
  // The layout must be current before the owner map is read.
  if (s.layout_dirty) EnsureLayout();
  if (!s.screen.contains(sx, sy)) return nullptr;
  if (s.owner[static_cast<size_t>(sy) * s.screen.width() + sx] != window_) return nullptr;
  // The cell's centre (half a cell, 4 and 8 pixels, in from its corner) in client pixels decides
  // client and clip membership. Example: sx = 3 with the client at x = 20 gives centre.x = 24 + 4
  // - 20 = 8.
  const Point centre{sx * kCellWidthPixels + 4 - client_origin_.x,
                     sy * kCellHeightPixels + 8 - client_origin_.y};
  const bool in_client =
      centre.x >= 0 && centre.y >= 0 && centre.x < client_w_ && centre.y < client_h_;
  // Only a whole-window painter may reach frame cells outside the client area.
  if (!whole_ && !in_client) return nullptr;
  if (clipped_) {
    bool inside = false;
    for (const Rect& r : clip_)
      if (r.contains(centre)) inside = true;
    if (!inside) return nullptr;
  }
  // The screen is marked dirty whenever a cell is handed out, even if the caller leaves it
  // unchanged.
  s.screen_dirty = true;
  return &s.screen.at(sx, sy);
}

bool Painter::Visible(int x, int y) const {
  // Goes through Target, so it may lay the screen out and mark it dirty.
  return const_cast<Painter*>(this)->Target(FloorDiv(x, kCellWidthPixels),
                                            FloorDiv(y, kCellHeightPixels)) != nullptr;
}

void Painter::FillRect(const Rect& r, uint32_t bg) {
  // Every cell the rectangle touches is filled, even partly. Example: left 4, right 12 gives
  // columns 0 and 1.
  const int x0 = FloorDiv(r.left, kCellWidthPixels), x1 = CeilDiv(r.right, kCellWidthPixels);
  const int y0 = FloorDiv(r.top, kCellHeightPixels), y1 = CeilDiv(r.bottom, kCellHeightPixels);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (Cell* c = Target(x, y)) *c = Cell{U' ', bg, bg, 0};
}

int Painter::DrawText(int x, int y, std::string_view text, uint32_t fg, uint32_t bg) {
  return DrawText32(x, y, Utf8ToU32(text), fg, bg);
}

int Painter::DrawText32(int x, int y, std::u32string_view text, uint32_t fg, uint32_t bg) {
  uint8_t attrs = 0;
  if (const FontSpec* f = FontOf(font_)) {
    if (f->weight >= 700) attrs |= kCellBold;
    if (f->underline) attrs |= kCellUnderline;
  }
  // One cell per code point with no double-width handling. The returned x counts clipped cells
  // too.
  const int cx = FloorDiv(x, kCellWidthPixels), cy = FloorDiv(y, kCellHeightPixels);
  for (size_t i = 0; i < text.size(); ++i)
    if (Cell* c = Target(cx + static_cast<int>(i), cy))
      *c = Cell{Printable(text[i]), fg, bg, attrs};
  return x + static_cast<int>(text.size()) * kCellWidthPixels;
}

void Painter::PutCell(int x, int y, const Cell& cell) {
  if (Cell* c = Target(FloorDiv(x, kCellWidthPixels), FloorDiv(y, kCellHeightPixels))) {
    *c = cell;
    if (c->ch != 0) c->ch = Printable(c->ch);  // 0 is the tail of a double-width character
  }
}

void Painter::PutCells(int x, int y, const Cell* cells, int count) {
  // Target's checks, with the window and the screen's owners looked up once for the row.
  if (Find(window_) == nullptr || count <= 0) return;
  EnsureLayout();
  State& s = S();
  const int sy = origin_y_ + FloorDiv(y, kCellHeightPixels);
  // A row outside the screen draws nothing at all.
  if (sy < 0 || sy >= s.screen.height()) return;
  const int centreY = sy * kCellHeightPixels + 8 - client_origin_.y;
  const int width = s.screen.width();
  for (int i = 0; i < count; ++i) {
    const int sx = origin_x_ + FloorDiv(x, kCellWidthPixels) + i;
    if (sx < 0 || sx >= width) continue;
    if (s.owner[static_cast<size_t>(sy) * width + sx] != window_) continue;
    const Point centre{sx * kCellWidthPixels + 4 - client_origin_.x, centreY};
    const bool in_client =
        centre.x >= 0 && centre.y >= 0 && centre.x < client_w_ && centre.y < client_h_;
    if (!whole_ && !in_client) continue;
    if (clipped_) {
      bool inside = false;
      for (const Rect& r : clip_)
        if (r.contains(centre)) inside = true;
      if (!inside) continue;
    }
    s.screen_dirty = true;
    Cell& c = s.screen.at(sx, sy);
    c = cells[i];
    if (c.ch != 0) c.ch = Printable(c.ch);
  }
}

Rect Painter::ScrollPixels(const Rect& r, int dy) {
  // Rows are truncated toward zero, so dy = -20 moves one row up. A zero row count or an empty
  // rectangle moves nothing and returns an empty rectangle.
  const int rows = dy / kCellHeightPixels;
  const int x0 = FloorDiv(r.left, kCellWidthPixels), x1 = CeilDiv(r.right, kCellWidthPixels);
  const int y0 = FloorDiv(r.top, kCellHeightPixels), y1 = CeilDiv(r.bottom, kCellHeightPixels);
  if (rows == 0 || x1 <= x0 || y1 <= y0) return {};
  const bool saved = clipped_;
  // The clip is lifted during the move so that sources outside the update area can still be read;
  // it is restored afterwards.
  clipped_ = false;
  Rect uncovered;
  std::vector<Rect> invalid;
  auto cell_rect = [&](int x, int y) {
    return Rect{x * kCellWidthPixels, y * kCellHeightPixels, (x + 1) * kCellWidthPixels,
                (y + 1) * kCellHeightPixels};
  };
  for (int k = 0; k < y1 - y0; ++k) {
    // Moving down walks from the bottom row and moving up from the top, so each source row is read
    // before it is overwritten.
    const int y = rows > 0 ? y1 - 1 - k : y0 + k;
    const int sy = y - rows;
    for (int x = x0; x < x1; ++x) {
      Cell* dst = Target(x, y);
      if (!dst) continue;
      // A destination whose source row lies outside r belongs to the strip the move uncovers.
      if (sy < y0 || sy >= y1) {
        uncovered = Union(uncovered, cell_rect(x, y));
        continue;
      }
      // A source cell that is covered or off-screen cannot be copied, so its destination is queued
      // for repainting.
      if (Cell* src = Target(x, sy))
        *dst = *src;
      else
        invalid.push_back(cell_rect(x, y));
    }
  }
  clipped_ = saved;
  if (Node* n = Find(window_)) {
    // The pending update area moves with the pixels.
    std::vector<Rect> moved;
    Region keep;
    for (const Rect& u : n->update.rects()) {
      // Only update rectangles wholly inside r move with the pixels, and they are clipped back to
      // r. Others stay where they are.
      if (Intersect(u, r) == u)
        moved.push_back({u.left, u.top + dy, u.right, u.bottom + dy});
      else
        keep.Add(u);
    }
    n->update = keep;
    for (const Rect& m : moved) n->update.Add(Intersect(m, r));
    for (const Rect& i : invalid) n->update.Add(i);
    if (!uncovered.empty()) n->update.Add(uncovered);
    // A pending update after a scroll also asks the next BeginPaint to erase the background.
    if (!n->update.Empty()) n->erase = true;
  }
  return uncovered;
}

void Painter::VerticalLine(int x, int y1, int y2, uint32_t colour) {
  const int cx = FloorDiv(x, kCellWidthPixels);
  for (int y = FloorDiv(y1, kCellHeightPixels); y < CeilDiv(y2, kCellHeightPixels); ++y)
    if (Cell* c = Target(cx, y)) {
      // A blank cell gets the right-edge glyph in `colour`. Any other cell keeps its character and
      // colours and gains kCellRule.
      if (c->ch == U' ') {
        c->ch = U'▕';
        c->fg = colour;
      } else {
        c->attrs |= kCellRule;
      }
    }
}

void Painter::FrameRect(const Rect& r, FrameStyle style, uint32_t fg, uint32_t bg) {
  // x1 and y1 are the last edge cells, inclusive, so a frame needs at least two cells each way.
  const int x0 = FloorDiv(r.left, kCellWidthPixels), x1 = CeilDiv(r.right, kCellWidthPixels) - 1;
  const int y0 = FloorDiv(r.top, kCellHeightPixels), y1 = CeilDiv(r.bottom, kCellHeightPixels) - 1;
  if (x1 <= x0 || y1 <= y0) return;
  // Raised frames are light at the top-left and dark at the bottom-right, and sunken frames swap
  // the two. Flat frames use fg everywhere.
  const uint32_t light = style == FrameStyle::kFlat ? fg : 0xFFFFFF;
  const uint32_t dark = style == FrameStyle::kFlat ? fg : 0x404040;
  const uint32_t tl = style == FrameStyle::kSunken ? dark : light;
  const uint32_t br = style == FrameStyle::kSunken ? light : dark;
  auto put = [&](int x, int y, char32_t ch, uint32_t f) {
    if (Cell* c = Target(x, y)) *c = Cell{ch, f, bg, 0};
  };
  put(x0, y0, U'┌', tl);
  put(x1, y0, U'┐', br);
  put(x0, y1, U'└', tl);
  put(x1, y1, U'┘', br);
  for (int x = x0 + 1; x < x1; ++x) {
    put(x, y0, U'─', tl);
    put(x, y1, U'─', br);
  }
  for (int y = y0 + 1; y < y1; ++y) {
    put(x0, y, U'│', tl);
    put(x1, y, U'│', br);
  }
}

bool Painter::DrawBitmap(int x, int y, const std::string& name) {
  BitmapGlyph g;
  if (!FindBitmap(name, &g)) return false;
  const int cx = FloorDiv(x, kCellWidthPixels), cy = FloorDiv(y, kCellHeightPixels);
  // The size is rounded up to whole cells, at least 1. Example: a 20 x 16 bitmap covers 3 x 1
  // cells, with the glyph only in the top-left cell.
  const int w = std::max(1, CeilDiv(g.width, kCellWidthPixels));
  const int h = std::max(1, CeilDiv(g.height, kCellHeightPixels));
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx)
      if (Cell* c = Target(cx + xx, cy + yy))
        *c = Cell{xx == 0 && yy == 0 ? g.glyph : U' ', g.fg, g.bg, 0};
  return true;
}

// ---- BeginPaint / EndPaint ---------------------------------------------------------------------

Painter* BeginPaint(Window w, PaintInfo* info) {
  Node* n = Find(w);
  // A painter is returned even for an unknown window, and it must still reach EndPaint to be
  // deleted.
  auto* p = new Painter(w);
  if (!n) return p;
  std::vector<Rect> rects = n->update.rects();
  const bool erase = n->erase;
  const Rect bounds = n->update.Bounds();
  // The area is validated before the erase message is sent, so a handler that invalidates again
  // starts a fresh area.
  n->update.Clear();
  n->erase = false;
  p->ClipTo(rects);
  HideCaret(w);
  // The handler receives this painter, already clipped to the update area, as the message's first
  // parameter.
  if (erase) Send(w, kMsgEraseBackground, reinterpret_cast<intptr_t>(p), 0);
  if (info) {
    info->rect = bounds;
    info->erase = erase;
  }
  return p;
}

void EndPaint(Window w, Painter* painter) {
  // Deletes the painter and shows the caret that BeginPaint hid.
  delete painter;
  ShowCaret(w);
}

}  // namespace vq::platform
