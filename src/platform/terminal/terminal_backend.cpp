// The terminal backend: the session, probe, decoder and renderer joined behind the window
// system's backend interface, the clipboard's way out to the system, and the hand-over of the
// terminal to foreground programs.
#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"
#include "platform/keys.h"

extern char** environ;

namespace vq::platform::terminal {
namespace {

using PlatformEvent = vq::platform::InputEvent;
using PlatformKind = vq::platform::InputEvent::Kind;

// Kitty keyboard flags asked for when the terminal speaks the protocol: disambiguated escapes,
// press/repeat/release, alternate keys, every key as an escape, and the text it types.
constexpr int kKittyFlags = 31;

// OSC 52 payloads beyond this are not sent: terminals drop or truncate them anyway, and a
// multi-megabyte escape sequence would stall the screen.
constexpr size_t kOsc52Limit = 1 << 20;

const char* DefaultEnv(const char* name) {
  return std::getenv(name);
}

bool IsExtendedKey(uint8_t vk) {
  return (vk >= kVkPageUp && vk <= kVkDown) || vk == kVkInsert || vk == kVkDelete ||
         vk == kVkDivide;
}

vq::platform::MouseButton Button(MouseButton b) {
  switch (b) {
    case MouseButton::kLeft:
      return vq::platform::MouseButton::kLeft;
    case MouseButton::kMiddle:
      return vq::platform::MouseButton::kMiddle;
    case MouseButton::kRight:
      return vq::platform::MouseButton::kRight;
    default:
      return vq::platform::MouseButton::kNone;
  }
}

// The full path of an executable found on PATH (or the name itself when it holds a slash);
// empty when there is none.
std::string FindExecutable(const std::string& name, const EnvLookup& env) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = env("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string full = dir + "/" + name;
      struct stat st;
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(full.c_str(), X_OK) == 0)
        return full;
    }
    start = end + 1;
  }
  return {};
}

// Starts a clipboard tool detached from the editor with `text` on its standard input (a memory
// file, so nothing waits for the tool to read). The tool is a grandchild: the short-lived child
// is reaped at once and the tool belongs to init, so no zombie is left and nothing blocks.
void SpawnClipboardTool(const std::string& path, const std::vector<std::string>& args,
                        const std::string& text) {
  const int memfd = ::memfd_create("velquill-clipboard", MFD_CLOEXEC);
  if (memfd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(memfd, text.data() + done, text.size() - done);
    if (w <= 0) {
      ::close(memfd);
      return;
    }
    done += static_cast<size_t>(w);
  }
  ::lseek(memfd, 0, SEEK_SET);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::fork() == 0) {
      ::setsid();
      ::dup2(memfd, 0);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execve(path.c_str(), argv.data(), environ);
      ::_exit(127);
    }
    ::_exit(0);
  }
  ::close(memfd);
  if (child > 0) {
    int status;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Ignores SIGINT and SIGQUIT while a foreground program has the terminal: its Ctrl+C is for the
// program, not for the editor waiting on it.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, &ign, &int_);
    ::sigaction(SIGQUIT, &ign, &quit_);
  }
  ~IgnoreInterrupts() {
    ::sigaction(SIGINT, &int_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }

 private:
  struct sigaction int_ {};
  struct sigaction quit_ {};
};

}  // namespace

uint64_t SteadyClock::NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

int ChildDescriptor(int pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
  (void)pid;
  return -1;
#endif
}

int RunProgramAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) return 127;
  const std::string path = FindExecutable(argv[0], DefaultEnv);
  if (path.empty()) return 127;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  IgnoreInterrupts quiet;
  const pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    // The program starts with the signals a shell would give it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGWINCH, SIGTERM, SIGHUP})
      ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path.c_str(), args.data(), environ);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

