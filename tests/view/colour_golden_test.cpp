// A small C file painted by an extension library through the attribute functions (keywords and
// comments in the window's colours), with a selection over it, composed into cells from the
// attribute runs the renderer reads and compared with a golden screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "command/interpreter.h"
#include "marks/marks_internal.h"
#include "platform/golden.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "support/started.h"
#include "velquill/colours.h"
#include "velquill/library.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "view/colours.h"
#include "view/view_fixture.h"

namespace vq {
namespace {

constexpr const char* kSource =
    "/* count the lines */\n"
    "static int count(const char* s) {\n"
    "  int n = 0;  // lines so far\n"
    "  for (; *s; ++s)\n"
    "    if (*s == '\\n') ++n;\n"
    "  return n;\n"
    "}\n";

WindowColours g_colours;

class ColourGoldenTest : public ::testing::Test {
 protected:
  ColourGoldenTest() {
    g_windowLinks.currentColours = [] { return &g_colours; };
    g_colours = WindowColours{};
  }
  test::Started started_{kStartMarks | kStartEvents | kStartLibraries};
};

// The screen of the window: each text byte in its colour from the plane (0: the window's text
// colour), selected bytes in the selection colour.
platform::CellGrid Compose(int width, int height) {
  std::vector<std::pair<int, int>> selected;
  const marks::Extent x = marks::SelectionExtent(0);
  if (x.type != SELECTION_NONE) {
    marks::EachPiece(x, [&](TextPos from, TextPos to, int) {
      selected.emplace_back(PosOffsetOf(from), PosOffsetOf(to));
    });
  }
  auto isSelected = [&](int offset) {
    for (const auto& [from, to] : selected)
      if (offset >= from && offset < to) return true;
    return false;
  };
  platform::CellGrid grid(width, height);
  const int text = g_colours.text;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      grid.at(x, y).fg = AttributeForeground(text);
      grid.at(x, y).bg = AttributeBackground(text);
    }
  int offset = 0;
  int row = 0;
  int column = 0;
  PosSeek(MakeTextPos(CurState().firstBlock, 0));
  while (row < height) {
    const TextAttributes run = AttrRangeAt(PosCurrent(), 1);
    if (run.length == 0) break;
    const int c = PosChar();
    if (c == '\n') {
      ++row;
      column = 0;
    } else if (column < width) {
      int attribute = run.colour != 0 ? run.colour : text;
      if (isSelected(offset)) attribute = g_colours.selection;
      platform::Cell& cell = grid.at(column++, row);
      cell.ch = static_cast<char32_t>(c);
      cell.fg = AttributeForeground(attribute);
      cell.bg = AttributeBackground(attribute);
    }
    ++offset;
    _PosNextChar();
  }
  return grid;
}

TEST_F(ColourGoldenTest, KeywordsAndCommentsPaintedByALibraryWithASelection) {
  HBUFFER buffer = BufCreate("count.c", nullptr, 0);
  BufSetCurrentBuffer(buffer);
  BufInsertStr(kSource);
  MovAbs(3, 3);
  ASSERT_GE(LibPreLoad("vqccolour"), 1);
  CmdRecord* rec = CmdParse("ColourC");
  EXPECT_EQ(CmdExecute(rec, true, false), 10);  // 8 keywords and 2 comments
  CmdRelease(rec);
  MarkBeginSel(SELECTION_EXCLUSIVE);
  MovAbs(4, 10);
  MarkEndSel();

  const char* root = std::getenv("VQ_TEST_SOURCE_DIR");
  const char* update = std::getenv("VQ_UPDATE_GOLDEN");
  std::string diff;
  EXPECT_TRUE(platform::CompareGolden(
      Compose(40, 8), std::string(root ? root : ".") + "/tests/view/golden/c_colours.txt",
      update && std::string(update) == "1", &diff))
      << diff;
}

// The same file painted by the library, shown by the window renderer in an editing window (its
// frame, the window's colours, the selection), as the running editor shows it.
class ColourWindowTest : public test::ViewFixture {
 protected:
  test::Started libraries_{kStartLibraries};
};

TEST_F(ColourWindowTest, ThePaintedFileInAnEditingWindow) {
  Lay(kSource);
  Window(0, 0, 44, 11);
  MovAbs(3, 3);
  ASSERT_GE(LibPreLoad("vqccolour"), 1);
  CmdRecord* rec = CmdParse("ColourC");
  EXPECT_EQ(CmdExecute(rec, true, false), 10);
  CmdRelease(rec);
  MarkBeginSel(SELECTION_EXCLUSIVE);
  MovAbs(4, 10);
  MarkEndSel();
  ExpectGolden("c_colours_window");
}

}  // namespace
}  // namespace vq
