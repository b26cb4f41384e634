// The headless backend: scripted input, a manual clock and an in-memory copy of each presented
// frame.
#include "platform/headless.h"

#include "platform/internal.h"
#include "platform/keys.h"

namespace vq::platform {

// The screen grid starts at the given size and only Present replaces it, so Resize changes the
// reported size without resizing screen_.
HeadlessBackend::HeadlessBackend(int width, int height)
    : width_(width), height_(height), screen_(width, height) {}

// The frame is copied and, when it carries cells, its grid too; cells is then pointed at screen_
// so last_frame() stays valid after the caller's grid is gone. A frame without cells leaves the
// previous screen in place.
void HeadlessBackend::Present(const Frame& frame) {
  frame_ = frame;
  if (frame.cells) screen_ = *frame.cells;
  frame_.cells = &screen_;
  ++presents_;
}

bool HeadlessBackend::PollEvent(InputEvent& event) {
  if (input_.empty()) return false;
  event = std::move(input_.front());
  input_.pop_front();
  return true;
}

// Never blocks. Queued input wins; otherwise the idle hook runs from a copy, so a hook that calls
// SetIdleHook does not destroy the function while it runs. With still no input, a limit of 0 or
// more moves the clock by that limit (Wait(250) at 1000 gives 1250) and a negative limit reports
// the input closed.
WaitResult HeadlessBackend::Wait(int timeout_ms) {
  if (!input_.empty()) return WaitResult::kInput;
  if (idle_hook_) {
    auto hook = idle_hook_;
    hook();
    if (!input_.empty()) return WaitResult::kInput;
  }
  if (timeout_ms >= 0) {
    clock_.Advance(static_cast<uint64_t>(timeout_ms));
    return WaitResult::kTimeout;
  }
  return WaitResult::kClosed;
}

// The low byte is the virtual key and the flag bits are the modifiers; ch is stored as given.
// Shift+Left (kVkLeft | KEY_SHIFT_CODE) gives key 0x25, Shift in modifiers and extended set, since
// 0x25 lies in the PageUp to Down range.
void HeadlessBackend::KeyDown(uint32_t code, char32_t ch) {
  InputEvent e;
  e.kind = InputEvent::Kind::kKeyDown;
  e.key = code & 0xFF;
  e.modifiers = code & kKeyModifierMask;
  e.extended = (code & KEY_EXTENDED_CODE) != 0 || (e.key >= kVkPageUp && e.key <= kVkDown) ||
               e.key == kVkInsert || e.key == kVkDelete;
  e.ch = ch;
  modifiers_ = e.modifiers;
  input_.push_back(e);
}

void HeadlessBackend::KeyUp(uint32_t code) {
  InputEvent e;
  e.kind = InputEvent::Kind::kKeyUp;
  e.key = code & 0xFF;
  e.modifiers = code & kKeyModifierMask;
  input_.push_back(e);
}

void HeadlessBackend::PressKey(uint32_t code) {
  KeyDown(code);
  KeyUp(code);
}

// Each code point that a US key types becomes a down/up pair carrying the character, e.g. 'A' as
// kVkA with Shift; the rest, such as 'é' or '\n' (only 13 maps to Enter), become lone character
// events.
void HeadlessBackend::TypeText(const std::string& utf8) {
  for (char32_t ch : detail::Utf8ToU32(utf8)) {
    const uint32_t key = KeyForCharacter(ch);
    if (key) {
      KeyDown(key, ch);
      KeyUp(key);
    } else {
      Character(ch);
    }
  }
}

void HeadlessBackend::Character(char32_t ch) {
  InputEvent e;
  e.kind = InputEvent::Kind::kCharacter;
  e.ch = ch;
  input_.push_back(e);
}

void HeadlessBackend::Paste(const std::string& utf8) {
  InputEvent e;
  e.kind = InputEvent::Kind::kPaste;
  e.text = utf8;
  input_.push_back(std::move(e));
}

void HeadlessBackend::MouseDown(int x, int y, MouseButton b, uint32_t modifiers) {
  InputEvent e;
  e.kind = InputEvent::Kind::kMouseDown;
  e.button = b;
  e.x = x;
  e.y = y;
  e.modifiers = modifiers;
  input_.push_back(e);
}

void HeadlessBackend::MouseUp(int x, int y, MouseButton b, uint32_t modifiers) {
  InputEvent e;
  e.kind = InputEvent::Kind::kMouseUp;
  e.button = b;
  e.x = x;
  e.y = y;
  e.modifiers = modifiers;
  input_.push_back(e);
}

void HeadlessBackend::MouseMove(int x, int y, uint32_t modifiers) {
  InputEvent e;
  e.kind = InputEvent::Kind::kMouseMove;
  e.x = x;
  e.y = y;
  e.modifiers = modifiers;
  input_.push_back(e);
}

void HeadlessBackend::Click(int x, int y, MouseButton b, uint32_t modifiers) {
  MouseDown(x, y, b, modifiers);
  MouseUp(x, y, b, modifiers);
}

// The pixel at the cell's centre: cell (2, 1) becomes x = 2 * kCellWidthPixels + kCellWidthPixels
// / 2, y = kCellHeightPixels + kCellHeightPixels / 2.
void HeadlessBackend::ClickCell(int cx, int cy, MouseButton b) {
  Click(cx * kCellWidthPixels + kCellWidthPixels / 2,
        cy * kCellHeightPixels + kCellHeightPixels / 2, b);
}

void HeadlessBackend::Wheel(int x, int y, int notches) {
  InputEvent e;
  e.kind = InputEvent::Kind::kMouseWheel;
  e.x = x;
  e.y = y;
  e.wheel = notches;
  input_.push_back(e);
}

// Width() and Height() report the new size at once, before the queued resize event is polled.
void HeadlessBackend::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  InputEvent e;
  e.kind = InputEvent::Kind::kResize;
  e.width = width;
  e.height = height;
  input_.push_back(e);
}

