// SysExec: external programs run through the user's shell, in the foreground (the program gets
// the terminal, the editor waits) or in the background (standard input from /dev/null, reaped on
// the idle tick). The editor never builds a shell string from file names: what runs is the
// caller's command text, or the caller's prefix, a blank and that text.
//
// Background slots: the first 16 programs are tracked and their ends reported, one per idle tick
// (EVENT_EXEC_COMPLETE with the process id, or a message and the bell); a program started while
// all 16 are taken still runs, is never reported, and is reaped silently so that it leaves no
// zombie behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/system.h"
#include "command/event.h"
#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/window.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/system.h"

extern char** environ;

namespace vq {
namespace {

constexpr int kSlots = 16;

struct Exec {
  pid_t slots[kSlots] = {};
  std::vector<pid_t> untracked;
  int lastExitCode = 0;
};

Exec& X() {
  static Exec x;
  return x;
}

int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

std::string FirstWord(const char* command) {
  const char* p = command;
  while (*p == ' ' || *p == '\t') ++p;
  const char* end = p;
  while (*end && *end != ' ' && *end != '\t') ++end;
  return std::string(p, end);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The first word names a program: a path with a slash that is executable, or a name found on
// PATH.
bool IsProgram(const std::string& word) {
  if (word.empty()) return false;
  if (word.find('/') != std::string::npos) return IsExecutableFile(word);
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    const std::string dir = list.substr(start, colon - start);
    if (!dir.empty() && IsExecutableFile(dir + "/" + word)) return true;
    start = colon + 1;
  }
  return false;
}

std::string Shell() {
  const char* shell = std::getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}

// Starts `$SHELL -c line`; the child gets the signal dispositions and mask a shell would give it.
// Answers 0 with the process id, or the errno of the failure.
int Spawn(const std::string& line, bool background, pid_t* pid) {
  const std::string shell = Shell();
  char* argv[] = {const_cast<char*>(shell.c_str()), const_cast<char*>("-c"),
                  const_cast<char*>(line.c_str()), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGWINCH, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGCHLD})
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (background) {
    // Its own process group: keys meant for a foreground program never reach it.
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  // A foreground program that starts `velquill FILE` (EDITOR=velquill, say) must not hand the file
  // to this editor, which is waiting for the program: the mark makes it start an editor of its own.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VELQUILL_FOREGROUND=", 20) != 0) env.push_back(*e);
  static char mark[] = "VELQUILL_FOREGROUND=1";
  if (!background) env.push_back(mark);
  env.push_back(nullptr);
  const int error = ::posix_spawn(pid, shell.c_str(), &actions, &attr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error;
}

// Waits for a foreground program with the terminal's interrupt keys ignored by the editor (they
// are meant for the program).
int WaitForeground(pid_t pid) {
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  return got == pid ? StatusCode(status) : 0;
}

// The message for a failure number: errno values that match an entry of the table of start-up
// failures get its text.
const char* FailureText(int error) {
  uint16_t id = 0;
  switch (error) {
    case ENOMEM:
    case EAGAIN:
      id = 0x8001;  // out of memory
      break;
    case ENOENT:
      id = 0x8002;  // file not found
      break;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      id = 0x8003;  // path not found
      break;
    case ENOEXEC:
      id = 0x800A;  // unknown type of program file
      break;
    default:
      return nullptr;
  }
  const char* text = ErrMessage(id);
  return *text ? text : nullptr;
}

// Runs one command line. Answers 0 or more (the process id for a background program, else 0),
// or the errno of the failure negated.
int RunLine(const std::string& line, int flags) {
  const bool background = (flags & EXEC_WINDOW_BACKGROUND) != 0;
  // A handler of the request event may run the line itself.
  if (EventQHandlerExists(EVENT_EXEC_REQUEST)) {
    const intptr_t answer =
        EventTrigger(EVENT_EXEC_REQUEST, reinterpret_cast<intptr_t>(line.c_str()));
    if (answer != 0) return static_cast<int>(answer);
  }
  pid_t pid = 0;
  int error = 0;
  if (background) {
    error = Spawn(line, true, &pid);
    if (error) return -error;
    Exec& x = X();
    for (pid_t& slot : x.slots) {
      if (slot == 0) {
        slot = pid;
        return static_cast<int>(pid);
      }
    }
    x.untracked.push_back(pid);
    return static_cast<int>(pid);
  }
  int code = 0;
  auto run = [&]() -> int {
    error = Spawn(line, false, &pid);
    if (error == 0) code = WaitForeground(pid);
    return code;
  };
  if (platform::Started()) {
    platform::CurrentBackend().RunForeground(run);
  } else {
    std::fflush(nullptr);
    run();
  }
  if (error) return -error;
  X().lastExitCode = code;
  return 0;
}

}  // namespace

void SysReapBackground() {
  Exec& x = X();
  for (size_t i = 0; i < x.untracked.size();) {
    int status = 0;
    const pid_t got = ::waitpid(x.untracked[i], &status, WNOHANG);
    if (got == 0) {
      ++i;
    } else {
      x.untracked.erase(x.untracked.begin() + static_cast<long>(i));
    }
  }
  if (QInternalSystemFlags() & INTERNAL_FLAG_NO_IDLE) return;
  for (pid_t& slot : x.slots) {
    if (slot == 0) continue;
    int status = 0;
    const pid_t got = ::waitpid(slot, &status, WNOHANG);
    if (got == 0) continue;
    const pid_t pid = slot;
    slot = 0;
    x.lastExitCode = got == pid ? StatusCode(status) : 0;
    if (EventQHandlerExists(EVENT_EXEC_COMPLETE)) {
      EventTrigger(EVENT_EXEC_COMPLETE, pid);
    } else {
      char text[80];
      std::snprintf(text, sizeof text, "Background Process Complete (exit code=%ld)",
                    static_cast<long>(x.lastExitCode));
      ErrReportText(ReportKind::kMessage, "", text);
      SysBeep();
    }
    return;  // one report per tick
  }
}

}  // namespace vq

using namespace vq;

int SysExec(const char* command, const char* prefix, int flags) {
  if (command == nullptr) command = "";
  const std::string text(command, strnlen(command, 1 << 20));
  const std::string pre = prefix ? std::string(prefix, strnlen(prefix, 1 << 16)) : std::string();
  int result;
  if (IsProgram(FirstWord(text.c_str())) || pre.empty()) {
    result = RunLine(text, flags);
  } else {
    result = RunLine(pre + " " + text, flags);
  }
  if (result < 0) {
    const int error = -result;
    char message[512];
    if (const char* why = FailureText(error)) {
      std::snprintf(message, sizeof message, "%.200s: %s", text.c_str(), why);
    } else {
      std::snprintf(message, sizeof message, "%.200s: File not loaded; error code = %d",
                    text.c_str(), error);
    }
    ErrReportFailure(ReportKind::kWarning, SysQAppName(), message);
  }
  return result;
}

int SysQLastExitCode(void) {
  return X().lastExitCode;
}
