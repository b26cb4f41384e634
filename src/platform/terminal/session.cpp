// The terminal session: raw mode and modes on and off, restoring from signal handlers, the
// SIGWINCH self-pipe and the poll() wait.
#include "platform/terminal/session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vq::platform::terminal {
namespace {

// Everything a signal handler needs, prepared in advance: only plain data, read with
// async-signal-safe calls (write, tcsetattr, sigaction, raise).
struct RestoreState {
  // Handlers and RestoreAtExit give the terminal back only while this is 1; the fatal-signal path
  // and RestoreAtExit clear it before restoring, so a later signal or exit() does not restore a
  // second time.
  volatile sig_atomic_t active = 0;
  int inFd = -1;
  int outFd = -1;
  // The settings read by Open, put back by LeaveTerminal and by close; raw is what EnterTerminal
  // applies again after a suspension.
  struct termios saved {};
  struct termios raw {};
  // Written only through Publish; enterLength says how many of the 256 bytes are valid.
  char enter[256] = {};
  size_t enterLength = 0;
  char leave[256] = {};
  size_t leaveLength = 0;
  // Ends of the self-pipe, both non-blocking; -1 while no session is open, which Notify checks
  // before writing.
  int pipeRead = -1;
  int pipeWrite = -1;
};
RestoreState g_state;

// These restore the terminal and then re-raise the signal under the disposition saved in
// g_previous.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Installed with SA_RESTART so that calls interrupted by a resize or a resume restart instead of
// failing with EINTR.
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP};
// Indexed by signal number; filled by Install, read by RemoveHandlers and by the fatal path in
// OnSignal.
struct sigaction g_previous[NSIG];

// Loops over partial writes: EINTR retries at once, EAGAIN waits up to 100 ms for room and tries
// again, and any other error returns with the rest unwritten.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd pfd = {fd, POLLOUT, 0};
        ::poll(&pfd, 1, 100);
        continue;
      }
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: gives the terminal back.
void LeaveTerminal() {
  WriteAll(g_state.outFd, g_state.leave, g_state.leaveLength);
  ::tcsetattr(g_state.inFd, TCSAFLUSH, &g_state.saved);
}

// Async-signal-safe: takes the terminal again after a suspension.
void EnterTerminal() {
  ::tcsetattr(g_state.inFd, TCSAFLUSH, &g_state.raw);
  WriteAll(g_state.outFd, g_state.enter, g_state.enterLength);
}

// One byte per event, 'w' for a resize and 'c' for a continue; wait() reads them back into flags.
// The pipe is non-blocking, so the handler never blocks here.
void Notify(char what) {
  if (g_state.pipeWrite >= 0) {
    ssize_t ignored = ::write(g_state.pipeWrite, &what, 1);  // a full pipe already says enough
    (void)ignored;
  }
}

// errno is saved because write, tcsetattr and sigaction in here may change it under the code the
// signal interrupted.
void OnSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH) {
    Notify('w');
  } else if (sig == SIGTSTP) {
    if (g_state.active) LeaveTerminal();
    // Stop for real, with the default action, then take the terminal again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
    // On continuing, raw mode and the modes come back first, then the event loop is told to
    // repaint.
    if (g_state.active) {
      EnterTerminal();
      Notify('c');
    }
  } else {
    if (g_state.active) {
      // Cleared before restoring so that a nested fatal signal or the atexit hook skips the
      // restore.
      g_state.active = 0;
      LeaveTerminal();
    }
    // Let whatever was there before (the default action, a sanitizer) deal with the signal.
    ::sigaction(sig, &g_previous[sig], nullptr);
    ::raise(sig);
  }
  // Restoring errno matters on the SIGWINCH and SIGTSTP paths, which return to the interrupted
  // code.
  errno = savedErrno;
}

// Registered with atexit, so exit() without destructors still restores; after a normal close
// active is 0 and this does nothing.
void RestoreAtExit() {
  if (g_state.active) {
    g_state.active = 0;
    LeaveTerminal();
  }
}

// A signal the process was told to ignore (nohup, a shell without job control) stays ignored:
// catching it would give the terminal back while the editor carries on.
void Install(int sig, int flags) {
  ::sigaction(sig, nullptr, &g_previous[sig]);
  if (g_previous[sig].sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
}

void InstallHandlers() {
  for (int sig : kFatalSignals) Install(sig, 0);
  for (int sig : kOtherSignals) Install(sig, SA_RESTART);
}

void RemoveHandlers() {
  for (int sig : kFatalSignals) ::sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kOtherSignals) ::sigaction(sig, &g_previous[sig], nullptr);
}

