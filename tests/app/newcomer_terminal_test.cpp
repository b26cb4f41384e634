// What a newcomer meets in the running editor, on a pseudo-terminal read by libvterm and fed the
// key bytes xterm sends: the first screen without a file, F1's help and Alt+X's command prompt.
#include <gtest/gtest.h>

#include <string>

#include "editor_terminal.h"
#include "support/test_support.h"

namespace vq {
namespace {

using test::EditorTerminal;
using test::kCtrlQ;
using test::kEnter;
using test::kRows;

const std::string kF1 = "\x1bOP";
const std::string kAltX =
    "\x1b"
    "x";

// Ctrl+G, a line number and Enter; back once the prompt has gone.
void GoToLine(EditorTerminal& t, const std::string& line) {
  t.Send("\x07");  // Ctrl+G
  EXPECT_SHOWS(t, U"Go to line:");
  t.Send(line + kEnter);
  ASSERT_TRUE(t.WaitFor(U"Go to line:", false)) << t.Text();
}

// Started with no file at all, the editor is ready to type into, with the hint on the message
// line; the untitled text is saved under the name asked for.
TEST(NewcomerTerminalTest, TheFirstRunWithoutAFileIsReadyWithAHint) {
  test::TempDir dir;
  EditorTerminal t(dir, {});
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File  Edit  Search");
  EXPECT_SHOWS(t, U"F1 help   Ctrl+Q quit   Alt+X command prompt");
  EXPECT_NE(t.Row(kRows - 1).find(U"F1 help"), std::u32string::npos) << t.Text();
  // Its window fills the screen: the title stands on the menu bar.
  EXPECT_TRUE(t.Until([&] { return t.Row(0).find(U"untitled [↓][↕]") != std::u32string::npos; }))
      << t.Text();
  t.Send("first words");
  EXPECT_SHOWS(t, U"first words");
  // Saving the untitled buffer asks for a name.
  t.Send("\x13");  // Ctrl+S
  EXPECT_SHOWS(t, U"Output filename:");
  t.Send("notes.txt" + kEnter);
  EXPECT_TRUE(t.WaitForFile(t.file("notes.txt"), "first words"))
      << test::ReadFile(t.file("notes.txt"));
  t.Send(kCtrlQ);  // nothing modified any more: no question
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_TRUE(t.Cooked());
}

// F1 shows the help buffer with the keys in force; Alt+X's prompt runs a typed command.
TEST(NewcomerTerminalTest, F1ShowsTheKeysAndAltXRunsATypedCommand) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"hello");
  t.Send(kF1);
  EXPECT_SHOWS(t, U"Velquill help");
  EXPECT_SHOWS(t, U"<Ctrl-S>");
  EXPECT_SHOWS(t, U"save the current buffer");
  t.Send(kAltX);
  EXPECT_SHOWS(t, U"Command:");
  t.Send("BufEditFile 'a.txt'" + kEnter);
  ASSERT_TRUE(t.WaitFor(U"Command:", false)) << t.Text();
  EXPECT_SHOWS(t, U"hello");
  t.Send(kAltX);
  EXPECT_SHOWS(t, U"Command:");
  t.Send("BufInsertStr 'ran '" + kEnter);
  EXPECT_SHOWS(t, U"ran hello");
  t.Send("\x13");  // Ctrl+S
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "ran hello\n")) << test::ReadFile(t.file("a.txt"));
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// A key pressed right after a prompt was answered with Enter reaches the editor: a second Ctrl+G
// opens its prompt again, and what is typed next goes into that prompt, not into the text.
TEST(NewcomerTerminalTest, AKeyRightAfterAnAnsweredPromptIsNotLost) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "one\ntwo\nthree\nfour\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"four");
  GoToLine(t, "2");
  GoToLine(t, "3");
  t.Send("X\x13");  // typed at line 3, then Ctrl+S
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "one\ntwo\nXthree\nfour\n"))
      << test::ReadFile(t.file("a.txt")) << t.Text();
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// The quit question is shown whole with its answers, over the status fields, which come back once
// it is answered.
TEST(NewcomerTerminalTest, TheQuitQuestionFitsOnTheMessageLine) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"hello");
  t.Send("x");
  EXPECT_SHOWS(t, U"Modified");
  t.Send(kCtrlQ);
  EXPECT_SHOWS(t, U"Save [a]ll/[e]ach/[n]o/[c]ancel?");
  t.Send("c");
  ASSERT_TRUE(t.WaitFor(U"[c]ancel?", false)) << t.Text();
  EXPECT_TRUE(t.Until([&] { return t.Row(kRows - 1).find(U"Modified") != std::u32string::npos; }))
      << t.Text();
  EXPECT_NE(t.Row(kRows - 1).find(U"Line:    1"), std::u32string::npos) << t.Text();
  t.Send(kCtrlQ);
  EXPECT_SHOWS(t, U"[c]ancel?");
  t.Send("n");
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "hello\n");
}

