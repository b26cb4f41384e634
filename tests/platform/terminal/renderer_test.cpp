// Terminal renderer: random sequences of grid changes are rendered and fed to libvterm, a real
// terminal emulator, which must then show exactly the model's cells (and cursor) after every
// frame, for each colour profile; plus the byte-level promises (minimal updates, colour codes
// only on change, no raw control characters, synchronized-output brackets) and the palettes.
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vq::platform::terminal {
namespace {

// libvterm as the terminal at the other end.
class Emulator {
 public:
  Emulator(int cols, int rows) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, &Emulator::SetProp,
                                                    nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void resize(int cols, int rows) { vterm_set_size(vt_, rows, cols); }
  VTermScreenCell cell(int x, int y) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
    return c;
  }
  VTermPos cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;

 private:
  static int SetProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
    return 1;
  }
  VTerm* vt_;
  VTermScreen* screen_;
};

// The colour the emulator must hold for a model colour under a profile.
bool SameColor(const VTermColor& got, uint32_t model, ColorProfile profile, std::string& why) {
  if (profile == ColorProfile::kTrueColor) {
    uint32_t rgb = static_cast<uint32_t>(got.rgb.red) << 16 |
                   static_cast<uint32_t>(got.rgb.green) << 8 | got.rgb.blue;
    why = "rgb " + std::to_string(rgb) + " want " + std::to_string(model);
    return VTERM_COLOR_IS_RGB(&got) && rgb == model;
  }
  int want = profile == ColorProfile::k256 ? Nearest256(model) : Nearest16(model);
  why = "index " + std::to_string(got.indexed.idx) + " want " + std::to_string(want);
  return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == want;
}

void ExpectScreenMatches(const Emulator& vt, const CellGrid& model, const CursorState& cursor,
                         const RenderOptions& options, int frame) {
  int mismatches = 0;
  for (int y = 0; y < model.height() && mismatches < 5; ++y) {
    for (int x = 0; x < model.width() && mismatches < 5; ++x) {
      const Cell& m = model.at(x, y);
      VTermScreenCell c = vt.cell(x, y);
      std::string fgWhy, bgWhy;
      bool same = c.chars[0] == DisplayChar(m.ch, options.asciiLineDrawing) && c.chars[1] == 0 &&
                  c.width == 1 && SameColor(c.fg, m.fg, options.colors, fgWhy) &&
                  SameColor(c.bg, m.bg, options.colors, bgWhy) &&
                  c.attrs.bold == ((m.attrs & kCellBold) != 0) &&
                  (c.attrs.underline != 0) == ((m.attrs & kCellUnderline) != 0) &&
                  c.attrs.reverse == ((m.attrs & kCellReverse) != 0);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "frame " << frame << " cell " << x << "," << y << ": char U+" << std::hex
                      << c.chars[0] << " model U+" << uint32_t(m.ch) << std::dec << ", fg " << fgWhy
                      << ", bg " << bgWhy << ", attrs " << c.attrs.bold << c.attrs.underline
                      << c.attrs.reverse << " model " << int(m.attrs);
      }
    }
  }
  EXPECT_EQ(vt.cursorVisible, cursor.visible) << "frame " << frame;
  if (cursor.visible) {
    EXPECT_EQ(vt.cursor().col, cursor.x) << "frame " << frame;
    EXPECT_EQ(vt.cursor().row, cursor.y) << "frame " << frame;
    static const int kShapes[] = {VTERM_PROP_CURSORSHAPE_BLOCK, VTERM_PROP_CURSORSHAPE_UNDERLINE,
                                  VTERM_PROP_CURSORSHAPE_BAR_LEFT};
    EXPECT_EQ(vt.cursorShape, kShapes[static_cast<int>(cursor.shape)]) << "frame " << frame;
  }
}

