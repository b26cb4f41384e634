// The running editor's end-to-end harness: velquill on a pseudo-terminal read by libvterm
// (tests/support/vterm_terminal.h), in a directory of its own with its own hand-off socket
// directory (XDG_RUNTIME_DIR), swap, state and configuration directories.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/vterm_terminal.h"

namespace vq::test {

// Runs a program to its end with the given environment additions; its exit status.
inline int RunProgram(const std::vector<std::string>& argv, const std::string& directory,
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

class EditorTerminal : public VtermTerminal {
 public:
  EditorTerminal(const test::TempDir& dir, const std::vector<std::string>& arguments)
      : VtermTerminal(VQ_PROGRAM, arguments, Prepare(dir), EnvironmentOf(dir)),
        env_(EnvironmentOf(dir)),
        work_(dir.file("work")) {}

  const std::string& work() const { return work_; }
  std::string file(const std::string& name) const { return work_ + "/" + name; }

  // Another velquill in the same setting (directory, socket, state), without a terminal.
  int Second(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{VQ_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, work_, env_);
  }

 private:
  static Environment EnvironmentOf(const test::TempDir& dir) {
    return {{"XDG_RUNTIME_DIR", dir.file("run")},
            {"XDG_STATE_HOME", dir.file("state")},
            {"XDG_CONFIG_HOME", dir.file("config")},
            {"VQTMP", dir.file("swap")},
            {"SHELL", "/bin/sh"}};
  }
  // Makes the directories and answers the working one.
  static std::string Prepare(const test::TempDir& dir) {
    for (const char* sub : {"run", "state", "config", "swap", "work"}) {
      ::mkdir(dir.file(sub).c_str(), 0700);
    }
    return dir.file("work");
  }

  Environment env_;
  std::string work_;
};

// Key bytes as xterm sends them (notes/terminal.md).
inline const std::string kCtrlQ = "\x11";
inline const std::string kEnter = "\r";
inline const std::string kAltF4 = "\x1b[1;3S";

#define EXPECT_SHOWS(term, text) \
  EXPECT_TRUE((term).WaitFor(text)) << "waiting for the screen to show it:\n" << (term).Text()

}  // namespace vq::test