// Ctrl+End goes to the very end of the text and Ctrl+Home to its start, whatever the column was.
TEST(NewcomerTerminalTest, CtrlEndAndCtrlHomeGoToTheEndsOfTheText) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "one\ntwo");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"two");
  t.Send("\x1b[C\x1b[C");  // Right, Right: column 3
  t.Send("\x1b[1;5F");     // Ctrl+End
  t.Send("Z");
  t.Send("\x1b[1;5H");  // Ctrl+Home
  t.Send("A\x13");      // then Ctrl+S
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "Aone\ntwoZ")) << test::ReadFile(t.file("a.txt"));
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// Go to line with a number past the end of the text goes to its last line, not below it.
TEST(NewcomerTerminalTest, GoToALinePastTheEndStopsAtTheLastLine) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "one\ntwo\nthree");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"three");
  GoToLine(t, "99");
  t.Send("Z\x13");  // then Ctrl+S
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "one\ntwo\nZthree"))
      << test::ReadFile(t.file("a.txt"));
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// Ctrl+Z after Ctrl+S still undoes the typing that was saved.
TEST(NewcomerTerminalTest, UndoReachesPastASave) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "base\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"base");
  t.Send("new ");
  EXPECT_SHOWS(t, U"new base");
  t.Send("\x13");  // Ctrl+S
  ASSERT_TRUE(t.WaitForFile(t.file("a.txt"), "new base\n")) << test::ReadFile(t.file("a.txt"));
  ASSERT_TRUE(t.WaitFor(U"Modified", false)) << t.Text();
  // The save is one step (the buffer counts as modified again), then each typed character.
  t.Send("\x1a");  // Ctrl+Z
  EXPECT_SHOWS(t, U"Modified");
  t.Send("\x1a\x1a\x1a\x1a");
  EXPECT_TRUE(t.Until([&] { return t.Row(1).rfind(U"base ", 0) == 0; })) << t.Text();
  t.Send("\x13");
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "base\n")) << test::ReadFile(t.file("a.txt"));
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// F1 pressed again in the help goes back to the text it was shown over.
TEST(NewcomerTerminalTest, F1AgainGoesBackToTheText) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"hello");
  t.Send(kF1);
  EXPECT_SHOWS(t, U"Velquill help");
  EXPECT_SHOWS(t, U"<F1> again goes back to the text");
  t.Send(kF1);
  ASSERT_TRUE(t.WaitFor(U"Velquill help", false)) << t.Text();
  t.Send("more \x13");  // typed into a.txt, then Ctrl+S
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "more hello\n")) << test::ReadFile(t.file("a.txt"));
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// Opening a name in a directory that does not exist says so on the message line, in full though it
// is longer than the area beside the status fields; the fields come back once the caret moves.
TEST(NewcomerTerminalTest, AMissingDirectoryIsToldInFull) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"hello");
  t.Send("\x05");  // Ctrl+E
  EXPECT_SHOWS(t, U"File:");
  t.Send("no/such/directory/here/zz" + kEnter);
  EXPECT_SHOWS(t, U"New file; the directory no/such/directory/here does not exist.");
  EXPECT_EQ(t.Row(kRows - 1).find(U"Line:"), std::u32string::npos) << t.Text();
  t.Send("qz");
  EXPECT_TRUE(t.Until([&] { return t.Row(kRows - 1).find(U"Col:    3") != std::u32string::npos; }))
      << t.Text();
  t.Send(kCtrlQ);
  EXPECT_SHOWS(t, U"[c]ancel?");
  t.Send("n");
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// The window of a file named on the command line fills the screen, its title on the menu bar, and
// keeps its first row when it scrolls; with every window closed, a file opened fills it again.
TEST(NewcomerTerminalTest, TheFirstWindowFillsTheScreen) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  std::string text;
  for (int i = 1; i <= 80; ++i) text += "line " + std::to_string(i) + "\n";
  test::WriteFile(t.file("a.txt"), text);
  test::WriteFile(t.file("b.txt"), "bravo\n");
  ASSERT_TRUE(t.started());
  auto startsRow = [&](int y, const std::u32string& text) { return t.Row(y).rfind(text, 0) == 0; };
  EXPECT_TRUE(t.Until([&] { return startsRow(1, U"line 1 "); })) << t.Text();
  EXPECT_TRUE(t.Until([&] { return t.Row(0).find(U"a.txt [↓][↕]") != std::u32string::npos; }))
      << t.Text();
  t.Send("\x1b[6~");  // Page Down
  EXPECT_TRUE(t.Until([&] { return startsRow(1, U"line 2") && !startsRow(1, U"line 2 "); }))
      << t.Text();
  t.Send(
      "\x1b"
      "wa");  // Window, Close All
  EXPECT_SHOWS(t, U"File  Help");
  t.Send("\x05");  // Ctrl+E
  EXPECT_SHOWS(t, U"File:");
  t.Send("b.txt" + kEnter);
  EXPECT_TRUE(t.Until([&] { return startsRow(1, U"bravo"); })) << t.Text();
  EXPECT_TRUE(t.Until([&] { return t.Row(0).find(U"b.txt [↓][↕]") != std::u32string::npos; }))
      << t.Text();
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// A name that is not a file yet, in a directory that exists, opens with "New file." on the message
// line: before the first screen's hint when it was named on the command line, on its own when it
// is opened later; an existing file opens without a word.
TEST(NewcomerTerminalTest, ANewFileIsToldAsSuch) {
  test::TempDir dir;
  EditorTerminal t(dir, {"fresh.txt"});
  test::WriteFile(t.file("a.txt"), "alpha\n");
  ASSERT_TRUE(t.started());
  auto bottom = [&] { return t.Row(kRows - 1); };
  EXPECT_TRUE(t.Until([&] { return bottom().rfind(U"New file.   F1 help", 0) == 0; })) << t.Text();
  t.Send("\x05");  // Ctrl+E
  EXPECT_SHOWS(t, U"File:");
  t.Send("a.txt" + kEnter);
  EXPECT_SHOWS(t, U"alpha");
  EXPECT_TRUE(t.Until([&] { return bottom().find(U"Line:") != std::u32string::npos; })) << t.Text();
  EXPECT_EQ(bottom().find(U"New file"), std::u32string::npos) << t.Text();
  t.Send("\x05");
  EXPECT_SHOWS(t, U"File:");
  t.Send("other.txt" + kEnter);
  EXPECT_TRUE(t.Until([&] { return bottom().rfind(U"New file.  ", 0) == 0; })) << t.Text();
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// A difference listing opens in a window of its own, the changed lines marked.
TEST(NewcomerTerminalTest, ADifferenceListingIsShownInAWindow) {
  test::TempDir dir;
  EditorTerminal t(dir, {"new.txt"});
  test::WriteFile(t.file("new.txt"), "alpha\nbeta\ngamma\n");
  test::WriteFile(t.file("old.txt"), "alpha\nBETA\ngamma\nomega\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"gamma");
  t.Send(kAltX);
  EXPECT_SHOWS(t, U"Command:");
  t.Send("BufDiff 'old.txt', 0, 'new.txt', 1" + kEnter);
  EXPECT_SHOWS(t, U"+beta");
  EXPECT_SHOWS(t, U"-BETA");
  EXPECT_SHOWS(t, U"-omega");
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

}  // namespace
}  // namespace vq
