// The terminal renderer: cell diff, pen (SGR) state machine, cursor moves, colour quantisation
// and the replacement of characters that must not reach the terminal as they are.
#include "platform/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vq::platform::terminal {
namespace {

// Unchanged cells between two changed ones that are rewritten rather than skipped with a cursor
// move (a move costs 3 to 8 bytes).
constexpr int kJoinGap = 4;

// The RGB values of the 16 palette entries in ANSI order: Nearest16 measures against them and
// Palette16 and Palette256 return them.
constexpr std::array<uint32_t, 16> kPalette16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// The six channel values of the 6x6x6 colour cube at indices 16-231; NearestLevel picks one of
// them per channel and Palette256 rebuilds a cube colour from three of them.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Squared distance between two 0xRRGGBB values, taken channel by channel; callers only compare
// distances, so no square root is needed. Example: 0x000000 against 0x010203 gives 1 + 4 + 9 = 14.
int Distance(uint32_t a, uint32_t b) {
  int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The index 0-5 of the cube level closest to v; the comparison is strict, so a tie keeps the lower
// index. Example: v = 115 is 20 from 95 and 20 from 135, so the answer stays 1.
int NearestLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  return best;
}

using Range = std::pair<char32_t, char32_t>;

// Characters a terminal draws two cells wide (East Asian wide and full-width, emoji).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x3FFFD},
};

// Characters that take no cell of their own (combining marks, zero-width and format
// characters, variation selectors): a terminal would merge them into the previous cell.
constexpr Range kZeroWidth[] = {
    {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05C7},
    {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},   {0x06D6, 0x06ED},   {0x0900, 0x0903},
    {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x200B, 0x200F},
    {0x2028, 0x202E}, {0x2060, 0x206F}, {0x20D0, 0x20FF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x1D167, 0x1D169}, {0x1D173, 0x1D182}, {0xE0000, 0xE0FFF},
};

// The ranges must be sorted by start and must not overlap: upper_bound finds the first range
// starting after c, so only the range just before it can hold c. Example: 0x3040 in kWide lands
// after {0x2E80, 0x303E} and is past its end, so false.
template <size_t N>
bool InRanges(char32_t c, const Range (&ranges)[N]) {
  const Range* it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                     [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= (it - 1)->second;
}

// Maps box drawing (U+2500-257F) and block elements (U+2580-259F) to ASCII and returns every other
// character unchanged.
char32_t AsciiLine(char32_t c) {
  // The thin left and right eighth blocks are the painter's vertical rule: a bar, not a block.
  if (c == 0x258F || c == 0x2595) return U'|';
  // Tested after the two thin bars, so they keep '|' instead of '#'.
  if (c >= 0x2580 && c <= 0x259F) return U'#';  // block elements
  switch (c) {
    case 0x2500:
    case 0x2501:
    case 0x2504:
    case 0x2505:
    case 0x2508:
    case 0x2509:
    case 0x254C:
    case 0x254D:
    case 0x2550:
    case 0x2574:
    case 0x2576:
    case 0x2578:
    case 0x257A:
    case 0x257C:
    case 0x257E:
      return U'-';
    case 0x2502:
    case 0x2503:
    case 0x2506:
    case 0x2507:
    case 0x250A:
    case 0x250B:
    case 0x254E:
    case 0x254F:
    case 0x2551:
    case 0x2575:
    case 0x2577:
    case 0x2579:
    case 0x257B:
    case 0x257D:
    case 0x257F:
      return U'|';
    default:
      // Any other box-drawing character becomes '+'; outside that block the character passes
      // through.
      return c >= 0x2500 && c <= 0x257F ? U'+' : c;
  }
}

// Digits are produced lowest first into buf and then copied out in reverse; 12 bytes hold the 10
// digits of a 32-bit unsigned, and the do-while makes 0 write "0".
void AppendNumber(std::string& out, unsigned n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out += buf[--len];
}

// CSI n X, with n left out when it is 1.
std::string Csi(unsigned n, char final) {
  // Leaving out a 1 works because the cursor moves this builds default to 1. Example: Csi(1, 'C')
  // is ESC [ C and Csi(12, 'B') is ESC [ 12 B.
  std::string s = "\x1b[";
  if (n != 1) AppendNumber(s, n);
  s += final;
  return s;
}

// `value` is 0xRRGGBB in the truecolor profile and a palette index in the others, as penFor
// prepares it.
void AppendColor(std::string& out, ColorProfile profile, uint32_t value, bool background) {
  switch (profile) {
    case ColorProfile::kTrueColor:
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, (value >> 16) & 0xFF);
      out += ';';
      AppendNumber(out, (value >> 8) & 0xFF);
      out += ';';
      AppendNumber(out, value & 0xFF);
      break;
    case ColorProfile::k256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, value);
      break;
    case ColorProfile::k16:
      // Indices 0-7 become 30-37 and 8-15 become 90-97, plus 10 for a background. Example:
      // background index 9 gives 90 + 1 + 10 = 101.
      AppendNumber(out, (value < 8 ? 30 + value : 90 + value - 8) + (background ? 10 : 0));
      break;
  }
}

}  // namespace

