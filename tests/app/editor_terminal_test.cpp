// The interactive editor end to end: velquill runs on a pseudo-terminal whose other side is
// libvterm, which answers the start-up probe and keeps the screen and the terminal modes. Keys are
// sent as the bytes xterm sends; every wait polls the screen (or the files) until the expected
// state shows, with a generous limit, so nothing sleeps. Each test runs in a directory of its own
// with its own hand-off socket directory (XDG_RUNTIME_DIR), swap and state directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/terminal/renderer.h"
#include "support/test_support.h"

namespace vq {
namespace {

constexpr int kRows = 30;
constexpr int kCols = 100;
constexpr int kTimeoutMs = 15000;

// Runs a program to its end with the given environment additions; its exit status.
int RunProgram(const std::vector<std::string>& argv, const std::string& directory,
               const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class EditorTerminal {
 public:
  EditorTerminal(const test::TempDir& dir, const std::vector<std::string>& arguments) {
    env_ = {{"XDG_RUNTIME_DIR", dir.file("run")},
            {"XDG_STATE_HOME", dir.file("state")},
            {"XDG_CONFIG_HOME", dir.file("config")},
            {"VQTMP", dir.file("swap")}};
    for (const char* sub : {"run", "state", "config", "swap", "work"}) {
      ::mkdir(dir.file(sub).c_str(), 0700);
    }
    work_ = dir.file("work");
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slaveName = ptsname(master_);
    struct winsize ws = {kRows, kCols, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &ws);
    slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return;
    ::tcgetattr(slave_, &cooked_);

    vt_ = vterm_new(kRows, kCols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &EditorTerminal::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &EditorTerminal::SetProp, nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int tty = ::open(slaveName.c_str(), O_RDWR);
      ::ioctl(tty, TIOCSCTTY, 0);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      if (::chdir(work_.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("SHELL", "/bin/sh", 1);
      for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("TMUX");
      std::vector<char*> args{const_cast<char*>(VQ_PROGRAM)};
      for (const std::string& a : arguments) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(VQ_PROGRAM, args.data());
      ::_exit(127);
    }
  }

  ~EditorTerminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (vt_) vterm_free(vt_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0 && vt_ != nullptr; }
  pid_t pid() const { return pid_; }
  const std::string& work() const { return work_; }
  std::string file(const std::string& name) const { return work_ + "/" + name; }

  // Another velquill in the same setting (directory, socket, state), without a terminal.
  int Second(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{VQ_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, work_, env_);
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (w <= 0) return;
      done += static_cast<size_t>(w);
    }
  }

  void Pump(int ms) {
    struct pollfd pfd = {master_, POLLIN, 0};
    if (::poll(&pfd, 1, ms) <= 0) return;
    char buf[8192];
    for (;;) {
      const ssize_t r = ::read(master_, buf, sizeof buf);
      if (r <= 0) return;
      vterm_input_write(vt_, buf, static_cast<size_t>(r));
      if (::poll(&pfd, 1, 0) <= 0) return;
    }
  }

  std::u32string Row(int y) const {
    std::u32string row;
    for (int x = 0; x < kCols; ++x) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, {y, x}, &cell);
      row.push_back(cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ');
    }
    return row;
  }

  std::string Text() const {
    std::string out;
    for (int y = 0; y < kRows; ++y) {
      for (char32_t c : Row(y)) platform::terminal::AppendUtf8(out, c);
      out += '\n';
    }
    return out;
  }

  bool Shows(const std::u32string& text) const {
    for (int y = 0; y < kRows; ++y)
      if (Row(y).find(text) != std::u32string::npos) return true;
    return false;
  }

  template <typename F>
  bool Until(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      Pump(50);
    }
  }
  bool WaitFor(const std::u32string& text, bool present = true) {
    return Until([&] { return Shows(text) == present; });
  }
  bool WaitForFile(const std::string& path, const std::string& bytes) {
    return Until(
        [&] { return ::access(path.c_str(), F_OK) == 0 && test::ReadFile(path) == bytes; });
  }

  int WaitExit() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      Pump(20);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        Pump(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  bool altScreen() const { return altScreen_; }
  bool Cooked() const {
    struct termios now;
    ::tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag &&
           now.c_oflag == cooked_.c_oflag;
  }

 private:
  static void Output(const char* s, size_t len, void* user) {
    static_cast<EditorTerminal*>(user)->Send(std::string(s, len));
  }
  static int SetProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<EditorTerminal*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = val->boolean;
    return 1;
  }

  std::vector<std::pair<std::string, std::string>> env_;
  std::string work_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  struct termios cooked_ {};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool altScreen_ = false;
};

// Key bytes as xterm sends them (notes/terminal.md).
const std::string kCtrlQ = "\x11";
const std::string kEnter = "\r";
const std::string kAltF4 = "\x1b[1;3S";

#define EXPECT_SHOWS(term, text) \
  EXPECT_TRUE((term).WaitFor(text)) << "waiting for the screen to show it:\n" << (term).Text()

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
  t.Send("n");
  t.Send(kEnter);  // the start-up library's question takes its answer with Enter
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
  t.Send("\x1b[21~");  // F10
  t.Send("\x1b[B");    // Down: File opens with New highlighted
  EXPECT_SHOWS(t, U"Create a new file to edit.");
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
  t.Send("n");
  t.Send(kEnter);  // the start-up library's question takes its answer with Enter
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
  EXPECT_TRUE(t.Cooked());
  EXPECT_FALSE(t.altScreen());
  EXPECT_EQ(test::ReadFile(t.file("a.txt")), "alpha one\n");
  EXPECT_EQ(test::ReadFile(t.file("b.txt")), "bravo one\nbravo two\n");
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

}  // namespace
}  // namespace vq
