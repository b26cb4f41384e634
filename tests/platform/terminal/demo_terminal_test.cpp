// velquill-demo end to end on the terminal backend: the program runs on a pseudo-terminal whose
// other side is libvterm, an in-process terminal emulator that answers the start-up probe, keeps
// the screen and the terminal modes. Keys and mouse reports are sent as the bytes a terminal
// sends; every wait polls the emulator's screen until the expected text appears (or a generous
// time limit passes), so the tests never sleep and tolerate a loaded machine.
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

namespace {

constexpr int kRows = 30;
constexpr int kCols = 100;
constexpr int kTimeoutMs = 10000;

// The demo on a pty, with libvterm as its terminal.
class DemoTerminal {
 public:
  DemoTerminal() {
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
    vterm_output_set_callback(vt_, &DemoTerminal::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &DemoTerminal::SetProp, nullptr, nullptr, nullptr, nullptr};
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
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("SHELL", "/bin/sh", 1);
      ::setenv("PS1", "$ ", 1);
      ::unsetenv("DISPLAY");  // no clipboard tools from a test
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("TMUX");
      ::execl(VQ_DEMO_PATH, VQ_DEMO_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  ~DemoTerminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (vt_) vterm_free(vt_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0 && vt_ != nullptr; }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (w <= 0) return;
      done += static_cast<size_t>(w);
    }
  }

  // A left click on a cell, as an SGR mouse report (1-based coordinates on the wire).
  void Click(int col, int row) {
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    Send("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
  }

  // Feeds what the program wrote to the emulator, waiting at most ms for the first bytes.
  void Pump(int ms) {
    struct pollfd pfd = {master_, POLLIN, 0};
    if (::poll(&pfd, 1, ms) <= 0) return;
    char buf[8192];
    for (;;) {
      ssize_t r = ::read(master_, buf, sizeof buf);
      if (r <= 0) return;
      vterm_input_write(vt_, buf, static_cast<size_t>(r));
      if (::poll(&pfd, 1, 0) <= 0) return;
    }
  }

  std::u32string Row(int y) const {
    std::u32string row;
    for (int x = 0; x < cols_; ++x) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, {y, x}, &cell);
      row.push_back(cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ');
    }
    return row;
  }

  std::string Text() const {
    std::string out;
    for (int y = 0; y < rows_; ++y) {
      for (char32_t c : Row(y)) vq::platform::terminal::AppendUtf8(out, c);
      out += '\n';
    }
    return out;
  }

  // Finds text on the screen: its first cell, or {-1, -1}.
  std::pair<int, int> Find(const std::u32string& text) const {
    for (int y = 0; y < rows_; ++y) {
      const size_t at = Row(y).find(text);
      if (at != std::u32string::npos) return {static_cast<int>(at), y};
    }
    return {-1, -1};
  }

  // Polls the screen until `done` answers true.
  template <typename F>
  bool Until(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      Pump(50);
    }
  }
  // Polls the screen until `text` shows (or, with present false, is gone).
  bool WaitFor(const std::u32string& text, bool present = true) {
    return Until([&] { return (Find(text).first >= 0) == present; });
  }

  // Waits for the program to end, feeding its last output to the emulator; its exit status,
  // or -1 when it did not end in time.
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

  // Resizes the pty (the kernel sends SIGWINCH to the program) and the emulator.
  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    struct winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0,
                         0};
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  int rows() const { return rows_; }

  bool altScreen() const { return altScreen_; }
  int mouse() const { return mouse_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool Cooked() const {
    struct termios now;
    ::tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag &&
           now.c_oflag == cooked_.c_oflag;
  }

 private:
  static void Output(const char* s, size_t len, void* user) {
    // The emulator's answers (device attributes, cursor position) go back to the program.
    auto* self = static_cast<DemoTerminal*>(user);
    self->Send(std::string(s, len));
  }
  static int SetProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<DemoTerminal*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = val->boolean;
    if (prop == VTERM_PROP_MOUSE) self->mouse_ = val->number;
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean;
    return 1;
  }

  int master_ = -1;
  int slave_ = -1;
  int rows_ = kRows;
  int cols_ = kCols;
  pid_t pid_ = -1;
  bool exited_ = false;
  struct termios cooked_ {};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool altScreen_ = false;
  int mouse_ = 0;
  bool cursorVisible_ = true;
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
