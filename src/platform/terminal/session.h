// The terminal session: takes the terminal for the editor and gives it back exactly as it was.
//
// Opening puts the terminal in raw mode and turns on the alternate screen, xterm's
// metaSendsEscape and modifyOtherKeys mode 2, bracketed paste, SGR mouse reports (press, release,
// drag) and focus events; kitty keyboard flags are pushed once the probe has shown the terminal
// speaks that protocol. Closing undoes all of it in reverse order. The undo bytes are kept ready
// in static storage, so that fatal signals (and exit() without unwinding) restore the terminal
// from an async-signal-safe handler before the process dies; a suspend (SIGTSTP) restores it and
// takes it again on continuing.
//
// SIGWINCH and the return from a suspension reach the event loop through a self-pipe; wait()
// sleeps in poll() on the terminal, the self-pipe and any registered descriptors, with a time
// limit, so the editor never busy-waits.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vq::platform::terminal {

struct SessionOptions {
  bool alternateScreen = true;
  bool modifyOtherKeys = true;
  bool bracketedPaste = true;
  bool mouse = true;
  bool focusEvents = true;
  bool synchronizedOutput = false;  // leaving ends a frame a signal may have cut short
  int kittyFlags = 0;               // pushed on entering when non-zero
  bool pointerShapes = false;       // the mouse pointer's shape was set (OSC 22): reset on leaving
  bool titleSaved = false;  // the window title was pushed on the title stack: popped on leaving
  int drainMs = 100;  // on close, how long to wait for the terminal to settle (0: do not wait)
};

// The bytes that switch the modes on, and those that switch them off again (in reverse order).
std::string SessionEnterBytes(const SessionOptions& options);
std::string SessionLeaveBytes(const SessionOptions& options);

struct TerminalSize {
  int cols = 80;
  int rows = 24;
};

struct WaitResult {
  bool input = false;      // the terminal has bytes to read
  bool resized = false;    // the window size changed (SIGWINCH)
  bool resumed = false;    // back from a suspension: repaint everything
  std::vector<int> ready;  // registered descriptors that are readable
  bool timedOut() const { return !input && !resized && !resumed && ready.empty(); }
};

class TerminalSession {
 public:
  // Takes the terminal: `inFd` must be a terminal; output goes to `outFd` (usually the same
  // terminal). Only one session can be open at a time. On failure answers nullptr and says why.
  static std::unique_ptr<TerminalSession> Open(int inFd, int outFd, const SessionOptions& options,
                                               std::string* error);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Gives the terminal back (also done by the destructor); later calls do nothing.
  void close();

  // Pushes kitty keyboard flags (popped again on leaving); 0 pops what was pushed.
  void setKeyboardFlags(int flags);
  // Marks that the mouse pointer's shape was changed, so that leaving puts the default back.
  void notePointerShapes();
  // Marks that the window title was saved before the editor set its own, so that leaving puts
  // the saved one back.
  void noteTitleSaved();

  // Writes all of the bytes; false when the terminal is gone.
  bool write(std::string_view bytes);
  // Reads what the terminal has sent (after wait() reported input); false at end of input.
  bool read(std::string& out);
  TerminalSize size() const;

  void watch(int fd);
  void unwatch(int fd);
  // Sleeps until something happens or `timeoutMs` passes (-1: no limit).
  WaitResult wait(int timeoutMs);

 private:
  TerminalSession(int inFd, int outFd, const SessionOptions& options);
  void publishLeaveBytes();
  void drain();

  int in_;
  int out_;
  SessionOptions options_;
  bool open_ = false;
  std::vector<int> watched_;
};

}  // namespace vq::platform::terminal
