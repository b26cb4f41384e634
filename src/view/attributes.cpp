// The attribute functions over the current buffer: the colour and visibility planes set over line
// and column ranges, selections and the iterator's bytes, read at the cursor, searched, and the
// undo record of a replaced colour. The planes themselves (uniform and per-byte descriptors that
// follow the text) are kept by the storage floor; this file turns the command language's lines,
// columns and selections into byte spans and tells the windows what to repaint.
//
// The undo record of a replaced colour keeps three 32-bit values: the line, the colour the line
// was given, and the colour it had at the first column. The column range rides in the upper 24
// bits of the second and third values (0 standing for its default), so that undoing a change of
// some columns restores those columns and not the whole line.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "ground/system_flags.h"
#include "marks/marks_internal.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/seams.h"
#include "storage/text_attributes.h"
#include "storage/text_change.h"
#include "storage/undo_kinds.h"
#include "storage/undo_log.h"
#include "velquill/colours.h"
#include "view/colours.h"
#include "view/fonts.h"

namespace vq {
namespace {

// Sets a span of the current buffer and has the windows repaint what changed.
AttrChange SetSpan(TextPos from, TextPos to, uint16_t kind, int value) {
  const AttrChange change = AttrSetSpan(from, to, kind, value);
  if (change.changed && !(QInternalSystemFlags() & INTERNAL_FLAG_NO_ATTR_REPAINT)) {
    g_windowLinks.repaintSpan(CurBuffer(), change.first, change.last);
    if (kind == kAttrVisibility && (CurState().sysFlags & BUFFER_COMPACT))
      g_windowLinks.rebuildCompact(CurBuffer());
  }
  return change;
}

int Clamp(uint32_t value) {
  return static_cast<int>(std::min<uint32_t>(value, INT_MAX));
}

// The position just after the character at (line, column): a line shorter than the column
// gives its line end, which is then taken whole (a CR-LF pair included).
TextPos AfterCharacterAt(int line, int column) {
  const TextPos at = marks::PosAt(line, column);
  if (IsEndOfText(at)) return at;
  PosSeek(at);
  const int c = PosChar();
  const bool pair = c == '\r' && PosPeekNext() == '\n';
  return PosAdvance(at, pair ? 2 : 1, true);
}

// Algorithm of line and column ranges: the span from display column col1 of line1 to the
// character at col2 of line2, included. Returns the function's result; *from/*to stay unset
// (and *apply false) when nothing is to change.
int LineRange(uint32_t line1, uint32_t line2, uint32_t col1, uint32_t col2, TextPos* from,
              TextPos* to, bool* apply) {
  *apply = false;
  if (!HaveCurrent()) return 0;
  if (line1 == 0 && line2 == 0 && col1 == 0 && col2 == 0) {
    *from = MakeTextPos(CurState().firstBlock, 0);
    *to = EndOfText();
    *apply = true;
    return 0;
  }
  const int l1 = line1 == 0 ? 1 : Clamp(line1);
  const int l2 = line2 == 0 ? INT_MAX : Clamp(line2);
  const int c1 = col1 == 0 ? 1 : Clamp(col1);
  const int c2 = col2 == 0 ? INT_MAX : Clamp(col2);
  if (l2 < l1) return l1;
  if (l1 == l2 && c2 < c1) return c1;
  *from = NormalizePos(marks::PosAt(l1, c1));
  *to = NormalizePos(AfterCharacterAt(l2, c2));
  *apply = *from != *to && PosOffsetOf(*from) < PosOffsetOf(*to);
  return 0;
}

int SetLines(uint32_t line1, uint32_t line2, uint32_t col1, uint32_t col2, uint16_t kind,
             int value) {
  TextPos from = 0;
  TextPos to = 0;
  bool apply = false;
  const int result = LineRange(line1, line2, col1, col2, &from, &to, &apply);
  if (apply) SetSpan(from, to, kind, value);
  return result;
}

int LineCount() {
  return PosLineOf(EndOfText());
}

// The colour at (line, column) of the current buffer; 0 past the text.
int ColourAtColumn(int line, int column) {
  const TextPos at = NormalizePos(marks::PosAt(line, column));
  if (IsEndOfText(at)) return 0;
  return AttrAt(TextPosBlock(at), TextPosOffset(at), kAttrColour);
}

// Undoes or redoes a replaced colour: the line's columns get the stored old colour, and the
// colour they had becomes the stored one for the other direction.
UndoApplied ApplyColourRecord(UndoEntry& entry) {
  if (entry.length < 12 || !HaveCurrent()) return UndoApplied::kPassed;
  const int line = UndoPayloadInt(entry, 0);
  const uint32_t given = static_cast<uint32_t>(UndoPayloadInt(entry, 1));
  const uint32_t had = static_cast<uint32_t>(UndoPayloadInt(entry, 2));
  const uint32_t col1 = given >> 8;
  const uint32_t col2 = had >> 8;
  if (line < 1) return UndoApplied::kPassed;
  const int present = ColourAtColumn(line, col1 == 0 ? 1 : static_cast<int>(col1));
  SetLines(static_cast<uint32_t>(line), static_cast<uint32_t>(line), col1, col2, kAttrColour,
           static_cast<int>(had & 0xFF));
  UndoSetPayloadInt(entry, 1, static_cast<int32_t>((col1 << 8) | (had & 0xFF)));
  UndoSetPayloadInt(entry, 2, static_cast<int32_t>((col2 << 8) | static_cast<uint32_t>(present)));
  return UndoApplied::kApplied;
}

// The visibility of the byte at a position (0 at the end of the text).
int VisibilityAt(TextPos position) {
  if (IsEndOfText(position)) return 0;
  return AttrAt(TextPosBlock(position), TextPosOffset(position), kAttrVisibility);
}

// Algorithm of finding: from the cursor, block by block; in compact view a match in hidden text
// is passed over from the next line on (forward) or the previous line's end (backward).
int Find(uint16_t kind, int value, int forward, int equal) {
  if (!HaveCurrent()) return 0;
  const bool compact = (CurState().sysFlags & BUFFER_COMPACT) != 0;
  TextPos start = NormalizePos(CurState().position);
  for (;;) {
    TextPos found = 0;
    if (!AttrFind(start, kind, value, forward != 0, equal != 0, &found)) return 0;
    if (!compact || VisibilityAt(found) != 0) {
      CursorSetPos(found, true);
      return 1;
    }
    PosSeek(found);
    if (forward) {
      if (_PosNextLine(1) == 0 || PosChar() == kCharEnd) return 0;
    } else {
      _PosPrevLine(0);
      if (PosOffsetOf(PosCurrent()) == 0) return 0;
      _PosPrevChar();
    }
    start = NormalizePos(PosCurrent());
  }
}

int QueryAtCursor(uint16_t kind) {
  if (!HaveCurrent()) return 0;
  const TextPos at = NormalizePos(CurState().position);
  if (IsEndOfText(at)) return 0;
  return AttrAt(TextPosBlock(at), TextPosOffset(at), kind);
}

// Whole lines of the current selection; false without one.
bool SelectionLines(int* first, int* last) {
  const marks::Extent x = marks::SelectionExtent(1);
  if (x.type == SELECTION_NONE) return false;
  *first = x.firstLine;
  *last = x.lastLine;
  return true;
}

}  // namespace

TextAttributes AttrRangeAt(TextPos position, int maxBytes) {
  TextAttributes out;
  BlockId block = TextPosBlock(position);
  int offset = TextPosOffset(position);
  if (block == kNoBlock || offset < 0) return out;
  while (offset >= VmDesc(block).length && VmDesc(block).next != kNoBlock) {
    offset -= VmDesc(block).length;
    block = VmDesc(block).next;
  }
  const AttrRun run = AttrRunAt(block, offset, maxBytes);
  out.colour = run.colour;
  out.visibility = run.visibility;
  out.length = run.length;
  return out;
}

void ColoursInit() {
  PaletteReset();
  ResetModelWindowDefaults();
  FontsReset();
  UndoRegisterApply(kRecColour, ApplyColourRecord);
}

void ColoursShutdown() {
  UndoRegisterApply(kRecColour, nullptr);
  PaletteReset();
  ResetModelWindowDefaults();
  FontsReset();
  g_windowLinks = WindowLinks{};
}

}  // namespace vq