// Copies bytes into a fixed buffer with every signal blocked, so a handler never sees half.
void Publish(char* buffer, size_t capacity, size_t& length, const std::string& bytes) {
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  // Bytes past the capacity are dropped: a 300-byte string stores its first 256.
  length = std::min(bytes.size(), capacity);
  std::memcpy(buffer, bytes.data(), length);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

// Each enabled option adds its sequence; 1036s saves the terminal's metaSendsEscape setting before
// 1036h sets it, and the 1036r in the leave bytes puts the saved one back.
std::string SessionEnterBytes(const SessionOptions& o) {
  std::string s;
  if (o.alternateScreen) s += "\x1b[?1049h";
  s += "\x1b[?1036s\x1b[?1036h";  // xterm: Alt sends ESC, not an 8-bit character
  if (o.modifyOtherKeys) s += "\x1b[>4;2m";
  if (o.kittyFlags != 0) s += "\x1b[>" + std::to_string(o.kittyFlags) + "u";
  if (o.bracketedPaste) s += "\x1b[?2004h";
  if (o.mouse) s += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
  if (o.focusEvents) s += "\x1b[?1004h";
  return s;
}

// Modes go off in the reverse of the enter order; attributes, cursor shape and cursor visibility
// are reset every time, before the alternate screen is left, so the normal screen gets them back.
std::string SessionLeaveBytes(const SessionOptions& o) {
  std::string s;
  if (o.pointerShapes) s += "\x1b]22;default\x1b\\";
  if (o.titleSaved) s += "\x1b[23;0t";
  if (o.synchronizedOutput) s += "\x1b[?2026l";
  if (o.focusEvents) s += "\x1b[?1004l";
  if (o.mouse) s += "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
  if (o.bracketedPaste) s += "\x1b[?2004l";
  if (o.kittyFlags != 0) s += "\x1b[<u";  // kitty keeps flags per screen: pop before leaving
  if (o.modifyOtherKeys) s += "\x1b[>4m";
  s += "\x1b[?1036r";
  s += "\x1b[m\x1b[0 q\x1b[?25h";
  if (o.alternateScreen) s += "\x1b[?1049l";
  return s;
}

TerminalSession::TerminalSession(int inFd, int outFd, const SessionOptions& options)
    : in_(inFd), out_(outFd), options_(options) {}

std::unique_ptr<TerminalSession> TerminalSession::Open(int inFd, int outFd,
                                                       const SessionOptions& options,
                                                       std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<TerminalSession>();
  };
  // g_state is process-wide, so a second session would overwrite the first one's saved settings.
  if (g_state.active) return fail("a terminal session is already open");
  if (!::isatty(inFd)) return fail("input is not a terminal");
  struct termios saved;
  if (::tcgetattr(inFd, &saved) != 0)
    return fail(std::string("tcgetattr: ") + std::strerror(errno));
  struct termios raw = saved;
  ::cfmakeraw(&raw);
  // With VMIN 1 and VTIME 0 a read waits for at least one byte and returns as soon as one arrives.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  int fds[2];
  // Non-blocking so a handler's write never stalls and wait() can drain until EAGAIN;
  // close-on-exec keeps the pipe out of programs the editor starts.
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    return fail(std::string("pipe: ") + std::strerror(errno));

  // Everything a handler reads is filled in before InstallHandlers, so a signal arriving just
  // after raw mode finds complete restore data.
  std::unique_ptr<TerminalSession> session(new TerminalSession(inFd, outFd, options));
  g_state.inFd = inFd;
  g_state.outFd = outFd;
  g_state.saved = saved;
  g_state.raw = raw;
  g_state.pipeRead = fds[0];
  g_state.pipeWrite = fds[1];
  Publish(g_state.enter, sizeof g_state.enter, g_state.enterLength, SessionEnterBytes(options));
  session->publishLeaveBytes();

  // Registered at most once per process, however many sessions are opened one after another.
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(RestoreAtExit);
    atExitRegistered = true;
  }
  InstallHandlers();
  // On failure the handlers and the pipe are undone and active stays 0, so nothing later tries to
  // restore settings that were never changed.
  if (::tcsetattr(inFd, TCSAFLUSH, &raw) != 0) {
    std::string why = std::string("tcsetattr: ") + std::strerror(errno);
    RemoveHandlers();
    ::close(fds[0]);
    ::close(fds[1]);
    g_state.pipeRead = g_state.pipeWrite = -1;
    return fail(why);
  }
  // Set only once raw mode is in place; the enter bytes go out after it, so a signal during that
  // write already restores.
  g_state.active = 1;
  session->open_ = true;
  WriteAll(outFd, g_state.enter, g_state.enterLength);
  return session;
}

TerminalSession::~TerminalSession() {
  close();
}

void TerminalSession::publishLeaveBytes() {
  Publish(g_state.leave, sizeof g_state.leave, g_state.leaveLength, SessionLeaveBytes(options_));
}

// Pops the earlier push before pushing the new flags: going from 31 to 0 sends only the pop. Both
// published strings are rebuilt so a resume and a restore use the new flags.
void TerminalSession::setKeyboardFlags(int flags) {
  if (!open_ || flags == options_.kittyFlags) return;
  std::string bytes;
  if (options_.kittyFlags != 0) bytes += "\x1b[<u";
  if (flags != 0) bytes += "\x1b[>" + std::to_string(flags) + "u";
  options_.kittyFlags = flags;
  Publish(g_state.enter, sizeof g_state.enter, g_state.enterLength, SessionEnterBytes(options_));
  publishLeaveBytes();
  write(bytes);
}