// Random edits of the kinds a window system makes: single cells, filled rectangles (windows),
// text runs, moved rectangles (a window dragged), and now and then a resize.
class GridScript {
 public:
  explicit GridScript(uint32_t seed) : rng_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  Cell randomCell() {
    static const char32_t kChars[] = {
        U'a', U'Z',  U'0',   U' ',   U'~',   0x2500,  0x2502, 0x250C,   0x2554, 0x2588,
        0xE9, 0x3BB, 0x416,  0xFFFD, 0x01,   0x1B,    0x07,   0x0A,     0x0D,   0x7F,
        0x9B, 0x85,  0x4E2D, 0x301,  0x200B, 0x1F600, 0xD800, 0x110000, 0xFEFF, U'|'};
    static const uint32_t kColors[] = {0x000000, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                       0x800000, 0x808080, 0xFFFF00, 0x00FFFF};
    Cell c;
    c.ch = kChars[pick(std::size(kChars))];
    c.fg =
        pick(3) == 0 ? kColors[pick(std::size(kColors))] : static_cast<uint32_t>(rng_()) & 0xFFFFFF;
    c.bg =
        pick(2) == 0 ? kColors[pick(std::size(kColors))] : static_cast<uint32_t>(rng_()) & 0xFFFFFF;
    c.attrs = static_cast<uint8_t>(pick(8));
    return c;
  }

  void edit(CellGrid& g) {
    int w = g.width(), h = g.height();
    switch (pick(6)) {
      case 0:
      case 1: {
        int n = 1 + pick(6);
        for (int i = 0; i < n; ++i) g.at(pick(w), pick(h)) = randomCell();
        break;
      }
      case 2: {  // a window: one colour pair, a frame character
        Cell c = randomCell();
        int x0 = pick(w), y0 = pick(h), x1 = x0 + pick(w - x0), y1 = y0 + pick(h - y0);
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x) g.at(x, y) = c;
        break;
      }
      case 3: {  // a run of text in one pen, up to the right edge
        Cell c = randomCell();
        int y = pick(h);
        for (int x = pick(w); x < w; ++x) {
          c.ch = U'a' + static_cast<char32_t>(pick(26));
          g.at(x, y) = c;
        }
        break;
      }
      case 4: {  // a rectangle moved by one cell
        CellGrid copy = g;
        int dx = pick(3) - 1, dy = pick(3) - 1;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (copy.contains(x - dx, y - dy) && (x + y) % 3 != 0)
              g.at(x, y) = copy.at(x - dx, y - dy);
        break;
      }
      default: {  // the message line changes its attributes only
        int y = h - 1;
        uint8_t attrs = static_cast<uint8_t>(pick(8));
        for (int x = 0; x < w; ++x) g.at(x, y).attrs = attrs;
        break;
      }
    }
  }

 private:
  std::mt19937 rng_;
};

TEST(RendererTest, EmulatorShowsTheModelAfterEveryFrame) {
  const RenderOptions profiles[] = {
      {ColorProfile::kTrueColor, false, false},
      {ColorProfile::k256, true, false},
      {ColorProfile::k16, false, true},
      {ColorProfile::kTrueColor, true, true},
  };
  uint32_t seed = 1;
  for (const RenderOptions& options : profiles) {
    SCOPED_TRACE("profile " + std::to_string(static_cast<int>(options.colors)));
    GridScript script(seed++);
    int w = 37, h = 11;
    Emulator vt(w, h);
    Renderer renderer(options);
    CellGrid model(w, h);
    CursorState cursor;
    for (int frame = 0; frame < 300; ++frame) {
      if (frame % 60 == 59) {  // the terminal was resized
        w = 20 + script.pick(30);
        h = 5 + script.pick(12);
        model.resize(w, h);
        vt.resize(w, h);
        cursor.x = std::min(cursor.x, w - 1);
        cursor.y = std::min(cursor.y, h - 1);
      }
      int edits = 1 + script.pick(4);
      for (int i = 0; i < edits; ++i) script.edit(model);
      if (script.pick(4) == 0)
        cursor = {script.pick(3) != 0, script.pick(w), script.pick(h),
                  static_cast<CursorShape>(script.pick(3))};
      vt.feed(renderer.render(model, cursor));
      ExpectScreenMatches(vt, model, cursor, options, frame);
      if (HasFailure()) return;
    }
  }
}

std::string Bytes(const std::string& s) {
  return testing::PrintToString(s);
}

