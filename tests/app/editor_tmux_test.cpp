// A smoke run of the editor in a real terminal multiplexer: a detached tmux pane on a server of its
// own, driven with send-keys and read back with capture-pane, polled until the expected text
// appears. Skipped, saying so, when tmux is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr int kTimeoutMs = 10000;

struct Result {
  int status = -1;
  std::string out;
};

// Runs a program (no shell in between) and collects its standard output.
Result Run(const std::vector<std::string>& argv) {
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

bool HaveTmux() {
  return Run({"tmux", "-V"}).status == 0;
}

class TmuxPane {
 public:
  TmuxPane() : socket_("vq-editor-test-" + std::to_string(::getpid())) {
    ::unsetenv("TMUX");  // a server of its own even when the tests run inside tmux
  }
  ~TmuxPane() { Tmux({"kill-server"}); }

  // Runs the program under a shell that reports its exit status in the pane afterwards and then
  // waits, so that the pane (and what was written to it) stays until the server is killed.
  bool Start(const std::string& program, const std::string& home, const std::string& file) {
    return Run({"tmux",
                "-L",
                socket_,
                "-f",
                "/dev/null",
                "new-session",
                "-d",
                "-x",
                "100",
                "-y",
                "30",
                "env",
                "-u",
                "DISPLAY",
                "-u",
                "WAYLAND_DISPLAY",
                "XDG_RUNTIME_DIR=" + home,
                "XDG_STATE_HOME=" + home,
                "XDG_CONFIG_HOME=" + home,
                "VQTMP=" + home,
                "sh",
                "-c",
                "\"$0\" -m \"$1\"; echo \"velquill exited with status $?\"; read line",
                program,
                file})
               .status == 0;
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
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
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

TEST(EditorTmuxTest, TypeQuitAnswerAndTheFileIsSaved) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  vq::test::TempDir dir;
  const std::string file = dir.file("a.txt");
  vq::test::WriteFile(file, "text\n");
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(VQ_PROGRAM, dir.path(), file));
  ASSERT_TRUE(pane.WaitFor("File")) << pane.Capture();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  pane.Keys({"-l", "new "});
  pane.Keys({"C-q"});
  EXPECT_TRUE(pane.WaitFor("1 buffer has been modified.")) << pane.Capture();
  pane.Keys({"Enter"});  // Yes
  EXPECT_TRUE(pane.WaitFor("velquill exited with status 0")) << pane.Capture();
  EXPECT_EQ(vq::test::ReadFile(file), "new text\n");
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{mouse_any_flag}"), "0");
}

}  // namespace
