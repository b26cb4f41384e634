// The font list: one record per font FontCreate made (an equal request returns the earlier
// font), the list of handles in use, the message line's font, and the functions that select a
// font into the current window or the message line and report its metrics. A cell backend draws
// every font in its own cell; FontMetrics reports a stock font's real cell and a created font's
// creation values, never a size the screen does not have.
#include "view/fonts.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/cell_grid.h"
#include "storage/seams.h"
#include "velquill/colours.h"
#include "view/colours.h"

namespace vq {
namespace {

struct FontRecord {
  uint32_t handle = 0;
  std::string face;
  int height = 0;
  int width = 0;
  int charSet = 0;
  int pitchAndFamily = 0;
  int italic = 0;
  int underline = 0;
  int weight = 0;
};

std::vector<FontRecord> g_fonts;
std::set<uint32_t> g_inUse;
WindowFont g_messageFont;

constexpr int kWeightBold = 600;
constexpr int kFixedPitchModern = 0x31;  // fixed pitch, modern family
constexpr int kOemCharSet = 255;
constexpr int kWeightNormal = 400;

const FontRecord* Lookup(uint32_t handle) {
  if (handle < static_cast<uint32_t>(kFontFirstHandle)) return nullptr;
  const size_t index = handle - kFontFirstHandle;
  return index < g_fonts.size() ? &g_fonts[index] : nullptr;
}

// Selects a font into a window font record: a stock number wins; otherwise a known handle.
bool Select(WindowFont& target, int font, int stock) {
  if (stock != 0) {
    target.stock = stock >= 1 && stock <= kStockFontCount ? stock : WindowFont::kStockOemFixed;
    target.handle = 0;
    return true;
  }
  if (!FontKnown(static_cast<uint32_t>(font))) return false;
  target.stock = 0;
  target.handle = static_cast<uint32_t>(font);
  FontRemember(target.handle);
  return true;
}

}  // namespace

FontLook FontLookOf(const WindowFont& font) {
  FontLook look;
  look.cellWidth = platform::kCellWidthPixels;
  look.cellHeight = platform::kCellHeightPixels;
  if (font.stock == 0) {
    if (const FontRecord* r = Lookup(font.handle)) {
      if (r->weight >= kWeightBold) look.cellAttrs |= platform::kCellBold;
      if (r->underline) look.cellAttrs |= platform::kCellUnderline;
    }
  }
  return look;
}

bool FontKnown(uint32_t handle) {
  return Lookup(handle) != nullptr;
}

void FontRemember(uint32_t handle) {
  if (FontKnown(handle)) g_inUse.insert(handle);
}

const WindowFont& MessageLineFont() {
  return g_messageFont;
}

void FontsReset() {
  g_fonts.clear();
  g_inUse.clear();
  g_messageFont = WindowFont{};
}

}  // namespace vq

using namespace vq;

int FontCreate(const char* face, int height, int width, int charSet, int pitchAndFamily, int italic,
               int underline, int weight) {
  if (face == nullptr) return 0;
  for (const FontRecord& r : g_fonts) {
    if (strcasecmp(r.face.c_str(), face) == 0 && r.height == height && r.width == width &&
        r.charSet == charSet && r.pitchAndFamily == pitchAndFamily && r.weight == weight &&
        (r.italic != 0) == (italic != 0) && (r.underline != 0) == (underline != 0))
      return static_cast<int>(r.handle);
  }
  FontRecord r;
  r.handle = static_cast<uint32_t>(kFontFirstHandle + g_fonts.size());
  r.face = std::string(face, strnlen(face, 255));
  r.height = height;
  r.width = width;
  r.charSet = charSet;
  r.pitchAndFamily = pitchAndFamily;
  r.italic = italic != 0;
  r.underline = underline != 0;
  r.weight = weight;
  g_fonts.push_back(r);
  g_inUse.insert(r.handle);
  return static_cast<int>(r.handle);
}

int FontSelectWin(int font, int stock) {
  WindowFont* current = g_windowLinks.currentFont();
  if (current == nullptr || (font == 0 && stock == 0)) return 0;
  if (!Select(*current, font, stock)) return 0;
  g_windowLinks.fontChanged();
  return 1;
}

int FontSelectMsg(int font, int stock) {
  if (font == 0 && stock == 0) return 0;
  if (!Select(g_messageFont, font, stock)) return 0;
  g_windowLinks.repaintMessageLine();
  return 1;
}

int FontQCurrent(void) {
  const WindowFont* current = g_windowLinks.currentFont();
  if (current == nullptr) return 0;
  return current->stock != 0 ? current->stock : static_cast<int>(current->handle);
}

int FontMetrics(int font, const char** face, int* height, int* width, int* charSet,
                int* pitchAndFamily, int* italic, int* underline, int* weight) {
  // A command string cannot give addresses: only code receives the values.
  if (g_storageSeams.argCount() >= 0) return font;
  auto put = [](int* out, int value) {
    if (out) *out = value;
  };
  if (face) *face = nullptr;
  if (font <= kStockFontCount) {
    // Every stock font is the platform's cell font.
    put(height, platform::kCellHeightPixels);
    put(width, platform::kCellWidthPixels);
    put(charSet, kOemCharSet);
    put(pitchAndFamily, kFixedPitchModern);
    put(italic, 0);
    put(underline, 0);
    put(weight, kWeightNormal);
    return font;
  }
  const FontRecord* r = Lookup(static_cast<uint32_t>(font));
  if (r && face) *face = r->face.c_str();
  put(height, r ? r->height : 0);
  put(width, r ? r->width : 0);
  put(charSet, r ? r->charSet : 0);
  put(pitchAndFamily, r ? r->pitchAndFamily : 0);
  put(italic, r ? r->italic : 0);
  put(underline, r ? r->underline : 0);
  put(weight, r ? r->weight : 0);
  return font;
}