void HeadlessBackend::Focus(bool in) {
  InputEvent e;
  e.kind = in ? InputEvent::Kind::kFocusIn : InputEvent::Kind::kFocusOut;
  input_.push_back(e);
}

void HeadlessBackend::SystemClipboard(const std::string& text) {
  InputEvent e;
  e.kind = InputEvent::Kind::kClipboard;
  e.text = text;
  input_.push_back(e);
}

void HeadlessBackend::RequestClose() {
  InputEvent e;
  e.kind = InputEvent::Kind::kClose;
  input_.push_back(e);
}

void HeadlessBackend::DropFiles(const std::vector<std::string>& files, int x, int y) {
  InputEvent e;
  e.kind = InputEvent::Kind::kDropFiles;
  e.files = files;
  e.x = x;
  e.y = y;
  input_.push_back(e);
}

std::string HeadlessBackend::RowText(int y) const {
  std::u32string row;
  for (int x = 0; x < screen_.width(); ++x) {
    const Cell& c = screen_.at(x, y);
    if (c.ch == 0) continue;  // the tail of a double-width character: read with its head
    row.push_back(c.ch);
    if (c.mark != 0) row.push_back(c.mark);
  }
  return detail::U32ToUtf8(row);
}

std::string HeadlessBackend::Text() const {
  std::string out;
  for (int y = 0; y < screen_.height(); ++y) out += RowText(y) + "\n";
  return out;
}

// Each row is searched on its own, so a match never spans rows. cellOf maps each index of line
// back to its column, a joined mark sharing its base's column, so the reported x is a cell column
// even after double-width characters, whose tails add no characters.
bool HeadlessBackend::FindText(const std::string& utf8, int* x, int* y) const {
  const std::u32string needle = detail::Utf8ToU32(utf8);
  for (int row = 0; row < screen_.height(); ++row) {
    std::u32string line;
    std::vector<int> cellOf;  // the cell of each character of line
    for (int col = 0; col < screen_.width(); ++col) {
      const Cell& c = screen_.at(col, row);
      if (c.ch == 0) continue;
      line.push_back(c.ch);
      cellOf.push_back(col);
      if (c.mark != 0) {
        line.push_back(c.mark);
        cellOf.push_back(col);
      }
    }
    const size_t at = line.find(needle);
    if (at != std::u32string::npos) {
      if (x) *x = cellOf[at];
      if (y) *y = row;
      return true;
    }
  }
  return false;
}

}  // namespace vq::platform
