// The mouse in the running editor: velquill on a pseudo-terminal whose other side is libvterm,
// fed SGR mouse reports as xterm sends them. A press on the margin rule of the editing window
// drags the margin column ("Column %d" on the message line while it moves). The terminal
// harness is the one of editor_terminal_test.cpp.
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

const std::string kCtrlQ = "\x11";
const std::string kEscape = "\x1b";

// SGR mouse reports (1006): 1-based cell coordinates; 32 marks a move with the button held.
std::string Sgr(int button, int column, int row, bool press) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column + 1) + ";" +
         std::to_string(row + 1) + (press ? "M" : "m");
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
  int row = 0, column = -1;
  for (; row < kRows && column < 0; ++row) {
    const size_t at = t.Row(row).find(U"hello");
    if (at != std::u32string::npos) column = static_cast<int>(at);
  }
  --row;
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

// With MouseCreateWin on, a drag over the MDI client's background (right of the window) makes a
// new window there showing the current buffer (its text shows twice).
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
  t.Send(kCtrlQ);
  EXPECT_EQ(t.WaitExit(), 0) << t.Text();
}

}  // namespace
}  // namespace vq