// A linear scan of the 16 entries; a strict comparison lets the lower index win a tie.
int Nearest16(uint32_t rgb) {
  int best = 0;
  for (int i = 1; i < 16; ++i)
    if (Distance(rgb, kPalette16[i]) < Distance(rgb, kPalette16[best])) best = i;
  return best;
}

// Two candidates are weighed: the cube entry built from each channel's nearest level, and the
// grey-ramp step nearest the channel average; the cube wins a tie. Example: 0x808080 gives cube
// 102 (0x878787, distance 147) and grey 244 (0x808080, distance 0), so 244.
int Nearest256(uint32_t rgb) {
  int r = NearestLevel((rgb >> 16) & 0xFF);
  int g = NearestLevel((rgb >> 8) & 0xFF);
  int b = NearestLevel(rgb & 0xFF);
  int cube = 16 + 36 * r + 6 * g + b;
  int average = static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
  // Inverts Palette256's 8 + 10 * step to the nearest step, and the clamp keeps the index within
  // 232-255 for very dark or very light averages.
  int grey = 232 + std::clamp((average - 3) / 10, 0, 23);
  return Distance(rgb, Palette256(grey)) < Distance(rgb, Palette256(cube)) ? grey : cube;
}

uint32_t Palette16(int index) {
  // Masking with 15 keeps any index inside the table.
  return kPalette16[static_cast<size_t>(index & 15)];
}

// Indices below 16 come from the 16-colour table; 232 and up is the grey ramp 8 + 10 * step; the
// rest are index - 16 read as three base-6 digits. Example: 102 gives 86 = 2*36 + 2*6 + 2, so
// 0x878787.
uint32_t Palette256(int index) {
  if (index < 16) return Palette16(index);
  if (index >= 232) {
    uint32_t v = 8 + 10 * static_cast<uint32_t>(index - 232);
    return v << 16 | v << 8 | v;
  }
  int i = index - 16;
  return static_cast<uint32_t>(kCubeLevels[i / 36]) << 16 |
         static_cast<uint32_t>(kCubeLevels[i / 6 % 6]) << 8 |
         static_cast<uint32_t>(kCubeLevels[i % 6]);
}

// The order matters: controls, C1 controls and invalid code points are settled before any width
// test, so no byte the terminal would act on survives.
char32_t DisplayChar(char32_t c, bool asciiLineDrawing, bool wide) {
  if (c < 0x20) return 0x2400 + c;  // the Control Pictures: U+2400 NUL ... U+241F US
  if (c == 0x7F) return 0x2421;     // DEL
  if (c < 0x7F) return c;
  if (c < 0xA0) return 0xFFFD;  // C1 controls
  // The mask test catches the last two code points of every plane (U+FFFE, U+1FFFF, ...), which
  // are noncharacters.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE) return 0xFFFD;
  // In a double-width cell only a zero-width character is refused; line-drawing substitution does
  // not apply.
  if (wide) return InRanges(c, kZeroWidth) ? 0xFFFD : c;
  // In a single cell a wide or zero-width character would not fill exactly one cell. Example:
  // U+4E00 here becomes U+FFFD.
  if (InRanges(c, kWide) || InRanges(c, kZeroWidth)) return 0xFFFD;
  return asciiLineDrawing ? AsciiLine(c) : c;
}

// The byte count follows the code point's range. Example: U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void Renderer::setOptions(const RenderOptions& options) {
  options_ = options;
  // Both options change the bytes written for unchanged cells, so the front grid can no longer
  // stand for the screen.
  invalidate();
}

Renderer::Pen Renderer::penFor(const Cell& cell) const {
  Pen p;
  // Only these three attribute bits reach the pen; other bits such as kCellWide never cause an
  // SGR.
  p.attrs = cell.attrs & (kCellBold | kCellUnderline | kCellReverse);
  switch (options_.colors) {
    case ColorProfile::kTrueColor:
      p.fg = cell.fg & 0xFFFFFF;
      p.bg = cell.bg & 0xFFFFFF;
      break;
    case ColorProfile::k256:
    case ColorProfile::k16:
      // Slot 0 for foregrounds and 1 for backgrounds, so alternating lookups do not evict each
      // other's memo.
      p.fg = quantise(cell.fg, 0);
      p.bg = quantise(cell.bg, 1);
      break;
  }
  return p;
}

