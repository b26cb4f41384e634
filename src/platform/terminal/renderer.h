// Turns a cell surface into terminal output. The renderer keeps what the terminal shows (the
// front grid); each frame it compares the new grid with it and writes only the cells that
// changed: runs of changed cells joined across short unchanged gaps, colours and attributes only
// when they change, the cheapest cursor move. Colours are sent as 24-bit values or quantised to
// the 256- or 16-colour palette. Characters the terminal would act on (control characters) or
// could not place in one cell are replaced by visible one-cell glyphs, so the contents of a file
// can never drive the user's terminal. Output is UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cell_grid.h"

namespace vq::platform::terminal {

enum class ColorProfile : uint8_t { kTrueColor, k256, k16 };
enum class CursorShape : uint8_t { kBlock, kUnderline, kBar };

struct RenderOptions {
  ColorProfile colors = ColorProfile::kTrueColor;
  bool synchronizedOutput = false;  // bracket frames with mode 2026 (terminal confirmed it)
  bool asciiLineDrawing = false;    // box-drawing characters as - | +
};

struct CursorState {
  bool visible = false;
  int x = 0;
  int y = 0;
  CursorShape shape = CursorShape::kBlock;
  bool operator==(const CursorState&) const = default;
};

// Palette helpers. Nearest256 answers 16-255 (the colour cube and the grey ramp, whose values
// terminals agree on); Nearest16 answers 0-15 in ANSI order (black, red, green, yellow, blue,
// magenta, cyan, white, then the bright eight) with the PC's 16 colours as their values.
int Nearest256(uint32_t rgb);
int Nearest16(uint32_t rgb);
uint32_t Palette256(int index);
uint32_t Palette16(int index);

// The character actually sent for a cell's code point.
// With `wide`, the character stands in a double-width cell and is written as it is.
char32_t DisplayChar(char32_t ch, bool asciiLineDrawing, bool wide = false);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t ch);

class Renderer {
 public:
  explicit Renderer(RenderOptions options = {}) : options_(options) {}

  // Changing the options repaints everything on the next frame.
  void setOptions(const RenderOptions& options);
  const RenderOptions& options() const { return options_; }

  // The grid the caller paints the next frame into (its size decides the frame's size).
  CellGrid& back() { return back_; }
  // What the terminal shows after the last frame.
  const CellGrid& front() const { return front_; }

  // The bytes that turn the terminal's screen into back() with the cursor as given; back() is
  // then what the terminal shows. Nothing when nothing changed.
  std::string present(const CursorState& cursor);
  // Same for a grid painted elsewhere.
  std::string render(const CellGrid& next, const CursorState& cursor);

  // Forgets what the terminal shows: the next frame writes every cell (after a resize, a
  // return from suspension, or anything else that may have changed the screen).
  void invalidate() { valid_ = false; }

 private:
  struct Pen {
    uint32_t fg = 0;  // 24-bit value, or palette index in the indexed profiles
    uint32_t bg = 0;
    uint8_t attrs = 0;
    bool operator==(const Pen&) const = default;
  };
  Pen penFor(const Cell& cell) const;
  // The palette index for a colour, remembering the last answer per slot (neighbouring cells
  // mostly share their colours).
  uint32_t quantise(uint32_t rgb, int slot) const;
  void setPen(std::string& out, const Pen& pen);
  void moveTo(std::string& out, int x, int y);
  void writeCell(std::string& out, const Cell& cell, bool wide);

  RenderOptions options_;
  CellGrid back_;
  CellGrid front_;
  bool valid_ = false;  // front_ matches the screen
  // What the terminal is known to be in; unknown after invalidate().
  int curX_ = -1;  // -1: unknown (also after writing the last column: wrap pending)
  int curY_ = -1;
  bool penKnown_ = false;
  Pen pen_;
  int cursorVisible_ = -1;  // 1 shown, 0 hidden, -1 unknown
  int cursorShape_ = -1;    // a CursorShape, or -1 unknown
  struct Memo {
    bool valid = false;
    ColorProfile profile = ColorProfile::kTrueColor;
    uint32_t rgb = 0;
    uint32_t index = 0;
  };
  mutable Memo memo_[2];  // foreground, background
};

}  // namespace vq::platform::terminal
