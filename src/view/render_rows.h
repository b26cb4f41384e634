// Composing one row of a window into cells: a text line (text and compact views), a row of 16
// bytes (hex views), the rows past the end of the text, and the gutter. The composers read the
// current buffer through the position iterator and never reach the screen: the renderer paints
// what they compose.
#pragma once

#include <climits>
#include <vector>

#include "platform/cell_grid.h"
#include "view/window.h"

namespace vq::view {

// The selected display columns of a row, inclusive; first > last: none. INT_MAX as last: to the
// end of the row.
struct RowSelection {
  int first = 1;
  int last = 0;
};

// The cell of an attribute byte (background << 4 | foreground) with a character.
platform::Cell CellOf(char32_t ch, int attribute);
// The character a display option byte shows (0: a blank).
char32_t OptionChar(uint8_t value);
// What a code point that must not reach the screen as it is shows as.
char32_t Visible(int32_t codepoint);

// Composes the text of the line at the iterator (which stands at the line's start) into `cells`
// (s.columns cells): tabs, control bytes and invalid UTF-8 as visible substitutes, double-width
// characters over two cells, joined marks with their character, the end-of-line and end-of-file
// markers and the selection. With `compact`, bytes whose visibility is 0 are skipped. *ended is
// set when the text ends on this line. The iterator is left somewhere on the line.
void ComposeTextRow(const WindowState& s, const RowSelection& selection, bool compact,
                    std::vector<platform::Cell>& cells, bool* ended);
// A row below the end of the text: blanks, the virtual-lines marker in the first cell when the
// view starts at column 1 (and `marker` is set).
void ComposeVirtualRow(const WindowState& s, bool marker, std::vector<platform::Cell>& cells);
// A hex row: the 16 bytes from `offset` (fewer at the end of the text) as 4 groups of 4 bytes in
// hexadecimal and then as characters; bytes in [selFrom, selTo) are selected.
void ComposeHexRow(const WindowState& s, int offset, int size, int selFrom, int selTo,
                   std::vector<platform::Cell>& cells);
// The gutter: "%8d: " for a line number, "%08X: " for an offset, blanks for a negative value.
void ComposeGutter(const WindowState& s, long value, bool hex, std::vector<platform::Cell>& cells);

}  // namespace vq::view
