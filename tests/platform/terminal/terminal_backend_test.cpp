// The terminal backend on a pseudo-terminal, without the window system: terminal bytes become
// the window system's input events (keys with their characters, a paste as one event with its text,
// mouse cells as virtual pixels, focus, resize), waits end on input, time limits, the Escape
// timeout and watched descriptors (ending children among them); frames, the clipboard (OSC 52 and a
// clipboard tool) and the hand-over to a foreground program reach the terminal as they should.
#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "support/test_support.h"

#include "platform/keys.h"

namespace vq::platform::terminal {
namespace {

using Event = vq::platform::InputEvent;
using Kind = vq::platform::InputEvent::Kind;

class BackendOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    struct winsize ws = {30, 100, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &ws);
    env_["PATH"] = "/nonexistent";
  }
  void TearDown() override {
    backend_.reset();
    ::close(slave_);
    ::close(master_);
  }

  void Open() {
    TerminalBackendOptions o;
    o.inFd = o.outFd = slave_;
    o.probe = false;
    o.session.drainMs = 0;
    o.env = [this](const char* name) -> const char* {
      auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    };
    std::string error;
    backend_ = TerminalBackend::Open(o, &error);
    ASSERT_TRUE(backend_) << error;
    Output();
  }

  // What the backend wrote to the terminal, collected until ms pass without more.
  std::string Output(int ms = 50) { return test::DrainTerminal(master_, ms); }

  // Types bytes at the terminal and collects events until `count` arrived (or 10 s passed).
  std::vector<Event> Feed(const std::string& bytes, size_t count) {
    EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return Collect(count);
  }
  std::vector<Event> Collect(size_t count) {
    std::vector<Event> events;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events.size() < count && std::chrono::steady_clock::now() < end) {
      backend_->Wait(200);
      Event e;
      while (backend_->PollEvent(e)) events.push_back(e);
    }
    return events;
  }

  bool Cooked() {
    struct termios t;
    ::tcgetattr(slave_, &t);
    return (t.c_lflag & ICANON) != 0;
  }

  int master_ = -1;
  int slave_ = -1;
  std::map<std::string, std::string> env_;
  std::unique_ptr<TerminalBackend> backend_;
};

Event Key(Kind kind, uint32_t key, uint32_t mods = 0, char32_t ch = 0, bool extended = false) {
  Event e;
  e.kind = kind;
  e.key = key;
  e.modifiers = mods;
  e.ch = ch;
  e.extended = extended;
  return e;
}
Event Char(char32_t ch) {
  Event e;
  e.kind = Kind::kCharacter;
  e.ch = ch;
  return e;
}
Event Paste(const std::string& text) {
  Event e;
  e.kind = Kind::kPaste;
  e.text = text;
  return e;
}
Event Mouse(Kind kind, int x, int y, vq::platform::MouseButton b = vq::platform::MouseButton::kNone,
            int wheel = 0) {
  Event e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = b;
  e.wheel = wheel;
  return e;
}
Event Simple(Kind kind) {
  Event e;
  e.kind = kind;
  return e;
}

std::string Describe(const Event& e) {
  std::ostringstream s;
  s << "kind " << static_cast<int>(e.kind) << " key " << e.key << " mods " << e.modifiers << " ch "
    << static_cast<uint32_t>(e.ch) << " ext " << e.extended << " at " << e.x << "," << e.y
    << " button " << static_cast<int>(e.button) << " wheel " << e.wheel;
  return s.str();
}

TEST_F(BackendOnPty, TerminalInputBecomesWindowSystemEvents) {
  Open();
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Event> expected;
  };
  const Case cases[] = {
      {"a letter carries its character",
       "a",
       {Key(Kind::kKeyDown, 'A', 0, U'a'), Key(Kind::kKeyUp, 'A')}},
      {"Ctrl+C is an ordinary key",
       "\x03",
       {Key(Kind::kKeyDown, 'C', KEY_CTRL_CODE, 3), Key(Kind::kKeyUp, 'C', KEY_CTRL_CODE)}},
      {"an arrow is an extended key",
       "\x1b[A",
       {Key(Kind::kKeyDown, kVkUp, 0, 0, true), Key(Kind::kKeyUp, kVkUp, 0, 0, true)}},
      {"Alt+F4",
       "\x1b[1;3S",
       {Key(Kind::kKeyDown, kVkF4, KEY_ALT_CODE), Key(Kind::kKeyUp, kVkF4, KEY_ALT_CODE)}},
      {"a character without a key", "\xc3\xa9", {Char(U'\u00e9')}},
      {"a paste is one event with its text, never keys",
       "\x1b[200~q\r\x1b[A\x1b[201~",
       {Paste("q\r\x1b[A")}},
      {"a click lands at the cell's centre",
       "\x1b[<0;3;2M\x1b[<0;3;2m",
       {Mouse(Kind::kMouseDown, 2 * 8 + 4, 1 * 16 + 8, vq::platform::MouseButton::kLeft),
        Mouse(Kind::kMouseUp, 2 * 8 + 4, 1 * 16 + 8, vq::platform::MouseButton::kLeft)}},
      {"the wheel",
       "\x1b[<65;1;1M",
       {Mouse(Kind::kMouseWheel, 4, 8, vq::platform::MouseButton::kNone, -1)}},
      {"focus in and out", "\x1b[I\x1b[O", {Simple(Kind::kFocusIn), Simple(Kind::kFocusOut)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Event> got = Feed(c.bytes, c.expected.size());
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Event& g = got[i];
      const Event& e = c.expected[i];
      const bool same = g.kind == e.kind && g.key == e.key && g.modifiers == e.modifiers &&
                        g.ch == e.ch && g.extended == e.extended && g.x == e.x && g.y == e.y &&
                        g.button == e.button && g.wheel == e.wheel && g.text == e.text;
      EXPECT_TRUE(same) << "got " << Describe(g) << "\nwant " << Describe(e);
    }
  }
}

