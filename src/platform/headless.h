// The headless backend: an in-memory screen of cells, scripted input and a manual clock. Tests and
// batch runs inject keys, characters, mouse events, resizes, focus changes, clipboard text and
// time, and read the screen back as text and as colours. Waiting never sleeps: with no input
// queued, a wait with a time limit moves the clock forward by that limit, and a wait without one
// reports that input is closed (after giving the idle hook a chance to inject more).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace vq::platform {

class ManualClock : public Clock {
 public:
  uint64_t NowMs() override { return now_; }
  void Advance(uint64_t ms) { now_ += ms; }
  void Set(uint64_t ms) { now_ = ms; }

 private:
  uint64_t now_ = 1000;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(int width = 80, int height = 25);

  // Backend.
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Present(const Frame& frame) override;
  bool PollEvent(InputEvent& event) override;
  WaitResult Wait(int timeout_ms) override;
  Clock& clock() override { return clock_; }
  void ClipboardPublish(const std::string& text) override { published_.push_back(text); }
  void Beep() override { ++beeps_; }

  // Input injection. Key codes use the KEY_* flags above a virtual key.
  void Inject(const InputEvent& e) { input_.push_back(e); }
  void KeyDown(uint32_t code, char32_t ch = 0);  // ch 0: the US-layout character of the key
  void KeyUp(uint32_t code);
  void PressKey(uint32_t code);  // down and up
  void TypeText(const std::string& utf8);
  void Character(char32_t ch);
  void Paste(const std::string& utf8);  // one paste event carrying the whole text
  void MouseDown(int x, int y, MouseButton b = MouseButton::kLeft, uint32_t modifiers = 0);
  void MouseUp(int x, int y, MouseButton b = MouseButton::kLeft, uint32_t modifiers = 0);
  void MouseMove(int x, int y, uint32_t modifiers = 0);
  void Click(int x, int y, MouseButton b = MouseButton::kLeft, uint32_t modifiers = 0);
  // A click at the centre of a cell.
  void ClickCell(int cx, int cy, MouseButton b = MouseButton::kLeft);
  void Wheel(int x, int y, int notches);
  void Resize(int width, int height);
  void Focus(bool in);
  void SystemClipboard(const std::string& text);
  void RequestClose();
  void DropFiles(const std::vector<std::string>& files, int x = 0, int y = 0);
  void AdvanceTime(uint64_t ms) { clock_.Advance(ms); }
  ManualClock& manual_clock() { return clock_; }
  // Called when the system would wait with no input queued; it may inject more.
  void SetIdleHook(std::function<void()> hook) { idle_hook_ = std::move(hook); }
  bool InputPending() const { return !input_.empty(); }

  // Reading back.
  const CellGrid& screen() const { return screen_; }
  const Frame& last_frame() const { return frame_; }
  std::string RowText(int y) const;  // one row, trailing blanks kept
  std::string Text() const;          // every row, each ended by a newline
  // Finds text on the screen; false when absent. x, y receive the cell of its first character.
  bool FindText(const std::string& utf8, int* x = nullptr, int* y = nullptr) const;
  int presents() const { return presents_; }
  int beeps() const { return beeps_; }
  const std::vector<std::string>& published() const { return published_; }

 private:
  int width_, height_;
  ManualClock clock_;
  std::deque<InputEvent> input_;
  std::function<void()> idle_hook_;
  CellGrid screen_;
  Frame frame_;
  int presents_ = 0;
  int beeps_ = 0;
  std::vector<std::string> published_;
  uint32_t modifiers_ = 0;
};

}  // namespace vq::platform
