// Terminal session on a pseudo-terminal: raw mode and modes on, the terminal given back as it
// was on close, on fatal signals, on exit() and around a suspension; the wait on the terminal,
// the resize self-pipe and other descriptors.
#include "platform/terminal/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/pty.h"
#include "support/test_support.h"

namespace vq::platform::terminal {
namespace {

using test::Pty;

// Default options with drainMs zeroed, so closing a session spends no time draining late input and
// the tests stay fast.
SessionOptions Quick() {
  SessionOptions o;
  o.drainMs = 0;
  return o;
}

// Every mode switched on by SessionEnterBytes must have its switch-off in SessionLeaveBytes, and
// the switch-offs must come in the reverse order of the pairs table.
TEST(TerminalSessionTest, LeaveUndoesEveryModeInReverseOrder) {
  SessionOptions all;
  // Flags 31 make the keyboard push sequence "\x1b[>31u" part of the enter bytes, so its pop must
  // appear on leaving.
  all.kittyFlags = 31;
  all.synchronizedOutput = true;
  std::string enter = SessionEnterBytes(all);
  std::string leave = SessionLeaveBytes(all);
  struct Pair {
    const char* on;
    const char* off;
  };
  const Pair pairs[] = {// in the order they are switched on
                        {"\x1b[?1049h", "\x1b[?1049l"}, {"\x1b[?1036h", "\x1b[?1036r"},
                        {"\x1b[>4;2m", "\x1b[>4m"},     {"\x1b[>31u", "\x1b[<u"},
                        {"\x1b[?2004h", "\x1b[?2004l"}, {"\x1b[?1000h", "\x1b[?1000l"},
                        {"\x1b[?1002h", "\x1b[?1002l"}, {"\x1b[?1006h", "\x1b[?1006l"},
                        {"\x1b[?1004h", "\x1b[?1004l"}};
  // Position of the previous pair's switch-off in the leave bytes; npos marks the first pair,
  // which has nothing to compare against.
  size_t lastOff = std::string::npos;
  for (const Pair& p : pairs) {
    // Adding 1 skips the ESC byte so the failure message prints readable text.
    EXPECT_NE(enter.find(p.on), std::string::npos) << p.on + 1;
    size_t off = leave.find(p.off);
    ASSERT_NE(off, std::string::npos) << p.off + 1;
    if (lastOff != std::string::npos) {
      // Each later pair must be undone earlier: if "\x1b[?1049l" sits at offset 90, "\x1b[?1036r"
      // must sit below 90.
      EXPECT_LT(off, lastOff) << p.off + 1;
    }
    lastOff = off;
  }
  EXPECT_NE(leave.find("\x1b[?25h"), std::string::npos);  // the cursor comes back
  SessionOptions none = Quick();
  // With every optional mode off, leaving must not touch the alternate screen.
  none.alternateScreen = none.modifyOtherKeys = none.bracketedPaste = none.mouse =
      none.focusEvents = false;
  EXPECT_EQ(SessionLeaveBytes(none).find("1049"), std::string::npos);
}

TEST(TerminalSessionTest, TakesAndGivesBackThePty) {
  Pty pty;
  std::string error;
  // The same slave descriptor serves as input and output, as a terminal program would use its
  // controlling terminal.
  auto session = TerminalSession::Open(pty.slave(), pty.slave(), Quick(), &error);
  ASSERT_TRUE(session) << error;
  EXPECT_EQ(pty.output(), SessionEnterBytes(Quick()));
  EXPECT_FALSE(pty.isCooked());
  // While one session holds the pty, a second Open fails.
  EXPECT_FALSE(TerminalSession::Open(pty.slave(), pty.slave(), Quick(), &error));  // only one
  EXPECT_EQ(session->size().cols, 100);
  EXPECT_EQ(session->size().rows, 30);

  // A keyboard push made after Open must also be popped on close, giving the same leave bytes as a
  // session opened with those flags.
  session->setKeyboardFlags(31);
  EXPECT_EQ(pty.output(), "\x1b[>31u");
  session.reset();
  SessionOptions pushed = Quick();
  pushed.kittyFlags = 31;
  EXPECT_EQ(pty.output(), SessionLeaveBytes(pushed));
  EXPECT_TRUE(pty.isCooked());

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // A pipe is refused, and the error text is part of the contract.
  EXPECT_FALSE(TerminalSession::Open(pipeFds[0], pipeFds[1], Quick(), &error));
  EXPECT_EQ(error, "input is not a terminal");
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(TerminalSessionTest, WaitsOnTerminalResizeAndOtherDescriptors) {
  Pty pty;
  std::string error;
  auto session = TerminalSession::Open(pty.slave(), pty.slave(), Quick(), &error);
  ASSERT_TRUE(session) << error;
  // Discards the enter bytes so later output checks see only what follows.
  pty.output();

  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(session->wait(60).timedOut());
  // The 5 ms margin below the 60 ms limit absorbs clock granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55));

  ASSERT_EQ(::write(pty.master(), "\x1b[Aq", 4), 4);
  WaitResult r = session->wait(2000);
  EXPECT_TRUE(r.input);
  std::string in;
  ASSERT_TRUE(session->read(in));
  EXPECT_EQ(in, "\x1b[Aq");  // raw: nothing translated, nothing echoed
  // Raw mode means no echo: nothing comes back to the master side.
  EXPECT_EQ(pty.output(20), "");

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // A watched descriptor ends the wait and is reported in ready, separately from terminal input.
  session->watch(pipeFds[0]);
  ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
  r = session->wait(2000);
  EXPECT_EQ(r.ready, std::vector<int>{pipeFds[0]});
  EXPECT_FALSE(r.input);
  session->unwatch(pipeFds[0]);
  // The pipe still holds its unread byte, so this timeout shows that unwatch removed it.
  EXPECT_TRUE(session->wait(0).timedOut());

  // winsize lists rows before columns: 40 rows by 120 columns.
  struct winsize ws = {40, 120, 0, 0};
  ::ioctl(pty.master(), TIOCSWINSZ, &ws);
  ::kill(::getpid(), SIGWINCH);
  r = session->wait(2000);
  EXPECT_TRUE(r.resized);
  EXPECT_EQ(session->size().cols, 120);
  EXPECT_TRUE(session->wait(0).timedOut());  // reported once
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

// The limit is 1500 ms, yet close must finish in under 1000 ms: the position reply it asks for
// with "\x1b[6n" lets it stop early, and the mouse report before it is swallowed too.
TEST(TerminalSessionTest, DrainsReportsAlreadyOnTheirWay) {
  Pty pty;
  SessionOptions o;
  o.drainMs = 1500;
  std::string error;
  auto session = TerminalSession::Open(pty.slave(), pty.slave(), o, &error);
  ASSERT_TRUE(session) << error;
  // A mouse report still in flight, then the terminal's answer to the position request.
  std::string late = "\x1b[<35;10;10M\x1b[12;1R";
  ASSERT_EQ(::write(pty.master(), late.data(), late.size()), static_cast<ssize_t>(late.size()));
  auto start = std::chrono::steady_clock::now();
  session->close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_NE(pty.output().find("\x1b[6n"), std::string::npos);
  EXPECT_TRUE(pty.isCooked());
}

// Runs `body` in a child that holds a session on the pty; answers how the child ended.
int RunChild(Pty& pty, const std::function<void(TerminalSession&)>& body) {
  // Exit code 90 means the child could not open a session; 91 means the body returned.
  pid_t pid = ::fork();
  if (pid == 0) {
    std::string error;
    auto session = TerminalSession::Open(pty.slave(), pty.slave(), Quick(), &error);
    if (!session) ::_exit(90);
    body(*session);
    ::_exit(91);  // not reached when the body ends the process
  }
  int status = 0;
  // WUNTRACED also reports a stop; a stopped child is continued, and the loop repeats until it has
  // exited or been killed.
  for (;;) {
    ::waitpid(pid, &status, WUNTRACED);
    if (!WIFSTOPPED(status)) break;
    ::kill(pid, SIGCONT);
  }
  return status;
}

// Each case is one way out of the child; signal is nonzero when death by that signal is expected,
// otherwise exitCode is checked.
TEST(TerminalSessionTest, GivesThePtyBackOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void(TerminalSession&)> body;
    int signal;    // the child dies of it, or 0
    int exitCode;  // when it exits
  };
  const Case cases[] = {
      {"SIGTERM", [](TerminalSession&) { ::raise(SIGTERM); }, SIGTERM, 0},
      {"SIGHUP", [](TerminalSession&) { ::raise(SIGHUP); }, SIGHUP, 0},
      {"abort", [](TerminalSession&) { std::abort(); }, SIGABRT, 0},
      {"exit", [](TerminalSession&) { std::exit(3); }, 0, 3},
      // An ignored SIGHUP (nohup) leaves the session alone; the normal close restores.
      {"ignored SIGHUP",
       [](TerminalSession& s) {
         ::raise(SIGHUP);
         s.close();
         ::_exit(4);
       },
       0, 4},
  };
  for (const Case& c : cases) {
    Pty pty;
    // Set before the fork so the child inherits the ignored SIGHUP; reset afterwards so the
    // remaining cases see the default action.
    if (std::string(c.name) == "ignored SIGHUP") ::signal(SIGHUP, SIG_IGN);
    int status = RunChild(pty, c.body);
    ::signal(SIGHUP, SIG_DFL);
    if (c.signal != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
      EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.name;
      EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.name;
    }
    // The terminal must be restored exactly once: the enter bytes followed by a single copy of the
    // leave bytes.
    EXPECT_EQ(pty.output(), SessionEnterBytes(Quick()) + SessionLeaveBytes(Quick())) << c.name;
    EXPECT_TRUE(pty.isCooked()) << c.name;
  }
}

TEST(TerminalSessionTest, SuspendGivesBackAndResumeTakesAgain) {
  Pty pty;
  int status = RunChild(pty, [](TerminalSession& s) {
    ::raise(SIGTSTP);  // stops here (or is discarded in an orphaned process group)
    // wait must report the resume so the session can take the terminal again.
    bool resumed = s.wait(2000).resumed;
    s.close();
    ::_exit(resumed ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string enter = SessionEnterBytes(Quick()), leave = SessionLeaveBytes(Quick());
  // Leave on stopping, enter on resuming, leave again at close.
  EXPECT_EQ(pty.output(), enter + leave + enter + leave);
  EXPECT_TRUE(pty.isCooked());
}

}  // namespace
}  // namespace vq::platform::terminal