using namespace vq;

int AttrSetColor(uint32_t line1, uint32_t line2, uint32_t col1, uint32_t col2, int colour) {
  return SetLines(line1, line2, col1, col2, kAttrColour, colour & 0xFF);
}

int AttrReplColor(uint32_t line1, uint32_t line2, uint32_t col1, uint32_t col2, int colour) {
  if (!HaveCurrent()) return 0;
  const int value = colour & 0xFF;
  if (UndoQRecordable()) {
    const int first = line1 == 0 ? 1 : Clamp(line1);
    const int last = std::min(line2 == 0 ? INT_MAX : Clamp(line2), LineCount());
    const uint32_t col1Given = std::min<uint32_t>(col1, 0xFFFFFF);
    const uint32_t col2Given = std::min<uint32_t>(col2, 0xFFFFFF);
    for (int line = first; line <= last; ++line) {
      const int old = ColourAtColumn(line, col1Given == 0 ? 1 : static_cast<int>(col1Given));
      if (old == value) continue;
      // The part of this line the range covers: from col1 on the first line, to col2 on the
      // last, the whole line in between (0 stands for the default column).
      const uint32_t c1 = line == first ? col1Given : 0;
      const uint32_t c2 = line == Clamp(line2 == 0 ? INT_MAX : line2) ? col2Given : 0;
      const int32_t payload[3] = {line, static_cast<int32_t>((c1 << 8) | value),
                                  static_cast<int32_t>((c2 << 8) | static_cast<uint32_t>(old))};
      UndoPutRecord(kRecColour, 0, payload, sizeof payload);
    }
  }
  return SetLines(line1, line2, col1, col2, kAttrColour, value);
}