uint32_t Renderer::quantise(uint32_t rgb, int slot) const {
  rgb &= 0xFFFFFF;
  Memo& m = memo_[slot];
  // The memo is also checked against the profile, since the same colour has a different index in
  // 256 and 16 colours.
  if (!m.valid || m.rgb != rgb || m.profile != options_.colors) {
    m.rgb = rgb;
    m.profile = options_.colors;
    m.index = static_cast<uint32_t>(options_.colors == ColorProfile::k256 ? Nearest256(rgb)
                                                                          : Nearest16(rgb));
    m.valid = true;
  }
  return m.index;
}

// An unknown pen is reset with 0 and sent in full; a known one sends only attributes turned off
// (22, 24, 27), attributes turned on and changed colours. Example: from bold to underline with the
// same colours gives ESC [ 22 ; 4 m.
void Renderer::setPen(std::string& out, const Pen& pen) {
  if (penKnown_ && pen == pen_) return;
  std::string params;
  auto add = [&params](const char* p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  // After a reset every wanted attribute must be turned on; with a known pen this narrows to the
  // newly set bits.
  uint8_t on = pen.attrs;
  if (!penKnown_) {
    add("0");
  } else {
    uint8_t off = pen_.attrs & ~pen.attrs;
    on = pen.attrs & ~pen_.attrs;
    if (off & kCellBold) add("22");
    if (off & kCellUnderline) add("24");
    if (off & kCellReverse) add("27");
  }
  if (on & kCellBold) add("1");
  if (on & kCellUnderline) add("4");
  if (on & kCellReverse) add("7");
  if (!penKnown_ || pen.fg != pen_.fg) {
    if (!params.empty()) params += ';';
    AppendColor(params, options_.colors, pen.fg, false);
  }
  if (!penKnown_ || pen.bg != pen_.bg) {
    if (!params.empty()) params += ';';
    AppendColor(params, options_.colors, pen.bg, true);
  }
  out += "\x1b[";
  out += params;
  out += 'm';
  pen_ = pen;
  penKnown_ = true;
}

// Builds the absolute move, then, if the position is known, a relative one, and keeps the shorter.
// Example: from (10, 5) to (0, 6) the relative "\n\r" (2 bytes) beats ESC [ 7 H (4 bytes).
void Renderer::moveTo(std::string& out, int x, int y) {
  if (x == curX_ && y == curY_) return;
  std::string best = "\x1b[";
  // The row is written whenever the column is, since the parameters are positional; the origin is
  // plain ESC [ H.
  if (x != 0 || y != 0) AppendNumber(best, static_cast<unsigned>(y + 1));
  if (x != 0) {
    best += ';';
    AppendNumber(best, static_cast<unsigned>(x + 1));
  }
  best += 'H';
  if (curX_ >= 0 && curY_ >= 0) {
    std::string rel;
    if (y > curY_)
      rel += y - curY_ <= 3 ? std::string(static_cast<size_t>(y - curY_), '\n')
                            : Csi(static_cast<unsigned>(y - curY_), 'B');
    else if (y < curY_)
      rel += Csi(static_cast<unsigned>(curY_ - y), 'A');
    // A carriage return is the cheapest way to column 0, and this branch keeps fromStart from ever
    // being built with x = 0.
    if (x == 0 && curX_ != 0) {
      rel += '\r';
    } else if (x > curX_) {
      rel += Csi(static_cast<unsigned>(x - curX_), 'C');
    } else if (x < curX_) {
      std::string back = Csi(static_cast<unsigned>(curX_ - x), 'D');
      std::string fromStart = "\r" + Csi(static_cast<unsigned>(x), 'C');
      // A tie keeps the backward move. Example: from column 120 to 1, ESC [ 119 D (6 bytes) loses
      // to CR plus ESC [ C (4 bytes).
      rel += back.size() <= fromStart.size() ? back : fromStart;
    }
    if (rel.size() < best.size()) best = rel;
  }
  out += best;
  curX_ = x;
  curY_ = y;
}

void Renderer::writeCell(std::string& out, const Cell& cell, bool wide) {
  setPen(out, penFor(cell));
  if (cell.ch == 0) {
    out += ' ';  // the tail of a double-width character whose head is gone
  } else {
    AppendUtf8(out, DisplayChar(cell.ch, options_.asciiLineDrawing, wide));
  }
  // A joined mark goes after its character. Whether the terminal joins it, and how wide it draws a
  // double-width character, are its own tables' business: the next write starts with an absolute
  // move, so a terminal that disagrees misdraws one character and never shifts the rest.
  if (cell.ch != 0 && cell.mark >= 0x300 && InRanges(cell.mark, kZeroWidth)) {
    AppendUtf8(out, cell.mark);
    // Only a zero-width mark from U+0300 up is written; any other nonzero mark is dropped but
    // still leaves the column unknown.
    curX_ = -1;
  } else if (cell.ch != 0 && cell.mark != 0) {
    curX_ = -1;
  }
  if (wide) {
    curX_ = -1;
    return;
  }
  // After the last column the terminal waits to wrap; where it will put the next character is
  // not something to rely on, so the next write starts with an absolute move.
  if (curX_ >= 0 && ++curX_ >= back_.width()) curX_ = -1;
}

// The grid is copied into back_, so whatever was painted into back() is replaced.
std::string Renderer::render(const CellGrid& next, const CursorState& cursor) {
  back_ = next;
  return present(cursor);
}

std::string Renderer::present(const CursorState& cursor) {
  const CellGrid& next = back_;
  const int w = next.width();
  const int h = next.height();
  // A full repaint also forgets cursor, pen, visibility and shape, so each of them is sent again.
  bool full = !valid_ || front_.width() != w || front_.height() != h;
  if (full) {
    curX_ = curY_ = -1;
    penKnown_ = false;
    cursorVisible_ = -1;
    cursorShape_ = -1;
  }
  // Every cell counts as changed in a full repaint, so each row becomes one run.
  auto changed = [&](int x, int y) { return full || !(next.at(x, y) == front_.at(x, y)); };

  std::string body;
  for (int y = 0; y < h; ++y) {
    int x = 0;
    while (x < w) {
      if (!changed(x, y)) {
        ++x;
        continue;
      }
      int start = x;
      int end = x + 1;
      while (end < w) {
        if (changed(end, y)) {
          ++end;
          continue;
        }
        int gapEnd = end;
        while (gapEnd < w && !changed(gapEnd, y)) ++gapEnd;
        // An unchanged gap of up to kJoinGap cells is rewritten when a changed cell follows it; a
        // gap reaching the row's end never is. Example: changes at columns 0, 1 and 6 join into
        // one run 0-6.
        if (gapEnd < w && gapEnd - end <= kJoinGap) {
          end = gapEnd + 1;
          continue;
        }
        break;
      }
      // A double-width character is written whole: a run never starts at its tail or ends at
      // its head.
      if (start > 0 && next.at(start, y).ch == 0 && (next.at(start - 1, y).attrs & kCellWide))
        --start;
      // The run is extended over the tail of a wide character whose head is its last cell.
      if (end < w && next.at(end, y).ch == 0 && (next.at(end - 1, y).attrs & kCellWide)) ++end;
      moveTo(body, start, y);
      for (int i = start; i < end; ++i) {
        const Cell& cell = next.at(i, y);
        // A cell is written wide only when the next cell is an empty tail; otherwise DisplayChar
        // replaces a wide character.
        const bool wide = (cell.attrs & kCellWide) && i + 1 < w && next.at(i + 1, y).ch == 0;
        // writeCell left the column unknown, and with it unknown moveTo writes an absolute move.
        if (curX_ < 0) moveTo(body, i, y);
        writeCell(body, cell, wide);
        // The wide write covered the tail cell too, so it is skipped.
        if (wide) ++i;
      }
      x = end;
    }
  }

  std::string out;
  // The cursor is hidden while cells are written only without synchronized output; with mode 2026
  // the terminal shows the frame at once.
  if (!body.empty() && !options_.synchronizedOutput && cursorVisible_ != 0) {
    out += "\x1b[?25l";  // no cursor flickering across the screen while cells are written
    cursorVisible_ = 0;
  }
  out += body;
  if (cursor.visible && w > 0 && h > 0) {
    moveTo(out, std::clamp(cursor.x, 0, w - 1), std::clamp(cursor.y, 0, h - 1));
    if (cursorShape_ != static_cast<int>(cursor.shape)) {
      // Indexed by CursorShape; DECSCUSR 2, 4 and 6 are the steady block, underline and bar.
      static const char* kShapes[] = {"\x1b[2 q", "\x1b[4 q", "\x1b[6 q"};
      out += kShapes[static_cast<int>(cursor.shape)];
      cursorShape_ = static_cast<int>(cursor.shape);
    }
    if (cursorVisible_ != 1) out += "\x1b[?25h";
    cursorVisible_ = 1;
  } else if (cursorVisible_ != 0) {
    out += "\x1b[?25l";
    cursorVisible_ = 0;
  }

  // The whole frame, cursor changes included, goes inside one synchronized update; an empty frame
  // stays empty.
  if (!out.empty() && options_.synchronizedOutput) out = "\x1b[?2026h" + out + "\x1b[?2026l";
  // front_ takes the grid only when something was written, and valid_ lets the next frame diff
  // against it.
  if (full || !body.empty()) front_ = next;
  valid_ = true;
  return out;
}

}  // namespace vq::platform::terminal
