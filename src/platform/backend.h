// The small interface between the window system and the device it runs on. The window system
// (windows, messages, MDI, menus, dialogs, painting) is the same on every device; a backend only
// presents finished frames of cells, delivers input events, waits for input with a time limit,
// carries clipboard text to and from the system, and sounds the bell. The headless backend keeps
// everything in memory for tests and batch runs; the terminal backend drives a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cell_grid.h"

namespace vq::platform {

// Milliseconds on a monotonic clock. Injectable so that timer tests never sleep.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMs() = 0;
};

// Mouse buttons as backends report them.
enum class MouseButton : uint8_t { kNone, kLeft, kMiddle, kRight };

// One input event, in the device-independent form the window system consumes.
struct InputEvent {
  enum class Kind : uint8_t {
    kKeyDown,     // key: virtual key; modifiers; ch: the character the key types (0 = none)
    kKeyUp,       // key, modifiers
    kCharacter,   // ch: a character without a key identity (pasted text, input methods)
    kMouseDown,   // button, x, y (virtual pixels on the screen), modifiers
    kMouseUp,     // button, x, y, modifiers
    kMouseMove,   // x, y, modifiers
    kMouseWheel,  // wheel: notches, positive away from the user; x, y, modifiers
    kResize,      // width, height: the new screen size in cells
    kFocusIn,     // the application became the active one on its device
    kFocusOut,    // it stopped being active
    kClipboard,   // text: the system clipboard's new content
    kClose,       // the device asks the application to end (end of session)
    kDropFiles,   // files: names dropped on the application (x, y: where)
    kPaste,       // text: pasted text (UTF-8), one event however long it is
  };
  Kind kind = Kind::kKeyDown;
  uint32_t key = 0;        // virtual key
  uint32_t modifiers = 0;  // KEY_CTRL_CODE | KEY_SHIFT_CODE | KEY_ALT_CODE
  char32_t ch = 0;
  bool extended = false;  // the key belongs to the extended keyboard (arrows, Insert, ...)
  MouseButton button = MouseButton::kNone;
  int x = 0, y = 0;  // virtual pixels
  int wheel = 0;
  int width = 0, height = 0;  // cells
  std::string text;
  std::vector<std::string> files;
};

// What a backend shows: the cells, the caret and the mouse cursor shape.
struct Frame {
  const CellGrid* cells = nullptr;
  bool caret_visible = false;
  int caret_x = 0, caret_y = 0;  // cell of the caret
  enum class CaretShape : uint8_t { kBar, kUnderline, kBlock } caret_shape = CaretShape::kBar;
  std::string cursor_name;  // the mouse cursor shape by name ("arrow", "ibeam", "wait", ...)
  std::string title;        // the frame window's title
};

// The result of waiting for input.
enum class WaitResult : uint8_t { kInput, kTimeout, kClosed };

class Backend {
 public:
  virtual ~Backend() = default;
  // The screen size in cells.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Shows a finished frame; the window system calls it when the screen changed and it is about
  // to wait for input.
  virtual void Present(const Frame& frame) = 0;
  // Takes the next input event if one is ready; false when none is.
  virtual bool PollEvent(InputEvent& event) = 0;
  // Waits until input is ready or timeout_ms have passed (timeout_ms < 0: no limit).
  virtual WaitResult Wait(int timeout_ms) = 0;
  // The clock that timers and double clicks are measured on.
  virtual Clock& clock() = 0;
  // Hands clipboard text that the application copied to the system clipboard.
  virtual void ClipboardPublish(const std::string& text) = 0;
  // Sounds the bell once.
  virtual void Beep() = 0;

  // Hands the device to a program that runs in the foreground (a shell command the user
  // started) and takes it back afterwards, repainting the screen; answers what `program`
  // answered. Devices without anything to hand over simply run it.
  virtual int RunForeground(const std::function<int()>& program) { return program(); }
  // Watches a descriptor: `on_ready` runs from Wait when it is readable (or hung up), and the
  // wait then reports input so the loop looks at the queue again. False when the backend
  // cannot watch descriptors.
  virtual bool WatchDescriptor(int fd, std::function<void()> on_ready) {
    (void)fd;
    (void)on_ready;
    return false;
  }
  virtual void UnwatchDescriptor(int fd) { (void)fd; }
};

}  // namespace vq::platform
