// The position iterator.
//
// The text of a buffer is a chain of blocks; the only line information is each block's LF count,
// so lines, columns and offsets are found by walking the chain. The iterator keeps:
//   block, offset   the current position (offset 0 ... length of the block)
//   data, frame     the block's resident bytes and the frame they were found in
//   ch              the character under the position: 0-255, 256 past the end (or before the
//                   start), 257/258 after a line-end-aware step
//
// Invariants:
//  1. Outside PosSeek, offset < length, except at the end of the text, where the block is the
//     last of the chain, offset == length and ch == 256 (or at the start, offset 0, ch == 256,
//     after stepping back over the first byte).
//  2. `data` is trusted only while the block's descriptor still names `frame`: any store call may
//     evict the block, and Bytes() then makes it resident again. Stepping inside a block touches
//     only offset and the byte.
//  3. Line moves skip whole blocks by their LF counts; only blocks never read are read on the way.
#include "storage/position.h"

#include <algorithm>
#include <cstring>

#include "ground/errors.h"
#include "platform/characters.h"
#include "storage/chain_index.h"
#include "util/str.h"

namespace vq {
namespace {

int DefaultNextTab(int column) {
  return column + 8 - (column - 1) % 8;
}

struct Iterator {
  BlockId block = kNoBlock;
  int offset = 0;
  int length = 0;
  const uint8_t* data = nullptr;
  uint8_t frame = kNoFrame;
  int ch = kCharEnd;
  int columnFlags = 0;
};

Iterator g_it;
TextSource g_source;

bool HaveBuffer() {
  return g_source.first != nullptr && *g_source.first != kNoBlock;
}

int NextTab(int column) {
  return g_source.nextTabStop ? g_source.nextTabStop(column) : DefaultNextTab(column);
}

// The current block's bytes, made resident again if the store moved them.
const uint8_t* Bytes() {
  BlockDesc& d = VmDesc(g_it.block);
  if (g_it.data == nullptr || d.frame != g_it.frame || d.frame == kNoFrame) {
    g_it.data = VmBlockData(g_it.block);
    g_it.frame = VmDesc(g_it.block).frame;
    g_it.length = VmDesc(g_it.block).length;
  }
  return g_it.data;
}

// Length of a block, reading it first when it was never read (a first read can shorten it).
int KnownLength(BlockId b) {
  BlockDesc& d = VmDesc(b);
  if (d.newlineCount == kNewlinesUnknown) VmBlockData(b);
  return VmDesc(b).length;
}

// The descriptor of a block with its line count known (read first when it is not). Walks that
// skip whole blocks take each descriptor once through this.
const BlockDesc& CountedDesc(BlockId b) {
  const BlockDesc* d = &VmDesc(b);
  if (d->newlineCount == kNewlinesUnknown) {
    VmBlockData(b);
    d = &VmDesc(b);
  }
  return *d;
}

int KnownNewlines(BlockId b) {
  BlockDesc& d = VmDesc(b);
  if (d.newlineCount == kNewlinesUnknown) VmBlockData(b);
  return VmDesc(b).newlineCount;
}

// Sets the iterator to (block, offset), normalising the offset along the chain.
int Seek(BlockId block, int offset) {
  g_it.ch = 0;
  for (;;) {
    int length = KnownLength(block);
    bool end = false;
    while (offset < 0) {
      const BlockId prev = VmDesc(block).prev;
      if (prev == kNoBlock) {
        offset = 0;
        end = true;
        break;
      }
      block = prev;
      length = KnownLength(block);
      offset += length;
    }
    while (!end && offset >= length) {
      const BlockId next = VmDesc(block).next;
      if (next == kNoBlock) {
        offset = std::min(offset, length);
        end = true;
        break;
      }
      offset -= length;
      block = next;
      length = KnownLength(block);
    }
    g_it.block = block;
    g_it.offset = offset;
    g_it.data = nullptr;
    const uint8_t* bytes = Bytes();
    if (g_it.length != length && !end) continue;  // the first read shortened the block
    g_it.length = VmDesc(block).length;
    g_it.ch = end ? kCharEnd : bytes[offset];
    return end ? 0 : 1;
  }
}

int SeekPos(TextPos pos) {
  return Seek(TextPosBlock(pos), TextPosOffset(pos));
}

bool AtEnd() {
  return g_it.ch == kCharEnd;
}

int StepForward() {
  if (g_it.ch == kCharEnd && g_it.offset >= g_it.length && VmDesc(g_it.block).next == kNoBlock)
    return kCharEnd;
  const int offset = g_it.offset + 1;
  if (offset < g_it.length) {
    g_it.offset = offset;
    g_it.ch = Bytes()[offset];
    return g_it.ch;
  }
  Seek(g_it.block, offset);
  return g_it.ch;
}

int StepBack() {
  const int offset = g_it.offset - 1;
  if (offset >= 0) {
    g_it.offset = offset;
    g_it.ch = Bytes()[offset];
    return g_it.ch;
  }
  Seek(g_it.block, offset);
  return g_it.ch;
}

// The raw byte after the iterator without moving it (256 at the end of the text).
int PeekRawNext() {
  if (g_it.offset + 1 < g_it.length) return Bytes()[g_it.offset + 1];
  for (BlockId b = VmDesc(g_it.block).next; b != kNoBlock; b = VmDesc(b).next) {
    if (KnownLength(b) > 0) return VmBlockData(b)[0];
  }
  return kCharEnd;
}

int Classify(int c) {
  if (c == '\n') return kCharLF;
  if (c == '\r' && PeekRawNext() == '\n') return kCharCRLF;
  return c;
}

// Attribute value of `kind` (0x1000 colour, 0x2000 visibility) at a byte of a block.
int AttributeAt(BlockId block, int offset, uint16_t kind) {
  if (offset >= BLOCK_SIZE) return 0;
  for (BlockId a = VmDesc(block).attributes; a != kNoBlock;) {
    const BlockDesc& d = VmDesc(a);
    const uint16_t k = d.prev & 0xF000;
    if (k != 0x1000 && k != 0x2000) break;
    if (k == kind) {
      if (d.newlineCount == kNewlinesUnknown) return d.prev & 0xFF;
      return VmBlockData(a)[offset];
    }
    a = d.attributes;
  }
  return 0;
}

// Copies up to `max` bytes from the iterator onward, across blocks, without moving it.
int Gather(uint8_t* out, int max) {
  int n = std::min(max, g_it.length - g_it.offset);
  std::memcpy(out, Bytes() + g_it.offset, static_cast<size_t>(std::max(n, 0)));
  n = std::max(n, 0);
  for (BlockId b = VmDesc(g_it.block).next; n < max && b != kNoBlock; b = VmDesc(b).next) {
    const int length = KnownLength(b);
    const int take = std::min(max - n, length);
    std::memcpy(out + n, VmBlockData(b), static_cast<size_t>(take));
    n += take;
  }
  return n;
}

// The character under the iterator as the screen shows it, when it starts at `column`.
Shown ShownHere(int column) {
  const uint8_t* bytes = Bytes();
  const int c = bytes[g_it.offset];
  if (c == '\n' || (c == '\r' && PeekRawNext() == '\n')) return {0, 0, true};
  if (c == '\t') return {1, column > g_source.maxTabColumn ? 1 : NextTab(column) - column, false};
  if (c < 0x80) {
    const int next = g_it.offset + 1 < g_it.length ? bytes[g_it.offset + 1] : PeekRawNext();
    if (next < 0x80 || next == kCharEnd) return {1, 1, false};
  }
  uint8_t buffer[chars::kMaxClusterBytes];
  const int n = Gather(buffer, chars::kMaxClusterBytes);
  const chars::Cluster cluster = chars::NextCluster(buffer, static_cast<size_t>(n));
  return {std::max(cluster.length, 1), cluster.width, false};
}

struct SavedIterator {
  Iterator state = g_it;
  ~SavedIterator() { g_it = state; }
};

}  // namespace

void PosSetSource(const TextSource& source) {
  g_source = source;
}
const TextSource& PosSource() {
  return g_source;
}

TextPos PosCurrent() {
  return MakeTextPos(g_it.block, g_it.offset);
}
int PosChar() {
  return g_it.ch;
}
int PosColumnFlags() {
  return g_it.columnFlags;
}

int PosSeek(TextPos pos) {
  return SeekPos(pos);
}

int PosSet(TextPos pos) {
  const BlockId block = TextPosBlock(pos);
  const int offset = TextPosOffset(pos);
  if (block == g_it.block && g_it.block != kNoBlock && offset >= 0 && offset < g_it.length) {
    g_it.offset = offset;
    g_it.ch = Bytes()[offset];
    return 1;
  }
  return SeekPos(pos);
}

int PosLineMove(int n) {
  return n <= 0 ? -_PosPrevLine(-n) : _PosNextLine(n);
}

int PosForwardInLine(int n) {
  int moved = 0;
  while (moved < n && !AtEnd()) {
    const int c = g_it.ch;
    if (c == '\n' || c == kCharLF || c == kCharCRLF) break;
    if (c == '\r' && PeekRawNext() == '\n') break;
    StepForward();
    ++moved;
  }
  return moved;
}

int PosToColumn(int col) {
  int column = 1;
  g_it.columnFlags = 0;
  while (column < col && !AtEnd()) {
    // A run of plain ASCII inside the block is one column a byte (the byte after each must be
    // ASCII too, or it could be a combining mark); the last byte of a block, tabs and line ends
    // take the general path.
    const uint8_t* bytes = Bytes();
    int at = g_it.offset;
    const int limit = g_it.length - 1 - at > col - column ? at + (col - column) : g_it.length - 1;
    while (at < limit && bytes[at] < 0x80 && bytes[at + 1] < 0x80 && bytes[at] != '\t' &&
           bytes[at] != '\n' && bytes[at] != '\r')
      ++at;
    if (at > g_it.offset) {
      column += at - g_it.offset;
      g_it.offset = at;
      g_it.ch = bytes[at];
      continue;
    }
    const Shown here = ShownHere(column);
    if (here.lineEnd || column + here.width > col) break;  // col lies inside a tab or wide char
    for (int i = 0; i < here.length && !AtEnd(); ++i) StepForward();
    column += here.width;
  }
  if (AtEnd()) {
    g_it.columnFlags = kColumnOnLineEnd | kColumnAtEnd;
  } else {
    const int c = Bytes()[g_it.offset];
    if (c == '\n' || (c == '\r' && PeekRawNext() == '\n')) g_it.columnFlags = kColumnOnLineEnd;
  }
  return column;
}

int PosColumnOf(TextPos pos) {
  SeekPos(pos);
  const TextPos target = PosCurrent();
  _PosPrevLine(0);
  int column = 1;
  while (PosCurrent() != target && !AtEnd()) {
    const Shown here = ShownHere(column);
    if (here.lineEnd) break;
    // A position inside a character's bytes has the column of the character.
    for (int i = 0; i < here.length && !AtEnd(); ++i) {
      if (i > 0 && PosCurrent() == target) return column;
      StepForward();
    }
    column += here.width;
  }
  return column;
}

Shown PosShownHere(int column) {
  if (AtEnd()) return {0, 0, true};
  return ShownHere(column);
}

TextPos PosAdvance(TextPos pos, int n, bool raw) {
  SeekPos(pos);
  for (; n > 0 && !AtEnd(); StepForward()) {
    if (!raw && g_it.ch == '\r' && PeekRawNext() == '\n') continue;  // the pair counts at its LF
    --n;
  }
  for (; n < 0; ++n) {
    if (StepBack() == kCharEnd) break;  // the start of the text
    if (!raw && g_it.ch == '\n' && PosPeekPrev() == '\r') StepBack();
  }
  return PosCurrent();
}

int PosDistance(TextPos from, TextPos to, bool raw) {
  SeekPos(to);
  const TextPos target = PosCurrent();
  SeekPos(from);
  int count = 0;
  for (; PosCurrent() != target && !AtEnd(); StepForward()) {
    if (raw || !(g_it.ch == '\r' && PeekRawNext() == '\n')) ++count;
  }
  return count;
}

TextPos PosFromOffset(int offset) {
  offset &= 0x7FFFFFFF;
  BlockId block = kNoBlock;
  int64_t before = 0;
  if (ChainBlockAt(*g_source.first, offset, &block, &before))
    return MakeTextPos(block,
                       static_cast<int>(std::min<int64_t>(offset - before, VmDesc(block).length)));
  return PosFromOffsetByWalk(offset);
}

TextPos PosFromOffsetByWalk(int offset) {
  offset &= 0x7FFFFFFF;
  BlockId block = *g_source.first;
  for (;;) {
    const BlockDesc* d = &VmDesc(block);
    if (d->newlineCount == kNewlinesUnknown) {
      VmBlockData(block);  // a first read may shorten the block
      d = &VmDesc(block);
    }
    if (offset < d->length || d->next == kNoBlock)
      return MakeTextPos(block, std::min<int>(offset, d->length));
    offset -= d->length;
    block = d->next;
  }
}

int PosOffsetOf(TextPos pos) {
  SeekPos(pos);
  int64_t before = 0;
  if (ChainBytesBefore(*g_source.first, g_it.block, &before))
    return static_cast<int>(std::min<int64_t>(before + g_it.offset, INT32_MAX));
  return PosOffsetOfByWalk(pos);
}

int PosOffsetOfByWalk(TextPos pos) {
  SeekPos(pos);
  int offset = g_it.offset;
  for (BlockId b = VmDesc(g_it.block).prev; b != kNoBlock; b = VmDesc(b).prev)
    offset += KnownLength(b);
  return offset;
}

int PosLineOf(TextPos pos) {
  SeekPos(pos);
  int64_t before = 0;
  const BlockId block = g_it.block;
  if (ChainLinesBefore(*g_source.first, block, &before)) {
    SeekPos(pos);  // counting may have read other blocks
    const uint8_t* bytes = Bytes();
    const auto here = static_cast<int64_t>(CountNewlines(bytes, static_cast<size_t>(g_it.offset)));
    return static_cast<int>(std::min<int64_t>(1 + before + here, INT32_MAX));
  }
  return PosLineOfByWalk(pos);
}

int PosLineOfByWalk(TextPos pos) {
  SeekPos(pos);
  const uint8_t* bytes = Bytes();
  int line = 1 + static_cast<int>(CountNewlines(bytes, static_cast<size_t>(g_it.offset)));
  for (BlockId b = VmDesc(g_it.block).prev; b != kNoBlock; b = VmDesc(b).prev)
    line += KnownNewlines(b);
  return line;
}

int PosLinesAfter() {
  if (!HaveBuffer()) return 0;
  SeekPos(*g_source.cursor);
  const uint8_t* bytes = Bytes();
  int lines = static_cast<int>(
      CountNewlines(bytes + g_it.offset, static_cast<size_t>(g_it.length - g_it.offset)));
  for (BlockId b = VmDesc(g_it.block).next; b != kNoBlock; b = VmDesc(b).next)
    lines += KnownNewlines(b);
  return lines;
}

int PosBytesAfter() {
  if (!HaveBuffer()) return 0;
  SeekPos(*g_source.cursor);
  int bytes = g_it.length - g_it.offset;
  for (BlockId b = VmDesc(g_it.block).next; b != kNoBlock; b = VmDesc(b).next)
    bytes += KnownLength(b);
  return bytes;
}

int PosBufferSize() {
  if (!HaveBuffer()) return 0;
  int bytes = 0;
  for (BlockId b = *g_source.first; b != kNoBlock; b = VmDesc(b).next) bytes += KnownLength(b);
  return bytes;
}

namespace {
constexpr int kReadToAnswer = 128;  // blocks never read that a quick total may read (1 MiB)

// Blocks of the current chain whose line ends were never counted, up to `limit` + 1.
int UncountedBlocks(int limit) {
  int uncounted = 0;
  for (BlockId b = *g_source.first; b != kNoBlock && uncounted <= limit; b = VmDesc(b).next)
    uncounted += VmDesc(b).newlineCount == kNewlinesUnknown ? 1 : 0;
  return uncounted;
}
}  // namespace

int PosLineCountIfKnown() {
  if (!HaveBuffer()) return 0;
  int64_t bytes = 0, lineEnds = 0;
  switch (ChainTotals(*g_source.first, &bytes, &lineEnds)) {
    case 1:
      return static_cast<int>(std::min<int64_t>(lineEnds + 1, INT32_MAX));
    case 0:
      return 0;
    default:  // a chain without a summary: short, or one that stops at Ctrl-Z
      if (UncountedBlocks(kReadToAnswer) > kReadToAnswer) return 0;
      SavedIterator saved;
      BlockId last = *g_source.first;
      while (VmDesc(last).next != kNoBlock) last = VmDesc(last).next;
      return PosLineOf(MakeTextPos(last, KnownLength(last)));
  }
}

int64_t PosSizeIfKnown() {
  if (!HaveBuffer()) return -1;
  int64_t bytes = 0, lineEnds = 0;
  if (ChainTotals(*g_source.first, &bytes, &lineEnds) >= 0) return bytes;
  if (UncountedBlocks(kReadToAnswer) > kReadToAnswer) return -1;
  return PosBufferSize();
}

int PosPeekNext() {
  SavedIterator saved;
  return _PosNextChar();
}
int PosPeekNextNL() {
  SavedIterator saved;
  return _PosNextCharNL();
}
int PosPeekPrev() {
  SavedIterator saved;
  return _PosPrevChar();
}
int PosPeekPrevNL() {
  SavedIterator saved;
  return _PosPrevCharNL();
}

const uint8_t* PosStreamNext(int remaining, int* count) {
  if (g_it.offset >= g_it.length) {
    const BlockId next = VmDesc(g_it.block).next;
    if (next == kNoBlock) ErrRaise(ERR_EOF);
    Seek(next, 0);
    if (g_it.offset >= g_it.length) ErrRaise(ERR_EOF);
  }
  const uint8_t* bytes = Bytes() + g_it.offset;
  *count = std::min(remaining, g_it.length - g_it.offset);
  g_it.offset += *count;
  if (g_it.offset < g_it.length) {
    g_it.ch = Bytes()[g_it.offset];
  } else {
    Seek(g_it.block, g_it.offset);
  }
  return bytes;
}

int PosVisibility() {
  if (g_it.block == kNoBlock) return 0;
  return AttributeAt(g_it.block, g_it.offset, 0x2000);
}

int PosSkipInvisibleForward() {
  int lines = 0;
  while (!AtEnd() && PosVisibility() == 0) {
    if (Bytes()[g_it.offset] == '\n') ++lines;
    StepForward();
  }
  return lines;
}

// Counts the line ends it steps back onto: each is a line left behind, the last one included
// (the end of the shown line where it stops).
int PosSkipInvisibleBack() {
  int lines = 0;
  while (!AtEnd() && PosVisibility() == 0) {
    const TextPos before = PosCurrent();
    StepBack();
    if (AtEnd() || PosCurrent() == before) break;
    if (Bytes()[g_it.offset] == '\n') ++lines;
  }
  return lines;
}

}  // namespace vq

