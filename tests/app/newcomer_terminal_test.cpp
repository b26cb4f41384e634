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

// Started with no file at all, the editor is ready to type into, with the hint on the message
// line; the untitled text is saved under the name asked for.
TEST(NewcomerTerminalTest, TheFirstRunWithoutAFileIsReadyWithAHint) {
  test::TempDir dir;
  EditorTerminal t(dir, {});
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File  Edit  Search");
  EXPECT_SHOWS(t, U"F1 help   Ctrl+Q quit   Alt+X command prompt");
  EXPECT_NE(t.Row(kRows - 1).find(U"F1 help"), std::u32string::npos) << t.Text();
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

}  // namespace
}  // namespace vq
