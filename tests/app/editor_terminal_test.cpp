// The interactive editor end to end, on a pseudo-terminal read by libvterm (the harness is
// tests/app/editor_terminal.h): starting and quitting, the hand-off, programs run from the editor,
// faults, menus, windows, prompts and the start-up library's keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "editor_terminal.h"
#include "support/test_support.h"

namespace vq {
namespace {

using test::EditorTerminal;
using test::kAltF4;
using test::kCols;
using test::kCtrlQ;
using test::kEnter;
using test::kRows;
using test::RunProgram;

TEST(EditorTerminalTest, StartsQuitsAndGivesTheTerminalBack) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File");
  EXPECT_TRUE(t.altScreen());
  EXPECT_FALSE(t.Cooked());
  t.Send(kCtrlQ);  // nothing modified: no question
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_FALSE(t.altScreen());
  EXPECT_TRUE(t.Cooked());
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "hello\n");
  // The swap directory of the run is gone.
  EXPECT_EQ(RunProgram({"/bin/sh", "-c", "test -z \"$(ls -A " + dir.file("swap") + ")\""},
                       dir.path(), {}),
            0);
}

TEST(EditorTerminalTest, AProcessorFaultGivesTheTerminalBackAndRescuesTheText) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File");
  t.Send("typed ");
  // The typed text is in the buffer once the row clears of keys; a command afterwards proves it.
  t.Send(
      "\x1b"
      "e");
  EXPECT_SHOWS(t, U"Clear Buffer");
  t.Send("\x1b");
  t.Send("\x1b");
  ASSERT_TRUE(t.WaitFor(U"Clear Buffer", false));
  ::kill(t.pid(), SIGSEGV);
  EXPECT_EQ(t.WaitExit(), 128 + SIGSEGV);
  EXPECT_TRUE(t.Cooked());
  EXPECT_FALSE(t.altScreen());
  EXPECT_SHOWS(t, U"Access violation, exiting Velquill");
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "hello\n");
  EXPECT_EQ(RunProgram({"/bin/sh", "-c",
                        "grep -rq 'typed hello' " + dir.file("state") + "/velquill/rescue"},
                       dir.path(), {}),
            0);
}

TEST(EditorTerminalTest, TheCommandPromptAndOpeningAFileByName) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "-xKmapAssign '<F2>', 'MsgCommandLine'", "a.txt"});
  test::WriteFile(t.file("a.txt"), "a\n");
  test::WriteFile(t.file("b.txt"), "b\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File");
  t.Send("\x05");  // Ctrl+E: open a file, by the name asked for on the message line
  EXPECT_SHOWS(t, U"File:");
  t.Send("b.txt\r");
  ASSERT_TRUE(t.WaitFor(U"File:", false)) << t.Text();
  t.Send("\x1bOQ");  // F2: the command line
  EXPECT_SHOWS(t, U"Command:");
  t.Send("BufInsertStr 'by name '\r");
  ASSERT_TRUE(t.WaitFor(U"Command:", false)) << t.Text();
  t.Send("\x1b[24;2~");  // Shift+F12: save
  EXPECT_TRUE(t.WaitForFile(t.file("b.txt"), "by name b\n")) << test::ReadFile(t.file("b.txt"));
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

TEST(EditorTerminalTest, AnAltLetterNoMenuClaimsIsAKey) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "-xKmapAssign '<Alt-Z>', 'SysQuit 7'", "a.txt"});
  test::WriteFile(t.file("a.txt"), "a\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File");
  t.Send(
      "\x1b"
      "z");
  EXPECT_EQ(t.WaitExit(), 7) << t.Text();
}