using namespace vq;

// --- Exported iterator functions -----------------------------------------------------------------

int _PosInit(int offset) {
  if (!HaveBuffer()) return 0;
  if (offset == -1) return SeekPos(*g_source.cursor);
  if (offset < 0) return 0;
  return SeekPos(PosFromOffset(offset));
}

int _PosNextChar() {
  return StepForward();
}

int _PosPrevChar() {
  return StepBack();
}

int _PosNextCharNL() {
  if (g_it.ch == kCharCRLF) StepForward();
  const int c = StepForward();
  if (c == kCharEnd) return c;
  g_it.ch = Classify(c);
  return g_it.ch;
}

int _PosPrevCharNL() {
  const int c = StepBack();
  if (c == kCharEnd) return c;
  if (c == '\n') {
    const TextPos lf = PosCurrent();
    if (StepBack() == '\r') {
      g_it.ch = kCharCRLF;
      return kCharCRLF;
    }
    SeekPos(lf);
    g_it.ch = kCharLF;
    return kCharLF;
  }
  g_it.ch = Classify(c);
  return g_it.ch;
}

int _PosCurrentChar() {
  if (g_it.ch == kCharEnd && g_it.block != kNoBlock) Seek(g_it.block, g_it.offset);
  if (g_it.ch == kCharEnd) return kCharEnd;
  return Bytes()[g_it.offset];
}

