// The mouse in the running editor: velquill on a pseudo-terminal whose other side is libvterm,
// fed SGR mouse reports as xterm sends them. A press on the margin rule of the editing window
// drags the margin column ("Column %d" on the message line while it moves). The terminal
// harness is tests/app/editor_terminal.h.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "editor_terminal.h"
#include "support/test_support.h"

namespace vq {
namespace {

using test::EditorTerminal;
using test::kCols;
using test::kCtrlQ;
using test::kRows;

const std::string kEscape = "\x1b";

// SGR mouse reports (1006): 1-based cell coordinates; 32 marks a move with the button held.
std::string Sgr(int button, int column, int row, bool press) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column + 1) + ";" +
         std::to_string(row + 1) + (press ? "M" : "m");
}

// The first screen cell (column, row) where `text` begins; (-1, kRows) when it is not shown.
std::pair<int, int> Where(const EditorTerminal& t, const std::u32string& text) {
  for (int row = 0; row < kRows; ++row) {
    const size_t at = t.Row(row).find(text);
    if (at != std::u32string::npos) return {static_cast<int>(at), row};
  }
  return {-1, kRows};
}

TEST(EditorMouseTest, DraggingTheMarginRuleShowsAndSetsTheColumn) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "-xKmapAssign '<F2>', 'MsgCommandLine'", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"hello")) << t.Text();
  t.Send("\x1bOQ");  // F2: the command line
  ASSERT_TRUE(t.WaitFor(U"Command:")) << t.Text();
  t.Send("WinVisibleMarginColumn 20\r");
  ASSERT_TRUE(t.WaitFor(U"Command:", false)) << t.Text();
  const auto [column, row] = Where(t, U"hello");
  // Column 20's rule is in the 20th text cell; the mouse moves 10 cells right of it. The
  // terminal reports cell centres, so the nearer boundary is the left edge of column 30.
  t.Send(Sgr(0, column + 19, row, true));
  t.Send(Sgr(32, column + 29, row, true));
  EXPECT_TRUE(t.WaitFor(U"Column 29")) << t.Text();
  t.Send(Sgr(0, column + 29, row, false));
  EXPECT_TRUE(t.WaitFor(U"Column 29", false)) << t.Text();
  // The rule is now in the 29th text cell: a press there starts a drag from column 29 at once;
  // Esc ends it.
  t.Send(Sgr(0, column + 28, row, true));
  EXPECT_TRUE(t.WaitFor(U"Column 29")) << t.Text();
  t.Send(kEscape);
  EXPECT_TRUE(t.WaitFor(U"Column 29", false)) << t.Text();
  t.Send(Sgr(0, column + 28, row, false));
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// A left press in the text puts the cursor on the cell under the mouse (the start-up library's
// binding of the press), in the second line of the file here.
TEST(EditorMouseTest, APressInTheTextMovesTheCursorThere) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello world\nsecond line\n");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"second line")) << t.Text();
  const auto [column, row] = Where(t, U"second line");
  t.Send(Sgr(0, column + 6, row, true));
  t.Send(Sgr(0, column + 6, row, false));
  EXPECT_TRUE(t.WaitFor(U"Line:    2     Col:    7")) << t.Text();
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// Dragging over the text selects it from the press to the mouse (here from the start of the first
// line into the second; the reports arrive together, before the press's command runs); typing
// replaces the selection.
TEST(EditorMouseTest, DraggingOverTheTextSelectsIt) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello world\nsecond line\n");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"second line")) << t.Text();
  const auto [column, row] = Where(t, U"hello world");
  t.Send(Sgr(0, column, row, true));
  t.Send(Sgr(32, column + 3, row, true));
  t.Send(Sgr(32, column + 7, row + 1, true));
  t.Send(Sgr(0, column + 7, row + 1, false));
  ASSERT_TRUE(t.WaitFor(U"Line:    2     Col:    8")) << t.Text();
  t.Send("X");
  EXPECT_TRUE(t.WaitFor(U"Xline")) << t.Text();
  EXPECT_TRUE(t.WaitFor(U"hello", false)) << t.Text();
  t.Send(kCtrlQ);
  ASSERT_TRUE(t.WaitFor(U"Save")) << t.Text();
  t.Send("d");
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "hello world\nsecond line\n");
}