TEST_F(BackendOnPty, WaitsEndOnTimeLimitsTheEscapeTimeoutResizeAndWatchedDescriptors) {
  Open();
  // Nothing happens: the wait sleeps for its limit, on the clock that timers run on.
  // It sleeps rather than spins: the process uses next to no CPU time meanwhile.
  const uint64_t start = backend_->clock().NowMs();
  const std::clock_t cpu = std::clock();
  EXPECT_EQ(backend_->Wait(200), vq::platform::WaitResult::kTimeout);
  EXPECT_GE(backend_->clock().NowMs() - start, 200u);
  EXPECT_LT(std::clock() - cpu, CLOCKS_PER_SEC / 20);

  // A lone ESC becomes the Escape key once its timeout has passed, even in an endless wait.
  std::vector<Event> esc = Feed("\x1b", 2);
  ASSERT_EQ(esc.size(), 2u);
  EXPECT_EQ(esc[0].kind, Kind::kKeyDown);
  EXPECT_EQ(esc[0].key, kVkEscape);

  // A resize arrives as an event; the size changes when the event is taken.
  struct winsize ws = {40, 120, 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &ws);
  ::raise(SIGWINCH);
  EXPECT_EQ(backend_->Wait(5000), vq::platform::WaitResult::kInput);
  EXPECT_EQ(backend_->Width(), 100);
  Event e;
  ASSERT_TRUE(backend_->PollEvent(e));
  EXPECT_EQ(e.kind, Kind::kResize);
  EXPECT_EQ(e.width, 120);
  EXPECT_EQ(e.height, 40);
  EXPECT_EQ(backend_->Width(), 120);
  EXPECT_EQ(backend_->Height(), 40);

  // A watched descriptor runs its handler and ends the wait.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int seen = 0;
  ASSERT_TRUE(backend_->WatchDescriptor(fds[0], [&] {
    char c;
    if (::read(fds[0], &c, 1) == 1) ++seen;
  }));
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(backend_->Wait(5000), vq::platform::WaitResult::kInput);
  EXPECT_EQ(seen, 1);
  backend_->UnwatchDescriptor(fds[0]);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(backend_->Wait(30), vq::platform::WaitResult::kTimeout);
  EXPECT_EQ(seen, 1);
  ::close(fds[0]);
  ::close(fds[1]);

  // A child process that ends wakes the wait through its descriptor.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(4);
  const int pidfd = ChildDescriptor(child);
  ASSERT_GE(pidfd, 0);
  int status = -1;
  ASSERT_TRUE(backend_->WatchDescriptor(pidfd, [&] {
    ::waitpid(child, &status, 0);
    backend_->UnwatchDescriptor(pidfd);
  }));
  EXPECT_EQ(backend_->Wait(5000), vq::platform::WaitResult::kInput);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  ::close(pidfd);
}

TEST_F(BackendOnPty, FramesAreDrawnAndRulesNeverHideText) {
  Open();
  CellGrid grid(4, 2);
  grid.at(0, 0).ch = U'x';
  grid.at(0, 0).attrs = kCellRule | kCellBold;
  grid.at(1, 0).ch = U'\x07';  // a control character is never sent raw
  Frame f;
  f.cells = &grid;
  backend_->Present(f);
  const std::string out = Output();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);  // a new size clears first
  EXPECT_NE(out.find("x"), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  backend_->Present(f);
  EXPECT_EQ(Output(), "");  // nothing changed, nothing written
}