TEST(RendererTest, UpdatesAreMinimal) {
  Renderer r;
  CellGrid g(10, 3);
  Cell blank;
  g.fill(blank);
  std::string first = r.render(g, {});
  EXPECT_EQ(first.rfind("\x1b[?25l\x1b[H\x1b[0;38;2;192;192;192;48;2;0;0;0m", 0), 0u)
      << Bytes(first);
  EXPECT_EQ(r.render(g, {}), "");  // nothing changed: nothing sent

  g.at(5, 1).ch = U'x';  // one character, same colours: a move and the character
  EXPECT_EQ(r.render(g, {}), "\x1b[2;6Hx");
  g.at(5, 1).fg = 0xFF0000;                                 // only the foreground colour is sent
  EXPECT_EQ(r.render(g, {}), "\x1b[D\x1b[38;2;255;0;0mx");  // one step back
  g.at(6, 1).ch = U'y';  // right where the cursor is; the pen goes back to grey
  EXPECT_EQ(r.render(g, {}), "\x1b[38;2;192;192;192my");
  g.at(0, 2).ch = U'a';  // two changes with a short gap become one run
  g.at(3, 2).ch = U'b';
  EXPECT_EQ(r.render(g, {}), "\n\ra  b");
  g.at(9, 2).attrs = kCellBold;  // attributes switch on and off singly
  EXPECT_EQ(r.render(g, {}), "\x1b[5C\x1b[1m ");
  g.at(9, 2).attrs = 0;
  g.at(9, 2).ch = U'c';
  EXPECT_EQ(r.render(g, {}), "\x1b[3;10H\x1b[22mc");

  // The cursor: shown, moved, shaped, hidden; hidden during updates only when it was shown.
  EXPECT_EQ(r.render(g, {true, 2, 0, CursorShape::kBar}), "\x1b[1;3H\x1b[6 q\x1b[?25h");
  EXPECT_EQ(r.render(g, {true, 4, 0, CursorShape::kBar}), "\x1b[2C");
  g.at(0, 0).ch = U'z';
  EXPECT_EQ(r.render(g, {true, 4, 0, CursorShape::kBar}),
            "\x1b[?25l\r"
            "z\x1b[3C\x1b[?25h");
  EXPECT_EQ(r.render(g, {}), "\x1b[?25l");
}

TEST(RendererTest, SynchronizedOutputOnlyWhenEnabledAndOnlyAroundChanges) {
  CellGrid g(4, 2);
  Renderer plain({ColorProfile::kTrueColor, false, false});
  Renderer sync({ColorProfile::kTrueColor, true, false});
  EXPECT_EQ(plain.render(g, {}).find("2026"), std::string::npos);
  std::string framed = sync.render(g, {});
  EXPECT_EQ(framed.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(framed.substr(framed.size() - 8), "\x1b[?2026l");
  EXPECT_EQ(framed.compare(8, 3, "\x1b[H"), 0);  // the frame is atomic: no need to hide
  EXPECT_EQ(sync.render(g, {}), "");
}

TEST(RendererTest, CellTextCannotDriveTheTerminal) {
  CellGrid g(64, 5);
  char32_t c = 0;
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x) g.at(x, y).ch = c++;  // every C0 and C1 control and more
  g.at(0, 4).ch = 0xD800;
  g.at(1, 4).ch = 0x110000;
  Renderer r;
  std::string out = r.render(g, {});
  // Decode the output: every ESC must start one of our CSI sequences, and no other control
  // character but CR and LF (cursor moves) may appear.
  for (size_t i = 0; i < out.size();) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      ASSERT_EQ(out[i + 1], '[') << i;
      i += 2;
      while (i < out.size() && static_cast<unsigned char>(out[i]) < 0x40) ++i;
      ++i;
      continue;
    }
    if (b < 0x80) {
      EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n') << "raw control " << int(b);
      EXPECT_NE(b, 0x7F);
      ++i;
      continue;
    }
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t cp = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
    EXPECT_FALSE(cp >= 0x80 && cp < 0xA0) << "raw C1 control U+" << std::hex << uint32_t(cp);
    i += static_cast<size_t>(len);
  }
  EXPECT_EQ(DisplayChar(0x1B, false), 0x241Bu);
  EXPECT_EQ(DisplayChar(0x7F, false), 0x2421u);
  EXPECT_EQ(DisplayChar(0x9B, false), 0xFFFDu);
  EXPECT_EQ(DisplayChar(0x4E2D, false), 0xFFFDu);  // would take two cells
  EXPECT_EQ(DisplayChar(0x301, false), 0xFFFDu);   // would take none
}