TEST(EditorTerminalTest, ABackgroundProgramIsReportedWhenItEnds) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "-xSysExec 'exit 4', '', 1", "a.txt"});
  test::WriteFile(t.file("a.txt"), "a\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"Background Process Complete (exit code=4)");
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

TEST(EditorTerminalTest, QuittingWithAModifiedBufferAsksAndSaves) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File");
  t.Send("xy");
  t.Send(kAltF4);
  EXPECT_SHOWS(t, U"1 buffer has been modified.");
  t.Send(kEnter);  // Yes, the default button
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "xyhello\n");
  EXPECT_TRUE(t.Cooked());
}

TEST(EditorTerminalTest, ASecondVelquillHandsItsFileOver) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "a\n");
  test::WriteFile(t.file("other.txt"), "other\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File");
  // The running editor opens other.txt (relative to the second one's directory), then edits and
  // saves it at the second one's request.
  ASSERT_TRUE(
      t.Until([&] { return ::access((dir.file("run") + "/velquill").c_str(), F_OK) == 0; }));
  EXPECT_EQ(t.Second({"other.txt", "-xBufInsertStr 'handed '", "-xBufWrite"}), 0);
  EXPECT_TRUE(t.WaitForFile(t.file("other.txt"), "handed other\n")) << t.Text();
  // -m starts an editor of its own: without a terminal it cannot run. So does a velquill run by
  // a foreground program of the editor (which waits for that program).
  EXPECT_EQ(t.Second({"-m", "other.txt"}), 1);
  EXPECT_EQ(RunProgram({VQ_PROGRAM, "other.txt"}, t.work(),
                       {{"XDG_RUNTIME_DIR", dir.file("run")}, {"VELQUILL_FOREGROUND", "1"}}),
            1);
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  // The socket goes with the editor: the next velquill would start its own.
  EXPECT_NE(::access((dir.file("run") + "/velquill/editor.socket").c_str(), F_OK), 0);
}

TEST(EditorTerminalTest, AForegroundProgramGetsTheTerminalAndTheScreenComesBack) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "-xSysExec 'printf ran > out.txt; exit 3', '', 0", "a.txt"});
  test::WriteFile(t.file("a.txt"), "a\n");
  ASSERT_TRUE(t.started());
  EXPECT_TRUE(t.WaitForFile(t.file("out.txt"), "ran"));
  EXPECT_SHOWS(t, U"File");
  EXPECT_TRUE(t.altScreen());
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_TRUE(t.Cooked());
}

TEST(EditorTerminalTest, EditTwoFilesSaveOneQuitWithoutTheOther) {
  test::TempDir dir;
  // The default keys select no lines; F5 does here, as the start-up library's keys would.
  EditorTerminal t(dir, {"-m", "-xKmapAssign '<F5>', 'MarkBeginSel 3'", "a.txt", "b.txt"});
  test::WriteFile(t.file("a.txt"), "alpha\n");
  test::WriteFile(t.file("b.txt"), "bravo\ncharlie\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File");
  // b.txt, opened last, is current: type, select the line, cut it, move, paste it, undo and
  // redo the paste, save.
  t.Send("X");
  t.Send("\x1b[15~");  // F5: select the line
  t.Send(
      "\x1b"
      "e");
  EXPECT_SHOWS(t, U"Cut");
  t.Send("t");
  t.Send("\x1b[B");  // Down
  t.Send(
      "\x1b"
      "e");
  EXPECT_SHOWS(t, U"Paste");
  t.Send("p");
  t.Send("\x15");        // Ctrl+U: undo the paste
  t.Send("\x19");        // Ctrl+Y: redo it
  t.Send("\x1b[24;2~");  // Shift+F12: save
  EXPECT_TRUE(t.WaitForFile(t.file("b.txt"), "charlie\nXbravo\n"))
      << test::ReadFile(t.file("b.txt"));
  // The other buffer: modified, then the quit question answered No.
  t.Send(
      "\x1b"
      "b");  // Alt+B: the Buffer menu
  EXPECT_SHOWS(t, U"Next");
  t.Send("n");
  t.Send("Y");
  t.Send("\x11");  // Ctrl+Q
  EXPECT_SHOWS(t, U"1 buffer has been modified.");
  t.Send("n");  // the start-up library's question takes a single key
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "alpha\n");
  EXPECT_EQ(test::ReadFile(t.file("b.txt")), "charlie\nXbravo\n");
  EXPECT_TRUE(t.Cooked());
  EXPECT_FALSE(t.altScreen());
}

