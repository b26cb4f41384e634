// velquill-demo end to end on the terminal backend: the program runs on a pseudo-terminal whose
// other side is libvterm, an in-process terminal emulator that answers the start-up probe, keeps
// the screen and the terminal modes. Keys and mouse reports are sent as the bytes a terminal
// sends; every wait polls the emulator's screen until the expected text appears (or a generous
// time limit passes), so the tests never sleep and tolerate a loaded machine.
#include <gtest/gtest.h>

#include <string>

#include "support/vterm_terminal.h"

namespace {

// The demo on a pty, with libvterm as its terminal; its shell command gets a plain prompt.
class DemoTerminal : public vq::test::VtermTerminal {
 public:
  DemoTerminal() : VtermTerminal(VQ_DEMO_PATH, {}, "", {{"SHELL", "/bin/sh"}, {"PS1", "$ "}}) {}
};

// Key bytes as xterm sends them.
const std::string kF10 = "\x1b[21~";
const std::string kAltF4 = "\x1b[1;3S";
const std::string kDown = "\x1b[B";
const std::string kEsc = "\x1b";
std::string Alt(char c) {
  return std::string("\x1b") + c;
}

#define EXPECT_SHOWS(term, text) \
  EXPECT_TRUE((term).WaitFor(text)) << "waiting for the screen to show it:\n" << (term).Text()

TEST(DemoTerminalTest, MenuOpensAndTheMouseMaximisesAWindow) {
  DemoTerminal t;
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"Welcome: F10")) << t.Text();
  EXPECT_TRUE(t.altScreen());
  EXPECT_NE(t.mouse(), 0);

  // F10 selects the menu bar, Down drops the first popup.
  t.Send(kF10);
  t.Send(kDown);
  EXPECT_SHOWS(t, U"New window");
  t.Send(kEsc);
  t.Send(kEsc);
  EXPECT_TRUE(t.WaitFor(U"New window", false)) << t.Text();
  // Alt+letter opens the popup at that accelerator.
  t.Send(Alt('w'));
  EXPECT_SHOWS(t, U"Tile Vertically");
  t.Send(kEsc);
  t.Send(kEsc);
  EXPECT_TRUE(t.WaitFor(U"Tile Vertically", false)) << t.Text();

  // A click on the maximise box of the active window (Document 3, on top).
  auto [tx, ty] = t.Find(U"Document 3 ═");
  ASSERT_GE(tx, 0) << t.Text();
  const std::u32string top = t.Row(ty);
  const size_t box = top.find(U"[↑]", static_cast<size_t>(tx));
  ASSERT_NE(box, std::u32string::npos) << t.Text();
  t.Click(static_cast<int>(box) + 1, ty);
  // Maximised: the child's boxes move to the menu bar and its frame is gone.
  EXPECT_SHOWS(t, U"[↕]");
  EXPECT_TRUE(t.WaitFor(U"Document 3 ═", false)) << t.Text();
  EXPECT_EQ(t.Find(U"[■]  File").second, 0) << t.Text();

  t.Send(kAltF4);
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(DemoTerminalTest, MessageBoxIsAnswered) {
  DemoTerminal t;
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"Welcome: F10")) << t.Text();
  struct Case {
    std::string answer;
    std::u32string shown;
  };
  const Case cases[] = {{"y", U"Answered Yes."}, {"n", U"Answered No."}, {kEsc, U"Cancelled."}};
  for (const Case& c : cases) {
    t.Send(Alt('f'));
    EXPECT_SHOWS(t, U"Message box...");
    t.Send("m");
    EXPECT_SHOWS(t, U"Save changes?");
    t.Send(c.answer);
    EXPECT_SHOWS(t, c.shown);
    EXPECT_TRUE(t.WaitFor(U"Save changes?", false)) << t.Text();
  }
  t.Send(Alt('f'));
  t.Send("x");
  EXPECT_EQ(t.WaitExit(), 0);
}

// In raw mode Ctrl+C, Ctrl+Z and Ctrl+S are keys like any other: the program neither ends, nor
// stops, nor has its output held back. A resize lays the frame out anew, and a paste arrives as
// text.
TEST(DemoTerminalTest, ControlKeysResizeAndPaste) {
  DemoTerminal t;
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"Welcome: F10")) << t.Text();
  t.Send("\x03\x1a\x13");
  t.Send(Alt('w'));
  EXPECT_SHOWS(t, U"Tile Vertically");
  t.Send(kEsc);
  t.Send(kEsc);
  EXPECT_TRUE(t.WaitFor(U"Tile Vertically", false)) << t.Text();

  t.Resize(40, 120);
  // The message line moves to the new bottom row, its status to the new right edge.
  EXPECT_TRUE(t.Until([&] { return t.Find(U"Windows: 3") == std::make_pair(120 - 11, 39); }))
      << t.Text();

  // A paste into the prompt dialog: "x" would choose the Exit item if it arrived as a key.
  t.Send(Alt('f'));
  EXPECT_SHOWS(t, U"Prompt...");
  t.Send("p");
  EXPECT_SHOWS(t, U"Search for:");
  t.Send("\x1b[200~pasted x\x1b[201~");
  t.Send("\r");
  EXPECT_SHOWS(t, U"You asked for: pasted x");
  t.Send(kAltF4);
  EXPECT_EQ(t.WaitExit(), 0);
}

// Every way out gives the terminal back: the normal screen, no mouse reports, the cursor shown,
// cooked mode.
TEST(DemoTerminalTest, ExitRestoresTheTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  const Case cases[] = {{"File > Exit", {Alt('f'), "x"}},
                        {"Alt+F4", {kAltF4}},
                        {"F10, Enter, Exit", {kF10, "\r", "x"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoTerminal t;
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.WaitFor(U"Welcome: F10")) << t.Text();
    EXPECT_FALSE(t.Cooked());
    for (const std::string& k : c.keys) t.Send(k);
    EXPECT_EQ(t.WaitExit(), 0) << t.Text();
    EXPECT_FALSE(t.altScreen());
    EXPECT_EQ(t.mouse(), 0);
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_TRUE(t.Cooked());
  }
}

// File > Shell hands the terminal to a shell (normal screen, cooked mode) and takes it back.
TEST(DemoTerminalTest, ShellGetsTheTerminalAndTheScreenComesBack) {
  DemoTerminal t;
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitFor(U"Welcome: F10")) << t.Text();
  t.Send(Alt('f'));
  EXPECT_SHOWS(t, U"Shell");
  t.Send("s");
  EXPECT_TRUE(t.WaitFor(U"Welcome: F10", false)) << t.Text();
  // Typing starts at the prompt: giving the terminal back discards input typed before it.
  EXPECT_SHOWS(t, U"$ ");
  // The sum is worked out by the shell, so the echo of the typed line cannot match.
  t.Send("echo handed-$((40+2))\r");
  EXPECT_SHOWS(t, U"handed-42");
  EXPECT_FALSE(t.altScreen());
  EXPECT_TRUE(t.Cooked());
  t.Send("exit 3\r");
  EXPECT_SHOWS(t, U"The shell ended with status 3.");
  EXPECT_TRUE(t.altScreen());
  EXPECT_FALSE(t.Cooked());
  EXPECT_NE(t.Find(U"Document 3").first, -1) << t.Text();
  t.Send(kAltF4);
  EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace
