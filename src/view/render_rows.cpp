// Row composition. Text comes from the buffer as bytes; what reaches a cell is always a
// printable code point: control bytes become the Control Pictures (U+2400...), DEL U+2421, C1
// controls and bytes that are not valid UTF-8 U+FFFD. A character is a cluster (platform/
// characters.h, the same function cursor movement uses): its first code point goes into the cell,
// the first mark joined to it rides along, and a double-width character takes its cell and the
// one after it (a tail cell, ch 0). A double-width character that an edge of the view cuts shows
// its visible half as a blank, so a row never holds half a character.
#include "view/render_rows.h"

#include <algorithm>
#include <cstdio>

#include "platform/characters.h"
#include "storage/position.h"
#include "store/block_store.h"
#include "velquill/storage.h"
#include "view/render_colours.h"

namespace vq::view {
namespace {

int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

int32_t Decode(const uint8_t* bytes, int length) {
  switch (length) {
    case 1:
      return bytes[0];
    case 2:
      return ((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F);
    case 3:
      return ((bytes[0] & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F);
    default:
      return ((bytes[0] & 0x07) << 18) | ((bytes[1] & 0x3F) << 12) | ((bytes[2] & 0x3F) << 6) |
             (bytes[3] & 0x3F);
  }
}

void Colour(platform::Cell& cell, int attribute) {
  cell.fg = PaletteRgb(attribute & 15);
  cell.bg = PaletteRgb((attribute >> 4) & 15);
}

}  // namespace

platform::Cell CellOf(char32_t ch, int attribute) {
  platform::Cell cell;
  cell.ch = ch;
  Colour(cell, attribute);
  return cell;
}

char32_t OptionChar(uint8_t value) {
  if (value < 0x20 || (value >= 0x7F && value < 0xA0)) return U' ';
  return value;
}

char32_t Visible(int32_t codepoint) {
  if (codepoint < 0x20) return static_cast<char32_t>(0x2400 + codepoint);
  if (codepoint == 0x7F) return U'\u2421';
  if (codepoint >= 0x80 && codepoint < 0xA0) return U'\uFFFD';
  if ((codepoint >= 0xD800 && codepoint <= 0xDFFF) || codepoint > 0x10FFFF) return U'\uFFFD';
  return static_cast<char32_t>(codepoint);
}

void ComposeTextRow(const WindowState& s, const RowSelection& selection, bool compact,
                    std::vector<platform::Cell>& cells, bool* ended) {
  const int width = s.columns;
  const int left = s.firstColumn;
  const int last = left + width - 1;
  const int text = s.colours.text;
  cells.assign(static_cast<size_t>(width), CellOf(OptionChar(s.visVirtSpaces), text));
  *ended = false;
  int column = 1;
  bool lineEnd = false;
  while (column <= last) {
    const int c = _PosCurrentChar();
    if (c == kCharEnd) {
      *ended = true;
      break;
    }
    if (column < left && !compact && c >= 0x20 && c < 0x7F) {
      // Left of the view, plain ASCII only moves the column: skip it in the block's bytes.
      const TextPos here = PosCurrent();
      const BlockId block = TextPosBlock(here);
      const int offset = TextPosOffset(here);
      const uint8_t* data = VmBlockData(block);
      const int length = VmDesc(block).length;
      int k = offset;
      // A byte is skipped only when the next one in the block is ASCII too (nothing joins it).
      while (column < left && k + 1 < length && data[k] >= 0x20 && data[k] < 0x7F &&
             data[k + 1] < 0x80) {
        ++k;
        ++column;
      }
      if (k > offset) {
        PosSeek(MakeTextPos(block, k));
        continue;
      }
    }
    if (compact && c != '\n' && PosVisibility() == 0) {
      _PosNextChar();
      continue;
    }
    const TextPos here = PosCurrent();
    const Shown shown = PosShownHere(column);
    if (shown.lineEnd) {
      lineEnd = true;
      break;
    }
    const int own = ByteColourAttribute(TextPosBlock(here), TextPosOffset(here));
    const int attribute = own != 0 ? own : text;
    if (c == '\t') {
      const int next = column + std::max(shown.width, 1);
      if (next > left) {
        const int at = std::max(column, left);
        cells[static_cast<size_t>(at - left)].ch = OptionChar(s.visTabs);
        for (int k = at; k < next && k <= last; ++k)
          Colour(cells[static_cast<size_t>(k - left)], attribute);
      }
      column = next;
      _PosNextChar();
      continue;
    }
    uint8_t bytes[chars::kMaxClusterBytes];
    const int length = std::clamp(shown.length, 1, chars::kMaxClusterBytes);
    int n = 0;
    for (; n < length; ++n) {
      const int b = _PosCurrentChar();
      if (b == kCharEnd) break;
      bytes[n] = static_cast<uint8_t>(b);
      _PosNextChar();
    }
    const chars::Cluster cluster = chars::NextCluster(bytes, static_cast<size_t>(std::max(n, 1)));
    const int cells_ = std::clamp(shown.width, 1, 2);
    char32_t glyph = U'\uFFFD';
    char32_t mark = 0;
    if (cluster.valid) {
      glyph = Visible(cluster.codepoint);
      if (c == ' ' && s.visSpaces != 0) glyph = OptionChar(s.visSpaces);
      const int first = SequenceLength(bytes[0]);
      if (first < n && first < cluster.length) {
        const int second = SequenceLength(bytes[first]);
        if (first + second <= n) {
          const int32_t cp = Decode(bytes + first, second);
          if (chars::CodepointWidth(cp) == 0 && glyph == static_cast<char32_t>(cluster.codepoint))
            mark = static_cast<char32_t>(cp);
        }
      }
    }
    if (column + cells_ - 1 < left) {
      column += cells_;
      continue;
    }
    if (column < left || column + cells_ - 1 > last) {
      // Cut by an edge of the view: the visible half is a blank.
      const int at = std::max(column, left);
      platform::Cell& cell = cells[static_cast<size_t>(at - left)];
      cell = CellOf(U' ', attribute);
      column += cells_;
      continue;
    }
    platform::Cell& cell = cells[static_cast<size_t>(column - left)];
    cell = CellOf(glyph, attribute);
    cell.mark = mark;
    if (cells_ == 2) {
      cell.attrs |= platform::kCellWide;
      platform::Cell& tail = cells[static_cast<size_t>(column - left + 1)];
      tail = CellOf(0, attribute);
    }
    column += cells_;
  }
  if ((lineEnd || *ended) && column >= left && column <= last) {
    const uint8_t marker = *ended ? s.visEof : s.visEol;
    cells[static_cast<size_t>(column - left)].ch = OptionChar(marker);
  }
  if (*ended) {
    for (int k = std::max(column + 1, left); k <= last; ++k)
      cells[static_cast<size_t>(k - left)].ch = U' ';
  }
  const int from = std::max(selection.first, left);
  const int to = selection.last == INT_MAX ? last : std::min(selection.last, last);
  const int selected = s.colours.selection;
  for (int k = from; k <= to; ++k) Colour(cells[static_cast<size_t>(k - left)], selected);
}

void ComposeVirtualRow(const WindowState& s, bool marker, std::vector<platform::Cell>& cells) {
  cells.assign(static_cast<size_t>(s.columns), CellOf(U' ', s.colours.text));
  if (marker && s.firstColumn == 1 && !cells.empty()) cells[0].ch = OptionChar(s.visVirtLines);
}

void ComposeHexRow(const WindowState& s, int offset, int size, int selFrom, int selTo,
                   std::vector<platform::Cell>& cells) {
  const int text = s.colours.text;
  const int selected = s.colours.selection;
  cells.assign(static_cast<size_t>(s.columns), CellOf(U' ', text));
  if (offset >= size) return;
  PosSeek(PosFromOffset(offset));
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int n = std::min(16, size - offset);
  for (int i = 0; i < n; ++i) {
    const TextPos here = PosCurrent();
    const int b = _PosCurrentChar();
    if (b == kCharEnd) break;
    const int own = ByteColourAttribute(TextPosBlock(here), TextPosOffset(here));
    const bool isSelected = offset + i >= selFrom && offset + i < selTo;
    const int attribute = isSelected ? selected : (own != 0 ? own : text);
    const int digit = i * 2 + i / 4;
    const char32_t shown = b >= 0x20 && b < 0x7F ? static_cast<char32_t>(b) : U'.';
    const int at[3] = {digit, digit + 1, 36 + i};
    const char32_t ch[3] = {static_cast<char32_t>(kDigits[b >> 4]),
                            static_cast<char32_t>(kDigits[b & 15]), shown};
    for (int k = 0; k < 3; ++k)
      if (at[k] < s.columns) cells[static_cast<size_t>(at[k])] = CellOf(ch[k], attribute);
    _PosNextChar();
  }
}

void ComposeGutter(const WindowState& s, long value, bool hex, std::vector<platform::Cell>& cells) {
  cells.assign(static_cast<size_t>(s.numberWidth), CellOf(U' ', s.colours.lineNumbers));
  if (value < 0) return;
  char text[32];
  std::snprintf(text, sizeof text, hex ? "%08lX: " : "%8ld: ", value);
  for (int i = 0; i < s.numberWidth && text[i] != 0; ++i)
    cells[static_cast<size_t>(i)].ch = static_cast<unsigned char>(text[i]);
}

}  // namespace vq::view