TEST(EditorTerminalTest, TheCommandLineRunsATypedCommandAndKeepsItsHistory) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "-xKmapAssign '<F2>', 'MsgCommandLine'", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File");
  t.Send("\x1bOQ");  // F2
  EXPECT_SHOWS(t, U"Command: ");
  EXPECT_NE(t.Row(kRows - 1).find(U"Command: "), std::u32string::npos) << t.Text();
  t.Send("BufInsertStr \"typed \"");
  EXPECT_SHOWS(t, U"typed");
  t.Send(kEnter);
  t.Send(kAltF4);
  EXPECT_SHOWS(t, U"1 buffer has been modified.");
  t.Send(kEnter);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "typed hello\n");
  EXPECT_NE(test::ReadFile(dir.file("state") + "/velquill/history").find("BufInsertStr \"typed \""),
            std::string::npos);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The editor's own menu bar: F10 and Alt+letter open it and the highlighted item's help text is
// on the message line. A lone Esc is told from the start of a sequence by a pause, so the test
// lets the terminal's output settle after each Esc before the next key.
TEST(EditorTerminalTest, TheMenuBarOpensWithF10AndAltLetterAndShowsHelpTexts) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"File  Edit  Search  Project  Buffer  Window");
  t.Send("\x1b[21~");                      // F10
  t.Send("\x1b[B");                        // Down: File opens with New highlighted
  EXPECT_SHOWS(t, U"Create a new file.");  // the start-up library's help text
  t.Send("\x1b");
  EXPECT_TRUE(t.WaitFor(U"Change Directory...", false)) << t.Text();
  EXPECT_SHOWS(t, U"File Operations");  // back on the bar, File highlighted
  t.Send("\x1b[C");                     // Right: Edit
  EXPECT_SHOWS(t, U"Edit operations");
  t.Send("\x1b");
  t.Pump(500);
  t.Send(
      "\x1b"
      "e");  // Alt+E opens Edit; Undo is its first item
  EXPECT_SHOWS(t, U"Undo the last change.");
  t.Send("\x1b");
  EXPECT_TRUE(t.WaitFor(U"Insert Literal...", false)) << t.Text();
  t.Send("\x1b");
  t.Pump(500);
  t.Send(kCtrlQ);  // the menu is closed: Ctrl+Q quits
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

TEST(EditorTerminalTest, FilesAreShownInWindowsAndTypingReachesTheScreen) {
  test::TempDir dir;
  // The files exist before the editor starts, so it opens them rather than new buffers.
  ::mkdir(dir.file("work").c_str(), 0700);
  test::WriteFile(dir.file("work/a.txt"), "alpha one\n");
  test::WriteFile(dir.file("work/b.txt"), "bravo one\nbravo two\n");
  EditorTerminal t(dir, {"-m", "a.txt", "b.txt"});
  ASSERT_TRUE(t.started());
  // b.txt, opened last, is current; its text is on the screen and the status fields are its.
  EXPECT_SHOWS(t, U"bravo two");
  EXPECT_SHOWS(t, U"Line:    1");
  t.Send("\x1b[B");  // Down
  EXPECT_SHOWS(t, U"Line:    2");
  t.Send("typed ");
  EXPECT_SHOWS(t, U"typed bravo two");
  EXPECT_SHOWS(t, U"Modified");
  // Ctrl+Tab: the next window, a.txt's, becomes current with its own cursor and text.
  t.Send("\x1b[27;5;9~");
  EXPECT_SHOWS(t, U"Line:    1");
  EXPECT_TRUE(t.WaitFor(U"Modified", false)) << t.Text();
  t.Send("more ");
  EXPECT_SHOWS(t, U"more alpha one");
  // And back through Window/Next (Alt+W, N): b.txt's window keeps its cursor.
  t.Send(
      "\x1b"
      "wn");
  EXPECT_SHOWS(t, U"Line:    2");
  t.Send(kCtrlQ);
  EXPECT_SHOWS(t, U"2 buffers have been modified.");
  t.Send("n");  // the start-up library's question takes a single key
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_TRUE(t.Cooked());
  EXPECT_FALSE(t.altScreen());
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "alpha one\n");
  EXPECT_EQ(test::ReadFile(t.file("b.txt")), "bravo one\nbravo two\n");
}