TEST(RendererTest, DoubleWidthAndJoinedCharactersKeepTheRowInPlace) {
  CellGrid g(12, 2);
  const char32_t text[] = {U'a', 0x4E2D, 0, U'b', U'e', U'Z', 0, U'c'};
  for (int x = 0; x < 8; ++x) g.at(x, 0).ch = text[x];
  g.at(1, 0).attrs = kCellWide;
  g.at(4, 0).mark = 0x301;  // e with a combining acute
  // x = 6 is a tail whose head was painted over: a blank.
  Emulator vt(12, 2);
  Renderer r;
  vt.feed(r.render(g, {}));
  EXPECT_EQ(vt.cell(1, 0).chars[0], 0x4E2Du);
  EXPECT_EQ(vt.cell(1, 0).width, 2);
  EXPECT_EQ(vt.cell(3, 0).chars[0], uint32_t{'b'});
  EXPECT_EQ(vt.cell(4, 0).chars[0], uint32_t{'e'});
  EXPECT_EQ(vt.cell(4, 0).chars[1], 0x301u);
  EXPECT_EQ(vt.cell(5, 0).chars[0], uint32_t{'Z'});
  EXPECT_EQ(vt.cell(7, 0).chars[0], uint32_t{'c'});
  // A change after them lands in its own cell.
  g.at(5, 0).ch = U'Y';
  vt.feed(r.render(g, {}));
  EXPECT_EQ(vt.cell(5, 0).chars[0], uint32_t{'Y'});
  EXPECT_EQ(vt.cell(3, 0).chars[0], uint32_t{'b'});
  // A wide head whose tail changes is written whole again.
  g.at(1, 0).ch = 0x6587;
  vt.feed(r.render(g, {}));
  EXPECT_EQ(vt.cell(1, 0).chars[0], 0x6587u);
  EXPECT_EQ(vt.cell(3, 0).chars[0], uint32_t{'b'});
}

TEST(RendererTest, LineDrawingFallsBackToAscii) {
  struct Case {
    char32_t in;
    char32_t ascii;
  };
  const Case cases[] = {{0x2500, U'-'}, {0x2550, U'-'}, {0x2502, U'|'}, {0x2551, U'|'},
                        {0x250C, U'+'}, {0x2554, U'+'}, {0x253C, U'+'}, {0x2588, U'#'},
                        {0x2595, U'|'}, {U'a', U'a'},   {0xE9, 0xE9}};
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayChar(c.in, true), c.ascii) << std::hex << uint32_t(c.in);
    EXPECT_EQ(DisplayChar(c.in, false), c.in) << std::hex << uint32_t(c.in);
  }
}

TEST(RendererTest, NearestPaletteColours) {
  struct Case {
    uint32_t rgb;
    int in256;
    int in16;
  };
  const Case cases[] = {
      {0x000000, 16, 0},  {0xFFFFFF, 231, 15}, {0xFF0000, 196, 9}, {0x808080, 244, 8},
      {0xC0C0C0, 250, 7}, {0xFFC800, 220, 11}, {0x0000EE, 21, 12}, {0x000080, 18, 4},
      {0x121212, 233, 0}, {0x5F87AF, 67, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Nearest256(c.rgb), c.in256) << std::hex << c.rgb;
    EXPECT_EQ(Nearest16(c.rgb), c.in16) << std::hex << c.rgb;
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Nearest16(Palette16(i)), i);
  for (int i = 16; i < 256; ++i) EXPECT_EQ(Palette256(Nearest256(Palette256(i))), Palette256(i));
}

}  // namespace
}  // namespace vq::platform::terminal