int _PosCurrentCharNL() {
  const int c = _PosCurrentChar();
  return c == kCharEnd ? c : Classify(c);
}

int _PosNextLine(int n) {
  if (g_it.block == kNoBlock) return 0;
  int remaining = n;
  for (;;) {
    if (AtEnd() && g_it.offset >= g_it.length) return n - remaining;
    const uint8_t* bytes = Bytes();
    const void* lf = VmDesc(g_it.block).newlineCount > 0
                         ? std::memchr(bytes + g_it.offset, '\n', g_it.length - g_it.offset)
                         : nullptr;
    if (lf != nullptr) {
      g_it.offset = static_cast<int>(static_cast<const uint8_t*>(lf) - bytes);
      g_it.ch = '\n';
      StepForward();
      if (n == 0) {
        _PosPrevCharNL();
        return 0;
      }
      if (--remaining == 0 || AtEnd()) return n - remaining;
      continue;
    }
    // No line end left in this block: skip whole blocks by their counts.
    BlockId last = g_it.block;
    BlockId b = VmDesc(last).next;
    while (b != kNoBlock) {
      // Blocks never read are counted many at a time; a short move counts few ahead.
      if (VmDesc(b).newlineCount == kNewlinesUnknown)
        VmCountNewlinesAhead(b, std::clamp(remaining / 64, 1, 128));
      const BlockDesc& d = CountedDesc(b);
      if (d.newlineCount != 0 && d.newlineCount >= remaining) break;
      remaining -= d.newlineCount;
      last = b;
      b = d.next;
    }
    if (b == kNoBlock) {  // the chain ends first: the end of the text
      Seek(last, KnownLength(last));
      return n - remaining;
    }
    Seek(b, 0);
  }
}

