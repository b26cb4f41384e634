// A detached tmux pane on a server of its own, for smoke runs in a real terminal multiplexer:
// driven with send-keys, read back with capture-pane and polled until the expected text appears.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace vq::test {

inline constexpr int kTmuxTimeoutMs = 10000;

struct Result {
  int status = -1;
  std::string out;
};

// Runs a program (no shell in between) and collects its standard output.
inline Result Run(const std::vector<std::string>& argv) {
  Result result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t r;
  while ((r = ::read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(r));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline bool HaveTmux() {
  return Run({"tmux", "-V"}).status == 0;
}

class TmuxPane {
 public:
  // `name` makes the server's socket name, with this process's id.
  explicit TmuxPane(const std::string& name) : socket_(name + "-" + std::to_string(::getpid())) {
    ::unsetenv("TMUX");  // a server of its own even when the tests run inside tmux
  }
  ~TmuxPane() { Tmux({"kill-server"}); }

  // Starts a detached 100 x 30 pane running `command` without the display variables. A command
  // that reports its exit status and then waits keeps the pane (and what was written to it) until
  // the server is killed.
  bool Start(const std::vector<std::string>& command) {
    std::vector<std::string> args = {
        "-f",      "/dev/null", "new-session",    "-d", "-x", "100", "-y", "30", "env", "-u",
        "DISPLAY", "-u",        "WAYLAND_DISPLAY"};
    args.insert(args.end(), command.begin(), command.end());
    return Tmux(args).status == 0;
  }
  Result Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return Run(args);
  }
  std::string Capture() { return Tmux({"capture-pane", "-p"}).out; }
  std::string Format(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", format}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  // Polls until `probe` answers true or the time limit passes.
  template <typename F>
  bool Until(F probe) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTmuxTimeoutMs);
    for (;;) {
      if (probe()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      ::poll(nullptr, 0, 20);  // the poll interval between two looks at the pane
    }
  }
  bool WaitFor(const std::string& text, bool present = true) {
    return Until([&] { return (Capture().find(text) != std::string::npos) == present; });
  }

 private:
  std::string socket_;
};

}  // namespace vq::test
