// A surface of character cells: what every window system backend presents. A cell is 8 x 16
// virtual pixels; colours are 24-bit 0xRRGGBB values (a backend maps them to what the output
// device can show). The window system paints into a CellGrid; the headless backend keeps it for
// tests, the terminal backend turns the differences between two grids into output bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::platform {

inline constexpr int kCellWidthPixels = 8;
inline constexpr int kCellHeightPixels = 16;

enum CellAttr : uint8_t {
  kCellBold = 1,
  kCellUnderline = 2,
  kCellReverse = 4,
  kCellRule = 8,   // a one-pixel vertical rule runs along the cell's right edge
  kCellWide = 16,  // the first cell of a double-width character; the next cell is its tail
};

struct Cell {
  char32_t ch = U' ';  // a Unicode code point; never a control character once painted. 0: the
                       // tail of the double-width character in the cell before
  uint32_t fg = 0xC0C0C0;
  uint32_t bg = 0x000000;
  uint8_t attrs = 0;
  char32_t mark = 0;  // a mark joined to ch (a combining accent); 0 none
  bool operator==(const Cell&) const = default;
};

class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int width, int height) { resize(width, height); }

  int width() const { return width_; }
  int height() const { return height_; }

  // Resizes to width x height; cells that stay keep their contents, new cells are blank.
  void resize(int width, int height) {
    std::vector<Cell> cells(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height && y < height_; ++y)
      for (int x = 0; x < width && x < width_; ++x)
        cells[static_cast<size_t>(y) * width + x] = at(x, y);
    cells_.swap(cells);
    width_ = width;
    height_ = height;
  }

  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Cell& at(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
  const Cell& at(int x, int y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }

  void fill(const Cell& cell) {
    for (Cell& c : cells_) c = cell;
  }

  bool operator==(const CellGrid&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace vq::platform
