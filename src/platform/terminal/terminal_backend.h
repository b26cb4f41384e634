// The terminal backend: the window system's device is the terminal the program runs in. It joins
// the terminal parts: the session (raw mode, modes, signals, the poll() wait), the probe
// (capabilities), the input decoder (bytes to keys, mouse, paste, focus) and the renderer (frame
// differences to bytes).
//
// Input: each decoded key becomes a key-down carrying the character it types, then a key-up;
// characters without a key become character events, and a bracketed paste one paste event with
// its text (a paste never turns into keys); mouse cells become virtual pixels at the cell's centre;
// focus in and out become application activation; SIGWINCH becomes a resize event. Output: every
// frame is copied, the one-pixel rules that a terminal cannot draw over text are dropped from text
// cells (blank cells already carry a rule glyph), and the renderer writes what changed.
//
// Clipboard text the application copies goes to the system clipboard with OSC 52 and, when a
// display is set and the tool is installed, through wl-copy or xclip, which read it from a memory
// file so that publishing never blocks on a slow tool.
//
// A foreground program (RunForeground) gets the terminal as it was before the editor took it; on
// its return the terminal is taken again and the whole screen repainted.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/terminal/input_decoder.h"
#include "platform/terminal/probe.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/session.h"

namespace vq::platform::terminal {

class SteadyClock : public Clock {
 public:
  uint64_t NowMs() override;
};

struct TerminalBackendOptions {
  int inFd = 0;
  int outFd = 1;
  bool probe = true;           // ask the terminal what it can do (else environment only)
  bool clipboardTools = true;  // also publish through wl-copy / xclip
  EnvLookup env;               // environment lookup; unset: getenv
  // Modes; kitty flags and synchronized output come from the probe. Giving the terminal back
  // waits up to half a second for reports already on their way: the wait ends at the terminal's
  // answer to a position query, so it costs time only with a terminal that never answers, and a
  // late answer would otherwise land in the shell or in a foreground program.
  SessionOptions session = [] {
    SessionOptions o;
    o.drainMs = 500;
    return o;
  }();
};

// Runs a program (argv[0] looked up on PATH) with the terminal as it is and waits for it; the
// program gets default signal handling, the caller ignores Ctrl+C and Ctrl+Backslash meanwhile.
// Answers its exit status, 128 + the signal when a signal ended it, 127 when it could not be
// started.
int RunProgramAndWait(const std::vector<std::string>& argv);

// A descriptor that becomes readable when the child process ends (a pidfd), for
// WatchDescriptor: the event loop then notices finished children without polling for them. -1
// when the system cannot give one (the caller reaps on its idle tick instead).
int ChildDescriptor(int pid);

class TerminalBackend : public Backend {
 public:
  // Takes the terminal; nullptr (with the reason) when it is not a terminal.
  static std::unique_ptr<TerminalBackend> Open(const TerminalBackendOptions& options,
                                               std::string* error);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Backend.
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Present(const Frame& frame) override;
  bool PollEvent(vq::platform::InputEvent& event) override;
  vq::platform::WaitResult Wait(int timeout_ms) override;
  Clock& clock() override { return clock_; }
  void ClipboardPublish(const std::string& text) override;
  void Beep() override;
  int RunForeground(const std::function<int()>& program) override;
  bool WatchDescriptor(int fd, std::function<void()> on_ready) override;
  void UnwatchDescriptor(int fd) override;

  // RunProgramAndWait inside RunForeground.
  int RunForegroundProgram(const std::vector<std::string>& argv);

  // Gives the terminal back (also done by the destructor).
  void Close();

  const TerminalCapabilities& capabilities() const { return caps_; }

  // The OSC 52 sequence that puts text on the system clipboard.
  static std::string Osc52(const std::string& text);

 private:
  explicit TerminalBackend(const TerminalBackendOptions& options);
  bool OpenSession(std::string* error);
  void RunProbe();
  void Decode(const std::vector<terminal::InputEvent>& decoded);
  void Repaint();
  std::string PointerBytes(const std::string& name);
  std::string TitleBytes(const std::string& title);
  void CheckSize();

  TerminalBackendOptions options_;
  std::unique_ptr<TerminalSession> session_;
  InputDecoder decoder_;
  Renderer renderer_;
  std::string pointer_;  // the pointer shape last sent with OSC 22
  std::string title_;    // the window title last sent with OSC 2
  ProbeReplies replies_;
  TerminalCapabilities caps_;
  SteadyClock clock_;
  std::deque<vq::platform::InputEvent> events_;
  std::vector<terminal::InputEvent> early_;  // input typed while the probe ran
  std::map<int, std::function<void()>> watched_;
  CellGrid last_;  // the last frame, for repainting
  CursorState cursor_;
  int width_ = 80, height_ = 24;
  int pendingWidth_ = 80, pendingHeight_ = 24;  // the size a queued resize will announce
  bool closed_ = false;                         // end of input: the terminal is gone
  bool closeSent_ = false;
};

}  // namespace vq::platform::terminal
