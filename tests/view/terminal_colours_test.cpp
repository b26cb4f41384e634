// The palette on a terminal: cells painted from palette entries are rendered for each colour depth
// and fed to libvterm, which must hold the entry's exact colour in truecolor and the nearest
// 256- or 16-colour index otherwise; a palette change repaints and reaches the terminal the same
// way, changing only the cells that use the entry.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "platform/terminal/renderer.h"
#include "support/started.h"
#include "velquill/colours.h"
#include "view/colours.h"

namespace vq {
namespace {

using platform::Cell;
using platform::CellGrid;
using platform::terminal::ColorProfile;
using platform::terminal::CursorState;
using platform::terminal::Renderer;

class Terminal {
 public:
  Terminal(int cols, int rows) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell cell(int x, int y) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
    return c;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
};

// What the terminal must hold for a 24-bit colour at a depth: the colour itself, or its index.
std::string Expected(uint32_t rgb, ColorProfile profile) {
  switch (profile) {
    case ColorProfile::kTrueColor:
      return "rgb " + std::to_string(rgb);
    case ColorProfile::k256:
      return "index " + std::to_string(platform::terminal::Nearest256(rgb));
    case ColorProfile::k16:
      return "index " + std::to_string(platform::terminal::Nearest16(rgb));
  }
  return "";
}
std::string Held(const VTermColor& c) {
  if (VTERM_COLOR_IS_INDEXED(&c)) return "index " + std::to_string(c.indexed.idx);
  return "rgb " + std::to_string(static_cast<uint32_t>(c.rgb.red) << 16 |
                                 static_cast<uint32_t>(c.rgb.green) << 8 | c.rgb.blue);
}

// One cell per attribute: foreground i on background 15 - i.
void Paint(CellGrid& grid) {
  for (int i = 0; i < 16; ++i) {
    Cell& c = grid.at(i, 0);
    c.ch = U'A' + static_cast<char32_t>(i);
    const int attribute = (15 - i) << 4 | i;
    c.fg = AttributeForeground(attribute);
    c.bg = AttributeBackground(attribute);
  }
}

class TerminalColoursTest : public ::testing::TestWithParam<ColorProfile> {
 protected:
  test::Started started_{kStartMarks};
};

TEST_P(TerminalColoursTest, PaletteEntriesAndTheirChangesReachTheTerminal) {
  const ColorProfile profile = GetParam();
  Renderer renderer({profile});
  Terminal vt(16, 1);
  int repaints = 0;
  static int* s_repaints = nullptr;
  s_repaints = &repaints;
  g_windowLinks.repaintAll = [] { ++*s_repaints; };

  renderer.back().resize(16, 1);
  Paint(renderer.back());
  vt.feed(renderer.present(CursorState{}));
  auto expectCells = [&](const char* when) {
    for (int i = 0; i < 16; ++i) {
      SCOPED_TRACE(testing::Message() << when << ", entry " << i);
      const VTermScreenCell c = vt.cell(i, 0);
      EXPECT_EQ(c.chars[0], static_cast<uint32_t>('A' + i));
      EXPECT_EQ(Held(c.fg), Expected(PaletteColour(i), profile));
      EXPECT_EQ(Held(c.bg), Expected(PaletteColour(15 - i), profile));
    }
  };
  expectCells("initial palette");

  // Entry 9 becomes orange: everything is repainted, and only the cells using it change.
  AttrSetPaletteEntry(9, 0xFF8000);
  EXPECT_EQ(repaints, 1);
  Paint(renderer.back());
  const std::string update = renderer.present(CursorState{});
  vt.feed(update);
  expectCells("after the change");
  EXPECT_EQ(Held(vt.cell(9, 0).fg), Expected(0xFF8000, profile));
  EXPECT_EQ(Held(vt.cell(6, 0).bg), Expected(0xFF8000, profile));
  EXPECT_FALSE(update.empty());
  g_windowLinks = WindowLinks{};
}

INSTANTIATE_TEST_SUITE_P(Depths, TerminalColoursTest,
                         testing::Values(ColorProfile::kTrueColor, ColorProfile::k256,
                                         ColorProfile::k16));

}  // namespace
}  // namespace vq