// The Window menu lists the two files' windows; its first entry, chosen by its number, brings
// a.txt's window to the front. With every window closed the bar is the small one (File, Help),
// and a new window brings the whole bar back.
TEST(EditorTerminalTest, TheWindowListAndTheBarFollowTheWindows) {
  test::TempDir dir;
  ::mkdir(dir.file("work").c_str(), 0700);
  test::WriteFile(dir.file("work/a.txt"), "alpha\n");
  test::WriteFile(dir.file("work/b.txt"), "bravo\n");
  EditorTerminal t(dir, {"-m", "-xKmapAssign '<F2>', 'MsgCommandLine'", "a.txt", "b.txt"});
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"bravo");
  // The active window fills the screen: its title, which names its file, stands at the menu
  // bar's right.
  auto activeTitle = [&] { return t.Row(0); };
  EXPECT_TRUE(t.Until([&] { return activeTitle().find(U"b.txt") != std::u32string::npos; }))
      << t.Text();
  t.Send(
      "\x1b"
      "w");  // Alt+W
  EXPECT_SHOWS(t, U"Tile Vertically");
  EXPECT_TRUE(t.Until([&] {
    const auto one = t.Find(U"1 "), two = t.Find(U"2 ");
    return one.first >= 0 && two.first >= 0 &&
           t.Row(one.second).find(U"a.txt") != std::u32string::npos &&
           t.Row(two.second).find(U"b.txt") != std::u32string::npos;
  })) << t.Text();
  t.Send("1");
  EXPECT_TRUE(t.WaitFor(U"Tile Vertically", false)) << t.Text();
  EXPECT_TRUE(t.Until([&] { return activeTitle().find(U"a.txt") != std::u32string::npos; }))
      << t.Text();
  // Window, Close All.
  t.Send(
      "\x1b"
      "wa");
  EXPECT_TRUE(t.WaitFor(U"File  Edit", false)) << t.Text();
  EXPECT_SHOWS(t, U"File  Help");
  t.Send("\x1bOQ");  // F2: the command line
  EXPECT_SHOWS(t, U"Command:");
  t.Send("WinCreate\r");
  EXPECT_SHOWS(t, U"File  Edit  Search");
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// The mouse on the running editor's bars, as SGR mouse reports: File on the menu bar, then Save in
// its popup, writes the typed text; a button put on the ribbon runs its command when clicked.
TEST(EditorTerminalTest, TheMouseChoosesAMenuItemAndClicksARibbonButton) {
  test::TempDir dir;
  ::mkdir(dir.file("work").c_str(), 0700);
  test::WriteFile(dir.file("work/a.txt"), "alpha\n");
  EditorTerminal t(dir, {"-m", "-xKmapAssign '<F2>', 'MsgCommandLine'", "a.txt"});
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"alpha");
  t.Send("typed ");
  EXPECT_SHOWS(t, U"typed alpha");
  const auto file = t.Find(U"File");
  t.Click(file.first, file.second);
  EXPECT_SHOWS(t, U"Save As...");
  const auto save = t.Find(U"Save   ");
  ASSERT_GE(save.first, 0) << t.Text();
  t.Click(save.first, save.second);
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "typed alpha\n")) << t.Text();
  // The ribbon: shown (SYSFLAG_SHOW_RIBBON) with one more text button, after the start-up
  // library's own.
  for (const char* command :
       {"RibbonAddButton 680, 0, 64, 16, 101, 'Press', 'MsgMessage \"pressed it\"'",
        "SysToggleFlags 0x2000", "RibbonRedraw"}) {
    t.Send("\x1bOQ");  // F2: the command line
    EXPECT_SHOWS(t, U"Command:");
    t.Send(std::string(command) + "\r");
    EXPECT_TRUE(t.WaitFor(U"Command:", false)) << t.Text();
  }
  EXPECT_SHOWS(t, U"Press");
  const auto button = t.Find(U"Press");
  t.Click(button.first, button.second);
  EXPECT_SHOWS(t, U"pressed it");
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

