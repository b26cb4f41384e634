// A program on a pseudo-terminal whose other side is libvterm, for end-to-end tests: libvterm
// answers the program's terminal probe and keeps the screen and the terminal modes. Keys and mouse
// reports are sent as the bytes a terminal sends; every wait polls the screen (or a file) until
// the expected state shows, with a generous limit, so nothing sleeps and a loaded machine passes.
#pragma once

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
#include <utility>
#include <vector>

#include "platform/terminal/renderer.h"
#include "support/test_support.h"

namespace vq::test {

inline constexpr int kRows = 30;
inline constexpr int kCols = 100;
inline constexpr int kTimeoutMs = 15000;

using Environment = std::vector<std::pair<std::string, std::string>>;

class VtermTerminal {
 public:
  // Starts `program` with `arguments` on a new pty of kRows x kCols, in `directory` (unless
  // empty), with TERM=xterm-256color and `env` added; no display or tmux is inherited.
  VtermTerminal(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory = "", const Environment& env = {}) {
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
    vterm_output_set_callback(vt_, &VtermTerminal::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &VtermTerminal::SetProp, nullptr, nullptr, nullptr, nullptr};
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
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm-256color", 1);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("TMUX");
      std::vector<char*> args{const_cast<char*>(program.c_str())};
      for (const std::string& a : arguments) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(program.c_str(), args.data());
      ::_exit(127);
    }
  }

  ~VtermTerminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (vt_) vterm_free(vt_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  bool started() const { return pid_ > 0 && vt_ != nullptr; }
  pid_t pid() const { return pid_; }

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
      for (char32_t c : Row(y)) platform::terminal::AppendUtf8(out, c);
      out += '\n';
    }
    return out;
  }

  // Column and row of the first place showing `text`; {-1, -1} when none does.
  std::pair<int, int> Find(const std::u32string& text) const {
    for (int y = 0; y < rows_; ++y) {
      const size_t at = Row(y).find(text);
      if (at != std::u32string::npos) return {static_cast<int>(at), y};
    }
    return {-1, -1};
  }

  bool Shows(const std::u32string& text) const {
    for (int y = 0; y < rows_; ++y)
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

  // A left click on a cell, as SGR mouse reports (1-based coordinates on the wire).
  void Click(int col, int row) {
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    Send("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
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
  int mouse() const { return mouse_; }  // the mouse reporting mode the program asked for
  bool cursorVisible() const { return cursorVisible_; }
  bool Cooked() const {
    struct termios now;
    ::tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag &&
           now.c_oflag == cooked_.c_oflag;
  }

 private:
  static void Output(const char* s, size_t len, void* user) {
    static_cast<VtermTerminal*>(user)->Send(std::string(s, len));
  }
  static int SetProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VtermTerminal*>(user);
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

}  // namespace vq::test
