// The menus and the ribbon end to end in a terminal: a small program (chrome_harness.cpp) on a
// pseudo-terminal whose other side is libvterm. The menu bar is opened with F10 and with
// Alt+letter, items are chosen by keys and by SGR mouse reports, and a ribbon button is clicked.
// Every wait polls the emulator's screen until the expected text appears, never sleeping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <string>

#include "platform/terminal/renderer.h"

namespace {

constexpr int kRows = 30;
constexpr int kCols = 100;
constexpr int kTimeoutMs = 10000;

class Harness {
 public:
  Harness() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slaveName = ptsname(master_);
    struct winsize ws = {kRows, kCols, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &ws);
    vt_ = vterm_new(kRows, kCols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Harness::Output, this);
    screen_ = vterm_obtain_screen(vt_);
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
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("TMUX");
      ::execl(VQ_HARNESS_PATH, VQ_HARNESS_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Harness() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (vt_) vterm_free(vt_);
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return pid_ > 0 && vt_ != nullptr; }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (w <= 0) return;
      done += static_cast<size_t>(w);
    }
  }
  // A left click on a cell as SGR mouse reports (1-based on the wire).
  void Click(int col, int row) {
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    Send("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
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
      for (char32_t c : Row(y)) vq::platform::terminal::AppendUtf8(out, c);
      out += '\n';
    }
    return out;
  }
  std::pair<int, int> Find(const std::u32string& text) const {
    for (int y = 0; y < kRows; ++y) {
      const size_t at = Row(y).find(text);
      if (at != std::u32string::npos) return {static_cast<int>(at), y};
    }
    return {-1, -1};
  }
  bool WaitFor(const std::u32string& text, bool present = true) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
      if ((Find(text).first >= 0) == present) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      Pump(50);
    }
  }
  int WaitExit() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      Pump(20);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

 private:
  static void Output(const char* s, size_t len, void* user) {
    static_cast<Harness*>(user)->Send(std::string(s, len));
  }
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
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