// A newcomer's first use with the start-up library's keys: the hint on the first screen, go to
// line and open through their prompts, type, Ctrl+S saves, find, modify again, Ctrl+Q asks and
// Enter saves.
TEST(EditorTerminalTest, NewcomerKeysFromTheStartupLibrary) {
  test::TempDir dir;
  EditorTerminal t(dir, {"-m", "a.txt"});
  test::WriteFile(t.file("a.txt"), "hello\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"F1 help   Ctrl+Q quit");
  t.Send("\x07");  // Ctrl+G
  EXPECT_SHOWS(t, U"Go to line:");
  t.Send("1" + kEnter);
  t.Send("xy");
  t.Send("\x13");  // Ctrl+S
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "xyhello\n"));
  t.Send("\x06");  // Ctrl+F
  EXPECT_SHOWS(t, U"Find:");
  t.Send("hello" + kEnter);
  t.Send("z");
  t.Send(kCtrlQ);
  EXPECT_SHOWS(t, U"1 buffer has been modified.");
  t.Send(kEnter);  // save all
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "xyzhello\n");
}

// Buffer, Create and Buffer, Next from the menu bar show the buffer they make current in the
// current window, so that what is typed next lands in the text on the screen.
TEST(EditorTerminalTest, TheBufferMenuShowsTheBufferItMakesCurrent) {
  test::TempDir dir;
  EditorTerminal t(dir, {"a.txt"});
  test::WriteFile(t.file("a.txt"), "alpha\n");
  ASSERT_TRUE(t.started());
  EXPECT_SHOWS(t, U"alpha");
  auto activeTitle = [&] { return t.Row(0); };  // the title of the window filling the screen
  t.Send(
      "\x1b"
      "b");  // Alt+B
  EXPECT_SHOWS(t, U"Delete All");
  t.Send("r");  // Create
  ASSERT_TRUE(t.WaitFor(U"Delete All", false)) << t.Text();
  EXPECT_TRUE(t.Until([&] { return activeTitle().find(U"a.txt") == std::u32string::npos; }))
      << t.Text();
  t.Send("Zed");
  EXPECT_SHOWS(t, U"Zed");
  EXPECT_FALSE(t.Shows(U"Zedalpha")) << t.Text();
  t.Send(
      "\x1b"
      "b");
  EXPECT_SHOWS(t, U"Delete All");
  t.Send("n");  // Next: back to a.txt
  ASSERT_TRUE(t.WaitFor(U"Delete All", false)) << t.Text();
  EXPECT_TRUE(t.Until([&] { return activeTitle().find(U"a.txt") != std::u32string::npos; }))
      << t.Text();
  t.Send("Q\x13");  // typed into a.txt, then Ctrl+S
  EXPECT_TRUE(t.WaitForFile(t.file("a.txt"), "Qalpha\n")) << test::ReadFile(t.file("a.txt"));
  t.Send(kCtrlQ);
  EXPECT_SHOWS(t, U"1 buffer has been modified.");
  t.Send("n");  // the new buffer's text is dropped
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

}  // namespace
}  // namespace vq
