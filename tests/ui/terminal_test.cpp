// The menus and the ribbon end to end in a terminal: a small program (chrome_harness.cpp) on a
// pseudo-terminal whose other side is libvterm. The menu bar is opened with F10 and with
// Alt+letter, items are chosen by keys and by SGR mouse reports, and a ribbon button is clicked.
// Every wait polls the emulator's screen until the expected text appears, never sleeping.
#include <gtest/gtest.h>

#include <string>

#include "support/vterm_terminal.h"

namespace {

using vq::test::VtermTerminal;

// The menus' harness program on a pty, with libvterm as its terminal.
class Harness : public VtermTerminal {
 public:
  Harness() : VtermTerminal(VQ_HARNESS_PATH, {}) {}
};

TEST(MenusInATerminal, KeysAndTheMouseChooseItemsAndClickTheRibbon) {
  Harness h;
  ASSERT_TRUE(h.started());
  ASSERT_TRUE(h.WaitFor(U"[Hello ]")) << h.Text();
  ASSERT_TRUE(h.WaitFor(U"File  Edit  Search")) << h.Text();

  // F10 opens the bar; Down opens File with New highlighted and its help text and key label.
  h.Send("\x1b[21~");
  h.Send("\x1b[B");
  ASSERT_TRUE(h.WaitFor(U"Create a new file to edit.")) << h.Text();
  EXPECT_TRUE(h.WaitFor(U"Ctrl-N")) << h.Text();
  h.Send("\r");
  ASSERT_TRUE(h.WaitFor(U"Text: new.")) << h.Text();

  // Alt+S opens Search; Enter chooses its first item.
  h.Send("\x1bs");
  ASSERT_TRUE(h.WaitFor(U"Search Again")) << h.Text();
  EXPECT_TRUE(h.WaitFor(U"Search for text or a pattern.")) << h.Text();
  h.Send("\r");
  ASSERT_TRUE(h.WaitFor(U"Text: new.search.")) << h.Text();

  // The mouse: File on the bar, then New in its popup.
  const auto file = h.Find(U"File");
  h.Click(file.first, file.second);
  ASSERT_TRUE(h.WaitFor(U"Save As...")) << h.Text();
  const auto item = h.Find(U"New...");
  h.Click(item.first, item.second);
  ASSERT_TRUE(h.WaitFor(U"Text: new.search.new.")) << h.Text();

  // The ribbon button.
  auto hello = h.Find(U"Hello");
  h.Click(hello.first, hello.second);
  ASSERT_TRUE(h.WaitFor(U"Text: new.search.new.ribbon.")) << h.Text();

  // File Exit ends the program.
  h.Send("\x1b[21~");
  h.Send("\x1b[B");
  h.Send("x");
  EXPECT_EQ(h.WaitExit(), 0) << h.Text();
}

}  // namespace