// The mouse pointer's shape goes out with OSC 22 once per change, only where the terminal takes
// it, and leaving the terminal puts the default pointer back.
TEST_F(BackendOnPty, PointerShapesGoOutWithOsc22WhereTheTerminalTakesThem) {
  for (const bool shapes : {false, true}) {
    env_["VELQUILL_POINTER_SHAPES"] = shapes ? "1" : "0";
    Open();
    CellGrid grid(4, 2);
    Frame f;
    f.cells = &grid;
    f.cursor_name = "ibeam";
    backend_->Present(f);
    const std::string first = Output();
    EXPECT_EQ(first.find("\x1b]22;text\x1b\\") != std::string::npos, shapes) << shapes;
    backend_->Present(f);
    EXPECT_EQ(Output(), "");
    f.cursor_name = "cur_moveHorz";
    backend_->Present(f);
    EXPECT_EQ(Output(), shapes ? "\x1b]22;ew-resize\x1b\\" : "");
    backend_.reset();
    EXPECT_EQ(Output().find("\x1b]22;default") != std::string::npos, shapes) << shapes;
  }
}

// The frame's title becomes the terminal window's title once per change, the terminal's own
// title saved first and restored on leaving; control characters in a name never go out.
TEST_F(BackendOnPty, TheFramesTitleGoesOutWithOsc2AndTheOldOneComesBack) {
  for (const bool titles : {false, true}) {
    env_["VELQUILL_TITLE"] = titles ? "1" : "0";
    Open();
    CellGrid grid(4, 2);
    Frame f;
    f.cells = &grid;
    f.title = "Velquill - [a.c]";
    backend_->Present(f);
    EXPECT_EQ(Output().find("\x1b[22;0t\x1b]2;Velquill - [a.c]\x1b\\") != std::string::npos, titles)
        << titles;
    backend_->Present(f);
    EXPECT_EQ(Output(), "");
    f.title =
        "Velquill - [\x1b]2;evil\x07\xc2\x9b\x7f"
        "b\xc3\xa9.c]";
    backend_->Present(f);
    EXPECT_EQ(Output(), titles ? "\x1b]2;Velquill - []2;evilb\xc3\xa9.c]\x1b\\" : "");
    backend_.reset();
    EXPECT_EQ(Output().find("\x1b[23;0t") != std::string::npos, titles) << titles;
  }
}

TEST_F(BackendOnPty, ClipboardGoesOutWithOsc52AndAClipboardTool) {
  struct Case {
    std::string text, encoded;
  };
  const Case cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"h\xc3\xa9llo", "aMOpbGxv"}};
  for (const Case& c : cases)
    EXPECT_EQ(TerminalBackend::Osc52(c.text), "\x1b]52;c;" + c.encoded + "\x1b\\") << c.text;

  // A stand-in xclip that records its arguments and what it read.
  char dirTemplate[] = "/tmp/vq-clip-XXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  {
    std::ofstream tool(dir + "/xclip");
    tool << "#!/bin/sh\necho \"$@\" > " << dir << "/args\ncat > " << dir << "/tmp\nmv " << dir
         << "/tmp " << dir << "/out\n";
  }
  ::chmod((dir + "/xclip").c_str(), 0755);
  env_["PATH"] = dir;
  env_["DISPLAY"] = ":99";
  Open();
  backend_->ClipboardPublish("copied text");
  EXPECT_NE(Output().find(TerminalBackend::Osc52("copied text")), std::string::npos);
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(dir + "/out");
    if (in) {
      std::getline(in, got, '\0');
      break;
    }
    ::poll(nullptr, 0, 20);
  }
  EXPECT_EQ(got, "copied text");
  std::ifstream args(dir + "/args");
  std::string line;
  std::getline(args, line);
  EXPECT_EQ(line, "-selection clipboard");
  for (const char* f : {"xclip", "args", "out"}) ::unlink((dir + "/" + f).c_str());
  ::rmdir(dir.c_str());
}

TEST_F(BackendOnPty, AForegroundProgramGetsTheTerminalAsItWas) {
  Open();
  CellGrid grid(3, 1);
  grid.at(0, 0).ch = U'v';
  Frame f;
  f.cells = &grid;
  backend_->Present(f);
  Output();
  EXPECT_FALSE(Cooked());
  std::string during;
  bool cooked = false;
  const int result = backend_->RunForeground([&] {
    cooked = Cooked();
    during = Output();
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(cooked);
  EXPECT_NE(during.find("\x1b[?1049l"), std::string::npos);  // the normal screen
  EXPECT_FALSE(Cooked());
  const std::string after = Output();
  EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos);  // the alternate screen again
  EXPECT_NE(after.find("v"), std::string::npos);            // repainted
  EXPECT_EQ(RunProgramAndWait({"sh", "-c", "exit 5"}), 5);
  EXPECT_EQ(RunProgramAndWait({"no-such-program-anywhere"}), 127);
}

}  // namespace
}  // namespace vq::platform::terminal