int _PosPrevLine(int n) {
  if (g_it.block == kNoBlock) return 0;
  const int c = g_it.ch;
  if (c == '\n' || c == kCharLF || c == kCharCRLF || AtEnd()) {
    if (StepBack() == kCharEnd) {  // hit the start of the text
      Seek(g_it.block, 0);
      return 0;
    }
  }
  int needed = n + 1;  // the LF that ends the line before the target line
  int found = 0;
  for (;;) {
    const uint8_t* bytes = Bytes();
    for (int i = g_it.offset; i >= 0; --i) {
      if (i < g_it.length && bytes[i] == '\n') {
        if (++found == needed) {
          Seek(g_it.block, i + 1);
          return n;
        }
      }
    }
    // Earlier blocks: skip those whose LFs cannot include the one needed.
    BlockId b = VmDesc(g_it.block).prev;
    while (b != kNoBlock) {
      const BlockDesc& d = CountedDesc(b);
      if (d.newlineCount >= needed - found) break;
      found += d.newlineCount;
      b = d.prev;
    }
    if (b == kNoBlock) {
      BlockId first = g_it.block;
      while (VmDesc(first).prev != kNoBlock) first = VmDesc(first).prev;
      Seek(first, 0);
      return found;
    }
    Seek(b, KnownLength(b) - 1);
  }
}