// With MouseCreateWin on, a drag over the MDI client's background (right of the restored window)
// makes a new window there showing the current buffer (its text shows twice): its frame's top-left
// corner on the cell where the drag began, its bottom-right one on the cell before the release.
TEST(EditorMouseTest, DraggingInTheClientBackgroundCreatesAWindow) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "-xKmapAssign '<F2>', 'MsgCommandLine'", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"hello")) << t.Text();
  t.Send("\x1bOQ");
  ASSERT_TRUE(t.WaitFor(U"Command:")) << t.Text();
  t.Send("MouseCreateWin 1\r");
  ASSERT_TRUE(t.WaitFor(U"Command:", false)) << t.Text();
  // The first window fills the client; restored, it leaves background to drag over.
  t.Send("\x1bOQ");
  ASSERT_TRUE(t.WaitFor(U"Command:")) << t.Text();
  t.Send("WinToggleSysFlags 16\r");
  ASSERT_TRUE(t.WaitFor(U"╔")) << t.Text();
  auto windows = [&] {
    int n = 0;
    for (int y = 0; y < kRows; ++y)
      for (size_t at = t.Row(y).find(U"hello"); at != std::u32string::npos;
           at = t.Row(y).find(U"hello", at + 1))
        ++n;
    return n;
  };
  ASSERT_EQ(windows(), 1) << t.Text();
  t.Send(Sgr(0, kCols - 14, 3, true));
  t.Send(Sgr(32, kCols - 2, 20, true));
  t.Send(Sgr(0, kCols - 2, 20, false));
  EXPECT_TRUE(t.Until([&] { return windows() == 2; })) << t.Text();
  auto at = [&](int x, int y) { return t.Row(y)[static_cast<size_t>(x)]; };
  EXPECT_TRUE(t.Until([&] { return at(kCols - 14, 3) == U'╔' && at(kCols - 3, 19) == U'╝'; }))
      << t.Text();
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// The editing window's vertical scroll bar on its frame's right column: the thumb dragged down the
// track (a press, moves with the button held, a release) brings the line at that place of the
// file to the top and stays where it was dropped; a click below the thumb pages down.
TEST(EditorMouseTest, DraggingTheScrollBarThumbMovesTheView) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "long.txt"});
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "line " + std::to_string(i) + "\n";
  test::WriteFile(t.file("long.txt"), text);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"line 1 ")) << t.Text();
  // Both arrows drawn: the screen may be read while the bar is still being painted.
  ASSERT_TRUE(t.WaitFor(U"▲")) << "no vertical scroll bar:\n" << t.Text();
  ASSERT_TRUE(t.WaitFor(U"▼")) << t.Text();
  const auto [column, up] = t.Find(U"▲");
  int down = up + 1;
  while (down < kRows && t.Row(down)[static_cast<size_t>(column)] != U'▼') ++down;
  ASSERT_LT(down, kRows) << t.Text();
  auto thumb = [&] {
    for (int y = up + 1; y < down; ++y)
      if (t.Row(y)[static_cast<size_t>(column)] == U'█') return y;
    return -1;
  };
  // The line shown on the window's first text row (the arrow's row).
  auto topLine = [&] {
    const std::u32string row = t.Row(up);
    const size_t at = row.find(U"line ");
    return at == std::u32string::npos
               ? -1
               : std::stoi(std::string(row.begin() + at + 5, row.begin() + at + 9));
  };
  ASSERT_TRUE(t.Until([&] { return thumb() == up + 1; })) << t.Text();
  // Dropped on the middle cell of the track, the thumb stands for that share of the 301 lines
  // (the last one empty) on a scale of 128: the top line is that share of them.
  const int track = down - up - 1;
  const int drop = up + 1 + track / 2;
  t.Send(Sgr(0, column, up + 1, true));
  t.Send(Sgr(32, column, up + 3, true));
  t.Send(Sgr(32, column, drop, true));
  t.Send(Sgr(0, column, drop, false));
  const int position = (track / 2) * 127 / (track - 1);
  const int expected = position * 301 / 128;
  EXPECT_TRUE(t.Until([&] { return topLine() == expected; })) << expected << "\n" << t.Text();
  EXPECT_TRUE(t.Until([&] { return thumb() == drop; })) << t.Text();
  // A click on the track below the thumb shows the next page.
  t.Click(column, down - 1);
  EXPECT_TRUE(t.Until([&] { return topLine() > expected + 5; })) << t.Text();
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

}  // namespace
}  // namespace vq