int AttrSelColor(int colour) {
  if (!ArgGiven(0) || !HaveCurrent()) return 0;
  const marks::Extent x = marks::SelectionExtent(0);
  if (x.type == SELECTION_NONE) return 0;
  marks::EachPiece(x, [&](TextPos from, TextPos to, int) {
    from = NormalizePos(from);
    to = NormalizePos(to);
    if (PosOffsetOf(from) < PosOffsetOf(to)) SetSpan(from, to, kAttrColour, colour & 0xFF);
  });
  return 0;
}

int AttrSetVisible(uint32_t line1, uint32_t line2, int value) {
  if (!HaveCurrent()) return 0;
  return SetLines(line1 == 0 ? 1 : line1, line2, 1, 0, kAttrVisibility, value & 0xFF);
}

int AttrSelVisible(int value) {
  if (!ArgGiven(0) || !HaveCurrent()) return 0;
  int first = 0;
  int last = 0;
  if (!SelectionLines(&first, &last)) return 0;
  SetLines(static_cast<uint32_t>(first), static_cast<uint32_t>(last), 1, 0, kAttrVisibility,
           value & 0xFF);
  return 0;
}

int AttrQColor(void) {
  return QueryAtCursor(kAttrColour);
}

int AttrQVisible(void) {
  return QueryAtCursor(kAttrVisibility);
}

int AttrFindColor(int value, int forward, int equal) {
  const int n = g_storageSeams.argCount();
  if (n != -1 && n != 3) return 0;
  return Find(kAttrColour, value & 0xFF, forward, equal);
}

int AttrFindVisible(int value, int forward, int equal) {
  const int n = g_storageSeams.argCount();
  if (n != -1 && n != 3) return 0;
  return Find(kAttrVisibility, value & 0xFF, forward, equal);
}

int _PosSetColor(int value, int count) {
  if (!HaveCurrent() || count <= 0) return 0;
  const TextPos from = NormalizePos(PosCurrent());
  // The end of the run, found block by block from the lengths (runs may span many blocks).
  BlockId block = TextPosBlock(from);
  int offset = TextPosOffset(from);
  int left = count;
  for (;;) {
    if (VmDesc(block).newlineCount == kNewlinesUnknown) VmBlockData(block);
    const int available = VmDesc(block).length - offset;
    if (left < available || VmDesc(block).next == kNoBlock) {
      const int step = std::min(left, available);
      offset += step;
      left -= step;
      break;
    }
    left -= available;
    block = VmDesc(block).next;
    offset = 0;
  }
  const int coloured = count - left;
  if (coloured == 0) return 0;
  const TextPos to = MakeTextPos(block, offset);
  SetSpan(from, to, kAttrColour, value & 0xFF);
  PosSeek(to);
  return coloured;
}
