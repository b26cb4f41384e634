// Turns the bytes a terminal sends into input events: key-down, character and key-up events
// carrying virtual-key numbers and modifier bits, mouse reports in cells, bracketed pastes,
// focus changes and replies to our own queries.
//
// One decoder understands every spelling in use: legacy C0/CSI/SS3 sequences with xterm modifier
// parameters and Alt sent as an ESC prefix, xterm's modifyOtherKeys (CSI 27;m;k~), tmux's CSI-u
// form (CSI k;m u) and the kitty keyboard protocol (CSI k:shifted:base;m:event;text u), which
// alone reports key releases and modifier keys pressed by themselves. Where a terminal reports no
// release, a key-up follows each key-down at once.
//
// The decoder is a pure function of the bytes and the time: the caller passes the current time
// in milliseconds with every call. A lone ESC at the end of the input stays pending until more
// bytes arrive or the Escape timeout has passed (see deadline()), because terminals and tmux split
// a sequence across reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace vq::platform::terminal {

// Modifier bits, the same bits as in the editor's key codes.
inline constexpr uint16_t kModCtrl = KEY_CTRL_CODE;
inline constexpr uint16_t kModShift = KEY_SHIFT_CODE;
inline constexpr uint16_t kModAlt = KEY_ALT_CODE;

// Virtual-key numbers are the window system's (platform/keys.h).

enum class MouseButton : uint8_t { kNone, kLeft, kMiddle, kRight };
enum class MouseAction : uint8_t {
  kPress,
  kRelease,
  kMove,  // motion; `button` is the button held (kNone when hovering)
  kWheelUp,
  kWheelDown,
  kWheelLeft,
  kWheelRight,
};

// Replies to queries the editor sent (never keys).
enum class ReplyKind : uint8_t {
  kPrimaryAttributes,    // CSI ? ... c      params: the attribute list
  kSecondaryAttributes,  // CSI > ... c      params: type, version, ...
  kKeyboardFlags,        // CSI ? flags u    params: kitty keyboard flags
  kModeReport,           // CSI ? mode ; state $ y (DECRPM)   params: mode, state
  kStatusString,         // DCS valid $ r text ST (DECRQSS)   params: valid; text
  kTerminalName,         // DCS > | name ST (XTVERSION)       text: name and version
  kCursorPosition,       // CSI row ; col R                   params: row, col (1-based)
  kOperatingSystem,      // OSC text ST/BEL                   text: everything after OSC
  kOtherString,          // any other DCS string              text: the payload
};

struct InputEvent {
  enum class Kind : uint8_t {
    kKeyDown,  // vk, mods, repeat
    kChar,     // ch, mods (the character a key-down types, or text without a key)
    kKeyUp,    // vk, mods
    kMouse,    // action, button, col, row, mods
    kPaste,    // text (UTF-8, exactly the pasted bytes)
    kFocusIn,
    kFocusOut,
    kReply,  // reply, params, text
  };
  Kind kind = Kind::kKeyDown;
  uint8_t vk = 0;
  uint16_t mods = 0;
  bool repeat = false;  // a key-down the terminal marked as auto-repeat (kitty only)
  char32_t ch = 0;
  MouseAction action = MouseAction::kPress;
  MouseButton button = MouseButton::kNone;
  int col = 0;  // 0-based cell column and row
  int row = 0;
  ReplyKind reply = ReplyKind::kPrimaryAttributes;
  std::vector<int> params;
  std::string text;

  bool operator==(const InputEvent&) const = default;
};

struct VirtualPoint {
  int x;
  int y;
  bool operator==(const VirtualPoint&) const = default;
};

// The virtual pixel at the centre of a cell (a cell is 8 x 16 virtual pixels).
inline VirtualPoint CellCentre(int col, int row) {
  return {col * 8 + 4, row * 16 + 8};
}

class InputDecoder {
 public:
  static constexpr int64_t kDefaultEscapeTimeoutMs = 50;

  explicit InputDecoder(int64_t escapeTimeoutMs = kDefaultEscapeTimeoutMs)
      : escapeTimeoutMs_(escapeTimeoutMs) {}

  // The kitty keyboard flags in force. With flag 2 (event types) the terminal reports releases
  // of keys it sends as escape sequences, so no key-up is made up for those.
  void setKeyboardFlags(int flags) { kittyFlags_ = flags; }

  // Decodes `bytes` received at `nowMs` and appends the resulting events to `out`. An incomplete
  // sequence at the end is kept for the next call.
  void feed(std::string_view bytes, int64_t nowMs, std::vector<InputEvent>& out);

  // Resolves a pending lone ESC (or ESC plus one byte) once the Escape timeout has passed.
  void flush(int64_t nowMs, std::vector<InputEvent>& out);

  // When flush() should next be called, or nothing when no bytes are pending on a timer.
  std::optional<int64_t> deadline() const;

  // True while bytes of an incomplete sequence or paste are held.
  bool pending() const { return !buf_.empty() || inPaste_; }

 private:
  // Parses one item at buf_[pos]; returns the bytes consumed, or 0 when more input is needed.
  size_t parseOne(size_t pos, bool final, std::vector<InputEvent>& out);
  size_t parseCsi(size_t pos, std::vector<InputEvent>& out);
  size_t parseSs3(size_t pos, std::vector<InputEvent>& out);
  size_t parseString(size_t pos, size_t bodyStart, bool osc, std::vector<InputEvent>& out);
  size_t parseText(size_t pos, bool final, uint16_t extraMods, std::vector<InputEvent>& out);
  void takePaste(std::vector<InputEvent>& out);
  void mouse(int b, int x, int y, bool release, std::vector<InputEvent>& out);
  void key(uint8_t vk, uint16_t mods, int eventType, char32_t ch, bool escaped,
           std::vector<InputEvent>& out, const std::vector<char32_t>* text = nullptr);
  bool releasesReported(bool escaped) const { return escaped && (kittyFlags_ & 2) != 0; }

  int64_t escapeTimeoutMs_;
  int kittyFlags_ = 0;
  std::string buf_;
  int64_t pendingSince_ = 0;  // when buf_ last received bytes
  bool inPaste_ = false;
  std::string paste_;
  unsigned heldButtons_ = 0;  // bit per MouseButton believed to be down
};

}  // namespace vq::platform::terminal
