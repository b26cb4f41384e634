// velquill from its start to its first screen, with a 400 MiB file, on a pseudo-terminal whose
// other side is libvterm (it answers the terminal probe as a terminal would). The peer in the same
// run is `head -c 8192` of the same file on the same kind of terminal: the least a program can do
// to show the start of a file. Both are timed from fork to the moment their output is on the
// emulator's screen; the editor's peak memory is read from wait4 after it quits (Ctrl+Q).
//
// Two moments are printed: the frame drawn (menu bar), and the first line of the file shown in its
// editing window, which is the first screen a user can work with.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace {

constexpr int kRows = 40;
constexpr int kCols = 120;

class Terminal {
 public:
  explicit Terminal(const std::vector<std::string>& argv, const std::string& home) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave = ptsname(master_);
    struct winsize ws = {kRows, kCols, 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    // Held open here too, so that what a program wrote just before it ended stays readable.
    slave_ = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    vt_ = vterm_new(kRows, kCols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Terminal::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int tty = open(slave.c_str(), O_RDWR);
      ioctl(tty, TIOCSCTTY, 0);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      setenv("TERM", "xterm-256color", 1);
      setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      setenv("XDG_STATE_HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", home.c_str(), 1);
      setenv("VQTMP", home.c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    vterm_free(vt_);
    close(slave_);
    close(master_);
  }

  void Send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) return;
  }

  // Feeds output to the emulator until `text` shows or `ms` pass; true when it showed.
  bool WaitFor(const std::string& text, int ms) {
    vq::bench::Stopwatch watch;
    while (watch.milliseconds() < ms) {
      if (Shows(text)) return true;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char buf[65536];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) vterm_input_write(vt_, buf, static_cast<size_t>(n));
      }
    }
    return Shows(text);
  }

  bool Shows(const std::string& text) const {
    for (int y = 0; y < kRows; ++y) {
      std::string row;
      for (int x = 0; x < kCols; ++x) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, {y, x}, &cell);
        row.push_back(cell.chars[0] > 0 && cell.chars[0] < 128 ? static_cast<char>(cell.chars[0])
                                                               : ' ');
      }
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string Dump() const {
    std::string out;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < kCols; ++x) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, {y, x}, &cell);
        out.push_back(cell.chars[0] > 0 && cell.chars[0] < 128 ? static_cast<char>(cell.chars[0])
                                                               : '.');
      }
      out += '\n';
    }
    return out;
  }

  // Waits for the program to end; its peak memory in MiB (0 when it did not end in time).
  double End(int ms) {
    vq::bench::Stopwatch watch;
    while (watch.milliseconds() < ms) {
      WaitFor("\x01", 5);  // keep reading its output
      int status = 0;
      rusage usage{};
      if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        ended_ = true;
        return static_cast<double>(usage.ru_maxrss) / 1024.0;
      }
    }
    return 0;
  }

 private:
  static void Output(const char* s, size_t len, void* user) {
    static_cast<Terminal*>(user)->Send(std::string(s, len));
  }
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : ".";
  const std::string file = data + "/lines-400MiB.txt";
  vq::bench::MakeLinesFile(file, 400ll << 20);
  const std::string home = data + "/startup-home";
  mkdir(home.c_str(), 0700);
  const std::string firstLine = "line 0 of some text";
  // The peer has shown its 8 KiB when the last whole line of them is on the screen.
  std::string head(8192, '\0');
  {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0 || read(fd, head.data(), head.size()) != 8192) return 1;
    close(fd);
  }
  head.resize(head.rfind('\n'));
  const std::string lastLine = head.substr(head.rfind('\n') + 1, 12);

  std::vector<double> editorFrame, editorText, peer, memory;
  for (int round = 0; round < 7; ++round) {
    {
      vq::bench::Stopwatch watch;
      Terminal t({"head", "-c", "8192", file}, home);
      if (!t.WaitFor(lastLine, 5000)) {
        std::fprintf(stderr, "head did not show the file:\n%s\n", t.Dump().c_str());
        return 1;
      }
      peer.push_back(watch.milliseconds());
      t.End(5000);
    }
    {
      vq::bench::Stopwatch watch;
      Terminal t({VQ_PROGRAM, "-m", file}, home);
      if (!t.WaitFor("File", 5000)) {
        std::fprintf(stderr, "velquill showed no frame\n");
        return 1;
      }
      editorFrame.push_back(watch.milliseconds());
      if (!t.WaitFor(firstLine, 5000)) {
        std::fprintf(stderr, "velquill did not show the file's text:\n%s\n", t.Dump().c_str());
        return 1;
      }
      editorText.push_back(watch.milliseconds());
      t.Send("\x11");  // Ctrl+Q
      memory.push_back(t.End(10000));
    }
  }
  const double p = Median(peer);
  const double f = Median(editorFrame);
  std::printf("start to first screen, 400 MiB file, median of 7 on a pty:\n");
  std::printf("  head -c 8192:          %7.2f ms\n", p);
  std::printf("  velquill, frame drawn: %7.2f ms  (%.1fx head; goal < 30 ms)\n", f, f / p);
  const double t = Median(editorText);
  std::printf("  velquill, text shown:  %7.2f ms  (%.1fx head; goal < 30 ms)\n", t, t / p);
  std::printf("  velquill peak memory:  %7.2f MiB (goal < 16 MiB)\n",
              *std::max_element(memory.begin(), memory.end()));
  return 0;
}