void TerminalSession::notePointerShapes() {
  if (!open_ || options_.pointerShapes) return;
  options_.pointerShapes = true;
  publishLeaveBytes();
}

void TerminalSession::noteTitleSaved() {
  if (!open_ || options_.titleSaved) return;
  options_.titleSaved = true;
  publishLeaveBytes();
}

void TerminalSession::drain() {
  // Reports already on their way (mouse motion, key releases) must not spill into the shell:
  // ask for the cursor position and swallow input until its answer, briefly.
  if (options_.drainMs <= 0) return;
  // The terminal answers with ESC [ row ; col R after everything it sent before, so seeing that
  // reply means the earlier reports have been read.
  write("\x1b[6n");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.drainMs);
  std::string seen;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    struct pollfd pfd = {in_, POLLIN, 0};
    int n = ::poll(&pfd, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buf[256];
    ssize_t r = ::read(in_, buf, sizeof buf);
    if (r <= 0) break;
    seen.append(buf, static_cast<size_t>(r));
    // Checks from the last CSI start only, so a reply split across two reads is found once its R
    // arrives.
    size_t esc = seen.rfind("\x1b[");
    if (esc != std::string::npos && seen.find('R', esc) != std::string::npos) break;
    // Over 4096 bytes only the last 64 are kept, enough for a partial reply to be completed.
    if (seen.size() > 4096) seen.erase(0, seen.size() - 64);
  }
}

void TerminalSession::close() {
  if (!open_) return;
  open_ = false;
  // Switch reporting off first, then wait for what was already sent, then cooked mode again.
  // Until cooked mode is back, a fatal signal still restores (sending the bytes twice does no
  // harm).
  std::string leave(g_state.leave, g_state.leaveLength);
  write(leave);
  drain();
  ::tcsetattr(in_, TCSAFLUSH, &g_state.saved);
  // Cleared only after cooked mode is back, so a fatal signal during the write or the drain still
  // restores.
  g_state.active = 0;
  RemoveHandlers();
  ::close(g_state.pipeRead);
  ::close(g_state.pipeWrite);
  g_state.pipeRead = g_state.pipeWrite = -1;
}

// Unlike WriteAll, EAGAIN waits without a time limit, and any other error is reported as false.
bool TerminalSession::write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(out_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd pfd = {out_, POLLOUT, 0};
        ::poll(&pfd, 1, -1);
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A single read of up to 4096 bytes. EAGAIN answers true with nothing appended; end of input (0)
// or any other error answers false.
bool TerminalSession::read(std::string& out) {
  char buf[4096];
  for (;;) {
    ssize_t r = ::read(in_, buf, sizeof buf);
    if (r > 0) {
      out.append(buf, static_cast<size_t>(r));
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    return r < 0 && errno == EAGAIN;
  }
}

TerminalSize TerminalSession::size() const {
  struct winsize ws {};
  TerminalSize s;
  // The output is asked first, then the input; a zero column or row count leaves the 80 by 24
  // default.
  if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 || ::ioctl(in_, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_col > 0) s.cols = ws.ws_col;
    if (ws.ws_row > 0) s.rows = ws.ws_row;
  }
  return s;
}

void TerminalSession::watch(int fd) {
  if (std::find(watched_.begin(), watched_.end(), fd) == watched_.end()) watched_.push_back(fd);
}

void TerminalSession::unwatch(int fd) {
  std::erase(watched_, fd);
}

// Slot 0 is the terminal, slot 1 the self-pipe, then watched descriptors from slot 2. An EINTR
// from a signal restarts poll with the time that is left.
WaitResult TerminalSession::wait(int timeoutMs) {
  WaitResult result;
  std::vector<struct pollfd> fds;
  fds.push_back({in_, POLLIN, 0});
  fds.push_back({g_state.pipeRead, POLLIN, 0});
  for (int fd : watched_) fds.push_back({fd, POLLIN, 0});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int n;
  for (;;) {
    int limit = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      limit = static_cast<int>(std::max<int64_t>(0, left));
    }
    n = ::poll(fds.data(), fds.size(), limit);
    if (n >= 0 || errno != EINTR) break;
  }
  // On timeout or a poll error the result stays empty, so timedOut() is true.
  if (n <= 0) return result;
  result.input = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  if (fds[1].revents & POLLIN) {
    char buf[64];
    ssize_t r;
    // Read until empty, so that several queued 'w' bytes become one resized flag and the pipe
    // never fills.
    while ((r = ::read(g_state.pipeRead, buf, sizeof buf)) > 0) {
      for (ssize_t i = 0; i < r; ++i) {
        if (buf[i] == 'w') result.resized = true;
        if (buf[i] == 'c') result.resumed = true;
      }
    }
  }
  for (size_t i = 2; i < fds.size(); ++i)
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) result.ready.push_back(fds[i].fd);
  return result;
}

}  // namespace vq::platform::terminal