int _PosQColor() {
  if (g_it.block == kNoBlock) return 0;
  return AttributeAt(g_it.block, g_it.offset, 0x1000);
}

int _PosQOffset() {
  if (g_it.block == kNoBlock) return 0;
  int offset = g_it.offset;
  for (BlockId b = VmDesc(g_it.block).prev; b != kNoBlock; b = VmDesc(b).prev)
    offset += KnownLength(b);
  return offset;
}

int _PosQLine() {
  if (g_it.block == kNoBlock) return 0;
  const BlockId block = g_it.block;
  const int offset = g_it.offset;
  int64_t before = 0;
  if (HaveBuffer() && ChainLinesBefore(*g_source.first, block, &before)) {
    const uint8_t* bytes = Bytes();  // made resident again if counting moved it
    return static_cast<int>(std::min<int64_t>(
        1 + before + static_cast<int64_t>(CountNewlines(bytes, static_cast<size_t>(offset))),
        INT32_MAX));
  }
  const uint8_t* bytes = Bytes();
  int line = 1 + static_cast<int>(CountNewlines(bytes, static_cast<size_t>(offset)));
  for (BlockId b = VmDesc(block).prev; b != kNoBlock; b = VmDesc(b).prev) line += KnownNewlines(b);
  return line;
}

// --- Reading the current buffer ------------------------------------------------------------------

int BufReadChar() {
  if (!HaveBuffer()) return -1;
  if (SeekPos(*g_source.cursor) == 0) return -1;
  const int c = Classify(g_it.ch);
  return c == kCharLF || c == kCharCRLF ? '\n' : c;
}

int BufQLineLength() {
  if (!HaveBuffer() || g_source.isModel) return 0;
  SeekPos(*g_source.cursor);
  return PosForwardInLine(0x7FFFFFFF);
}

char* BufReadStr(int count) {
  if (!HaveBuffer()) return nullptr;
  if (count <= 0) count = 0x7FFFFFFF;  // no count: the rest of the line
  const int length = std::min(count, BufQLineLength());
  char* out = StrNNew(nullptr, length);
  SeekPos(*g_source.cursor);
  for (int i = 0; i < length; ++i) {
    out[i] = static_cast<char>(g_it.ch);
    StepForward();
  }
  return out;
}

int BufQOffset() {
  if (!HaveBuffer() || g_source.isModel) return 0;
  return PosOffsetOf(*g_source.cursor);
}