std::string TerminalBackend::Osc52(const std::string& text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "\x1b]52;c;";
  size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    const uint32_t v = (static_cast<uint8_t>(text[i]) << 16) |
                       (static_cast<uint8_t>(text[i + 1]) << 8) | static_cast<uint8_t>(text[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < text.size()) {
    uint32_t v = static_cast<uint8_t>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<uint8_t>(text[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  out += "\x1b\\";
  return out;
}

TerminalBackend::TerminalBackend(const TerminalBackendOptions& options) : options_(options) {
  if (!options_.env) options_.env = DefaultEnv;
}

std::unique_ptr<TerminalBackend> TerminalBackend::Open(const TerminalBackendOptions& options,
                                                       std::string* error) {
  std::unique_ptr<TerminalBackend> b(new TerminalBackend(options));
  if (!b->OpenSession(error)) return nullptr;
  if (options.probe) b->RunProbe();
  b->caps_ = ResolveCapabilities(b->replies_, b->options_.env);
  if (b->caps_.kittyKeyboard) {
    b->session_->setKeyboardFlags(kKittyFlags);
    b->decoder_.setKeyboardFlags(kKittyFlags);
  }
  RenderOptions ro;
  ro.colors = b->caps_.colors;
  ro.synchronizedOutput = b->caps_.synchronizedOutput;
  ro.asciiLineDrawing = b->caps_.asciiLineDrawing;
  b->renderer_.setOptions(ro);
  const TerminalSize size = b->session_->size();
  b->width_ = b->pendingWidth_ = size.cols;
  b->height_ = b->pendingHeight_ = size.rows;
  b->Decode(b->early_);
  b->early_.clear();
  return b;
}

TerminalBackend::~TerminalBackend() {
  Close();
}

void TerminalBackend::Close() {
  if (session_) session_->close();
  session_.reset();
}

bool TerminalBackend::OpenSession(std::string* error) {
  SessionOptions so = options_.session;
  if (caps_.kittyKeyboard) so.kittyFlags = kKittyFlags;
  so.synchronizedOutput = so.synchronizedOutput || caps_.synchronizedOutput;
  session_ = TerminalSession::Open(options_.inFd, options_.outFd, so, error);
  if (!session_) return false;
  for (const auto& [fd, handler] : watched_) session_->watch(fd);
  return true;
}

void TerminalBackend::RunProbe() {
  session_->write(ProbeQuery());
  Probe probe;
  const uint64_t end = clock_.NowMs() + kProbeTimeoutMs;
  std::vector<terminal::InputEvent> decoded;
  while (!probe.done()) {
    const uint64_t now = clock_.NowMs();
    if (now >= end) break;
    const terminal::WaitResult r = session_->wait(static_cast<int>(end - now));
    if (!r.input) continue;
    std::string bytes;
    if (!session_->read(bytes)) {
      closed_ = true;
      break;
    }
    decoded.clear();
    decoder_.feed(bytes, static_cast<int64_t>(clock_.NowMs()), decoded);
    for (const terminal::InputEvent& e : decoded)
      if (!probe.take(e)) early_.push_back(e);
  }
  probe.finish();
  replies_ = probe.replies();
}

void TerminalBackend::Decode(const std::vector<terminal::InputEvent>& decoded) {
  using K = terminal::InputEvent::Kind;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const terminal::InputEvent& d = decoded[i];
    PlatformEvent e;
    e.modifiers = d.mods & kKeyModifierMask;
    switch (d.kind) {
      case K::kKeyDown:
        if (d.vk == 0) break;  // a character without a key: its kChar follows
        e.kind = PlatformKind::kKeyDown;
        e.key = d.vk;
        e.extended = IsExtendedKey(d.vk);
        if (i + 1 < decoded.size() && decoded[i + 1].kind == K::kChar) e.ch = decoded[++i].ch;
        events_.push_back(std::move(e));
        break;
      case K::kKeyUp:
        if (d.vk == 0) break;
        e.kind = PlatformKind::kKeyUp;
        e.key = d.vk;
        e.extended = IsExtendedKey(d.vk);
        events_.push_back(std::move(e));
        break;
      case K::kChar:
        e.kind = PlatformKind::kCharacter;
        e.ch = d.ch;
        events_.push_back(std::move(e));
        break;
      case K::kPaste:
        // A paste is one event with its text, never keys: a pasted line must not trigger
        // shortcuts, and the editor inserts it whole.
        e.kind = PlatformKind::kPaste;
        e.text = d.text;
        events_.push_back(std::move(e));
        break;
      case K::kMouse: {
        const VirtualPoint p = CellCentre(d.col, d.row);
        e.x = p.x;
        e.y = p.y;
        e.button = Button(d.button);
        switch (d.action) {
          case MouseAction::kPress:
            e.kind = PlatformKind::kMouseDown;
            break;
          case MouseAction::kRelease:
            e.kind = PlatformKind::kMouseUp;
            break;
          case MouseAction::kMove:
            e.kind = PlatformKind::kMouseMove;
            break;
          case MouseAction::kWheelUp:
          case MouseAction::kWheelDown:
            e.kind = PlatformKind::kMouseWheel;
            e.wheel = d.action == MouseAction::kWheelUp ? 1 : -1;
            break;
          default:
            continue;  // horizontal wheels: the window system has no use for them
        }
        events_.push_back(std::move(e));
        break;
      }
      case K::kFocusIn:
      case K::kFocusOut:
        e.kind = d.kind == K::kFocusIn ? PlatformKind::kFocusIn : PlatformKind::kFocusOut;
        events_.push_back(std::move(e));
        break;
      case K::kReply:
        break;  // late answers to the probe
    }
  }
}

bool TerminalBackend::PollEvent(PlatformEvent& event) {
  if (events_.empty()) return false;
  event = std::move(events_.front());
  events_.pop_front();
  if (event.kind == PlatformKind::kResize) {
    // The window system reads the size from Width()/Height() when it handles the event.
    width_ = event.width;
    height_ = event.height;
  }
  return true;
}

void TerminalBackend::CheckSize() {
  if (!session_) return;
  const TerminalSize size = session_->size();
  if (size.cols == pendingWidth_ && size.rows == pendingHeight_) return;
  pendingWidth_ = size.cols;
  pendingHeight_ = size.rows;
  PlatformEvent e;
  e.kind = PlatformKind::kResize;
  e.width = size.cols;
  e.height = size.rows;
  events_.push_back(std::move(e));
}

vq::platform::WaitResult TerminalBackend::Wait(int timeout_ms) {
  using R = vq::platform::WaitResult;
  if (!events_.empty()) return R::kInput;
  if (closed_ || !session_) {
    if (!closeSent_) {
      // The terminal went away: ask the application to end, as at the end of a session.
      closeSent_ = true;
      PlatformEvent e;
      e.kind = PlatformKind::kClose;
      events_.push_back(std::move(e));
      return R::kInput;
    }
    if (timeout_ms < 0) return R::kClosed;
    ::poll(nullptr, 0, timeout_ms);
    return R::kTimeout;
  }
  const uint64_t start = clock_.NowMs();
  std::vector<terminal::InputEvent> decoded;
  for (;;) {
    const uint64_t now = clock_.NowMs();
    int limit = -1;
    if (timeout_ms >= 0) {
      const uint64_t elapsed = now - start;
      if (elapsed >= static_cast<uint64_t>(timeout_ms)) return R::kTimeout;
      limit = timeout_ms - static_cast<int>(elapsed);
    }
    if (auto deadline = decoder_.deadline()) {
      const int until =
          static_cast<int>(std::max<int64_t>(0, *deadline - static_cast<int64_t>(now)));
      if (limit < 0 || until < limit) limit = until;
    }
    const terminal::WaitResult r = session_->wait(limit);
    bool ran = false;
    if (r.resized) CheckSize();
    if (r.resumed) {
      CheckSize();
      Repaint();
    }
    for (int fd : r.ready) {
      auto it = watched_.find(fd);
      if (it == watched_.end()) continue;
      std::function<void()> handler = it->second;  // it may unwatch itself
      handler();
      ran = true;
    }
    decoded.clear();
    if (r.input) {
      std::string bytes;
      if (!session_->read(bytes)) {
        closed_ = true;
        return Wait(timeout_ms);
      }
      decoder_.feed(bytes, static_cast<int64_t>(clock_.NowMs()), decoded);
    }
    if (auto deadline = decoder_.deadline();
        deadline && static_cast<int64_t>(clock_.NowMs()) >= *deadline)
      decoder_.flush(static_cast<int64_t>(clock_.NowMs()), decoded);
    Decode(decoded);
    if (!events_.empty() || ran) return R::kInput;
  }
}

void TerminalBackend::Present(const Frame& frame) {
  if (!session_ || !frame.cells) return;
  const bool resized =
      frame.cells->width() != last_.width() || frame.cells->height() != last_.height();
  last_ = *frame.cells;
  // A terminal cannot draw a one-pixel rule beside a character: the text stays readable and
  // the rule shows only where it runs through blank cells (which carry a rule glyph).
  for (int y = 0; y < last_.height(); ++y)
    for (int x = 0; x < last_.width(); ++x) last_.at(x, y).attrs &= ~kCellRule;
  cursor_.visible = frame.caret_visible;
  cursor_.x = frame.caret_x;
  cursor_.y = frame.caret_y;
  cursor_.shape = frame.caret_shape == Frame::CaretShape::kBar         ? CursorShape::kBar
                  : frame.caret_shape == Frame::CaretShape::kUnderline ? CursorShape::kUnderline
                                                                       : CursorShape::kBlock;
  std::string bytes;
  if (resized) {
    // Cells beyond the new frame (and whatever the terminal reflowed) are cleared first.
    bytes = "\x1b[m\x1b[2J";
    renderer_.invalidate();
  }
  bytes += renderer_.render(last_, cursor_);
  bytes += PointerBytes(frame.cursor_name);
  bytes += TitleBytes(frame.title);
  if (!bytes.empty()) session_->write(bytes);
}

// The editor's cursor names as the pointer names of OSC 22 (CSS names, which the terminals that
// take OSC 22 all know); nothing when the terminal cannot show shapes or the shape is unchanged.
std::string TerminalBackend::PointerBytes(const std::string& name) {
  if (!caps_.pointerShapes || name.empty() || name == pointer_) return {};
  pointer_ = name;
  const char* css = name == "ibeam"          ? "text"
                    : name == "wait"         ? "wait"
                    : name == "cur_moveHorz" ? "ew-resize"
                                             : "default";
  session_->notePointerShapes();
  return std::string("\x1b]22;") + css + "\x1b\\";
}

// The frame's title as the terminal window's title (OSC 2), once per change. The title the
// terminal had is saved on xterm's title stack first and restored on leaving. A title is text
// from file names: control characters (C0, DEL and C1, which could end the sequence and start
// another) never go out, and a very long one is cut.
std::string TerminalBackend::TitleBytes(const std::string& title) {
  if (!caps_.windowTitle || title.empty() || title == title_) return {};
  const bool first = title_.empty();
  title_ = title;
  std::string clean;
  for (const char32_t c : detail::Utf8ToU32(title)) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    clean += detail::U32ToUtf8(std::u32string(1, c));
    if (clean.size() >= 240) break;
  }
  if (first) session_->noteTitleSaved();
  return (first ? "\x1b[22;0t\x1b]2;" : "\x1b]2;") + clean + "\x1b\\";
}

void TerminalBackend::Repaint() {
  if (!session_) return;
  renderer_.invalidate();
  std::string bytes = "\x1b[m\x1b[2J";
  bytes += renderer_.render(last_, cursor_);
  session_->write(bytes);
}

void TerminalBackend::ClipboardPublish(const std::string& text) {
  if (session_ && text.size() <= kOsc52Limit) session_->write(Osc52(text));
  if (!options_.clipboardTools) return;
  const EnvLookup& env = options_.env;
  const char* wayland = env("WAYLAND_DISPLAY");
  const char* x11 = env("DISPLAY");
  if (wayland && *wayland) {
    if (std::string tool = FindExecutable("wl-copy", env); !tool.empty()) {
      SpawnClipboardTool(tool, {}, text);
      return;
    }
  }
  if (x11 && *x11) {
    if (std::string tool = FindExecutable("xclip", env); !tool.empty())
      SpawnClipboardTool(tool, {"-selection", "clipboard"}, text);
  }
}

void TerminalBackend::Beep() {
  if (session_) session_->write("\a");
}

int TerminalBackend::RunForeground(const std::function<int()>& program) {
  if (!session_) return program();
  // Give the terminal back exactly as it was (cooked mode, the normal screen, no reporting),
  // run the program, then take the terminal again and repaint everything.
  session_->close();
  session_.reset();
  int result;
  {
    IgnoreInterrupts quiet;
    result = program();
  }
  // A shell with job control may have left its own process group in the foreground.
  if (::tcgetpgrp(options_.inFd) != ::getpgrp()) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &old);
    ::tcsetpgrp(options_.inFd, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  std::string error;
  if (!OpenSession(&error)) {
    closed_ = true;
    return result;
  }
  decoder_ = InputDecoder();
  if (caps_.kittyKeyboard) decoder_.setKeyboardFlags(kKittyFlags);
  CheckSize();
  Repaint();
  return result;
}

int TerminalBackend::RunForegroundProgram(const std::vector<std::string>& argv) {
  return RunForeground([&argv] { return RunProgramAndWait(argv); });
}

bool TerminalBackend::WatchDescriptor(int fd, std::function<void()> on_ready) {
  if (fd < 0 || !on_ready) return false;
  watched_[fd] = std::move(on_ready);
  if (session_) session_->watch(fd);
  return true;
}

void TerminalBackend::UnwatchDescriptor(int fd) {
  watched_.erase(fd);
  if (session_) session_->unwatch(fd);
}

}  // namespace vq::platform::terminal
