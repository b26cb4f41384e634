// The undo recorder: each buffer's log of changes and its text store, both block chains of the
// store, and everything that writes into them — the records made from the kinds of change, the
// merging of a record into the one before it, the discarding of undone records, command groups,
// macro playback levels, save points — plus the queries about the log and the line mapping.
//
// Invariants:
//  1. log.end is behind the newest record, in the last block of the log chain; log.undo lies
//     between the log's start and log.end, at a record boundary.
//  2. New records are only ever written at log.end, and only when log.undo == log.end: recording
//     first discards everything behind the undo position (and the text-store pieces that only those
//     records used, since pieces are appended in record order).
//  3. All records of one undo step carry the same group bit and the records on either side of a
//     step carry the other one; nextGroup is the bit the next record gets.
//  4. A record never spans blocks; fillers exist only at the tail of a block.
//
// Step boundaries, with the depth of the command nesting:
//
//   depth 0:   every record flips nextGroup after it      -> each change a step of its own
//   depth > 0: nextGroup stays                           -> one command, one step
//   end of the outermost command: nextGroup = !(bit of the newest record)
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ground/system_flags.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "storage/undo_kinds.h"
#include "storage/undo_log.h"
#include "storage/undo_record.h"

namespace vq {
namespace {

// Attributes and fixed payload sizes, indexed by type.
constexpr uint8_t kAttributes[kRecTypeCount] = {
    0,    0,    0,    0x81, 0x80, 0x80, 0x80, 0x81, 0x81, 0xC0,  // 0-9
    0x80, 0,    0,    0x80, 0,    0,    0x20, 0x20, 0x21, 0x21,  // 10-19
    0xA0, 0xA0, 0xE0, 0xE0, 0x21, 0x21, 0x21, 0x21, 0xE0, 0xE0,  // 20-29
    0xA0, 0xA0, 0xA0, 0xA0, 0x20, 0x20, 0x21, 0x21, 0xE0, 0xE0,  // 30-39
    0xE0, 0xE0, 0xE0, 0xE0,                                      // 40-43
};
// A piece of the text store takes 12 bytes: its position (8) and its length (4).
constexpr uint8_t kPayloadSizes[kRecTypeCount] = {
    0,  0,  0,  8,  22, 36, 4, 8, 8,  12,  // 0-9
    4,  0,  0,  12, 0,  0,  0, 0, 0,  0,   // 10-19
    0,  0,  12, 12, 0,  0,  0, 0, 12, 12,  // 20-29
    18, 18, 36, 36, 0,  0,  0, 0, 12, 12,  // 30-39
    12, 12, 24, 24,                        // 40-43
};

// Longest tab string that is recorded.
constexpr int kMaxRecordedTabString = 8188;

bool g_recording = true;
bool g_inProgress = false;
int g_depth = 0;
// The buffer the newest records went to: when records start going to another buffer, the groups
// and playback levels open in the old one are closed there and continued in the new one.
HBUFFER g_lastBuffer = nullptr;

// An open macro playback level.
struct Level {
  HBUFFER buffer = nullptr;  // where its opening record is (null: nothing written)
  LogPos opening;            // the type 17 record
  LogPos inside;             // behind its boundary record: nothing recorded while end is here
  uint8_t group = 0;         // group bit of its opening record
  int savedDepth = 0;
  bool active = false;  // levels beyond 255 are counted but never written
};
std::vector<Level> g_levels;

int Len(BlockId b) {
  return VmDesc(b).length;
}

uint8_t* Writable(BlockId b) {
  uint8_t* data = VmBlockData(b);
  VmBlockForWrite(b);
  return data;
}

// A new block linked after `after` (or a chain of its own).
BlockId NewBlockAfter(BlockId after) {
  const BlockId b = VmNewBlock();
  if (b == kNoBlock) return kNoBlock;  // a full store, raised already and answered "go on"
  VmDesc(b).newlineCount = 0;
  VmDesc(b).length = 0;
  if (after != kNoBlock) {
    VmDesc(after).next = b;
    VmDesc(b).prev = after;
  }
  return b;
}

// Cuts a chain at a position: the block keeps `offset` bytes and later blocks are freed.
void Truncate(LogPos pos) {
  const BlockId rest = VmDesc(pos.block).next;
  if (rest != kNoBlock) {
    VmDesc(pos.block).next = kNoBlock;
    VmDesc(rest).prev = kNoBlock;
    VmFreeChain(rest);
  }
  VmDesc(pos.block).length = static_cast<int16_t>(pos.offset);
}

UndoLog* EnsureLog(HBUFFER buffer) {
  if (buffer->undo == nullptr) {
    buffer->undo = new UndoLog;
  }
  auto* log = static_cast<UndoLog*>(buffer->undo);
  if (log->logFirst == kNoBlock) {
    // Without a block for it (a full store), the buffer has no log yet: the command goes on, and
    // the first change it records meets the full store within the command.
    log->logFirst = NewBlockAfter(kNoBlock);
    log->end = log->undo = {log->logFirst, 0};
  }
  return log;
}

void FreeLog(HBUFFER buffer) {
  auto* log = static_cast<UndoLog*>(buffer->undo);
  if (log == nullptr) return;
  if (log->logFirst != kNoBlock) VmFreeChain(log->logFirst);
  if (log->storeFirst != kNoBlock) VmFreeChain(log->storeFirst);
  delete log;
  buffer->undo = nullptr;
  for (Level& level : g_levels) {
    if (level.buffer == buffer) level.buffer = nullptr;
  }
  if (g_lastBuffer == buffer) g_lastBuffer = nullptr;
}

// --- Text store ---------------------------------------------------------------------------------

// Appends bytes to the text store; returns where they start.
TextPos StoreAppend(UndoLog& log, const char* bytes, size_t size) {
  if (log.storeFirst == kNoBlock) {
    log.storeFirst = NewBlockAfter(kNoBlock);
    log.storeEnd = {log.storeFirst, 0};
  }
  if (log.storeEnd.offset >= BLOCK_SIZE) {
    const BlockId nb = NewBlockAfter(log.storeEnd.block);
    log.storeEnd = {nb, 0};
  }
  const TextPos start = MakeTextPos(log.storeEnd.block, log.storeEnd.offset);
  size_t done = 0;
  while (done < size) {
    if (log.storeEnd.offset >= BLOCK_SIZE) {
      const BlockId nb = NewBlockAfter(log.storeEnd.block);
      log.storeEnd = {nb, 0};
    }
    const size_t n = std::min(size - done, static_cast<size_t>(BLOCK_SIZE - log.storeEnd.offset));
    uint8_t* data = Writable(log.storeEnd.block);
    std::memcpy(data + log.storeEnd.offset, bytes + done, n);
    log.storeEnd.offset += static_cast<int>(n);
    VmDesc(log.storeEnd.block).length = static_cast<int16_t>(log.storeEnd.offset);
    done += n;
  }
  return start;
}
TextPos StoreAppend(UndoLog& log, const std::string& bytes) {
  return StoreAppend(log, bytes.data(), bytes.size());
}

// Appends a piece that must stay in one block (a tab string is rewritten in place): the rest of a
// block that is too short is filled with blanks.
TextPos StoreAppendWhole(UndoLog& log, const std::string& bytes) {
  if (log.storeFirst != kNoBlock &&
      BLOCK_SIZE - log.storeEnd.offset < static_cast<int>(bytes.size())) {
    uint8_t* data = Writable(log.storeEnd.block);
    std::memset(data + log.storeEnd.offset, ' ',
                static_cast<size_t>(BLOCK_SIZE - log.storeEnd.offset));
    log.storeEnd.offset = BLOCK_SIZE;
    VmDesc(log.storeEnd.block).length = BLOCK_SIZE;
  }
  return StoreAppend(log, bytes);
}

// --- Writing records ----------------------------------------------------------------------------

// Writes a record at the end of the log with the given group bit; the undo position follows.
void Append(UndoLog& log, int type, int operand, const uint8_t* payload, int n, uint8_t group) {
  const bool hasPayload = (RecordAttributes(type) & kAttrPayload) != 0;
  const int pad = hasPayload && (n & 1) ? 1 : 0;
  const int size = hasPayload ? n + pad + 4 : 2;
  const int need = hasPayload ? std::max(2 * n + 4, size) : size;
  BlockId b = log.end.block;
  int off = log.end.offset;
  if (BLOCK_SIZE - off < need) {
    uint8_t* data = Writable(b);
    std::memset(data + off, kRecFiller, static_cast<size_t>(BLOCK_SIZE - off));
    VmDesc(b).length = BLOCK_SIZE;
    b = NewBlockAfter(b);
    off = 0;
  }
  uint8_t* data = Writable(b);
  uint8_t* p = data + off;
  p[0] = static_cast<uint8_t>(type | group);
  if (hasPayload) {
    p[1] = static_cast<uint8_t>(n);
    std::memcpy(p + 2, payload, static_cast<size_t>(n));
    if (pad) p[2 + n] = 0;
    p[2 + n + pad] = static_cast<uint8_t>(kRecTrailer | group);
    p[3 + n + pad] = static_cast<uint8_t>(n + pad);
  } else {
    p[1] = static_cast<uint8_t>(operand);
  }
  log.end = {b, off + size};
  VmDesc(b).length = static_cast<int16_t>(log.end.offset);
  log.undo = log.end;
}

// Removes the newest record (it merged away with the one being recorded).
void RemoveNewest(UndoLog& log, const Record& newest) {
  Truncate(newest.at);
  log.end = log.undo = newest.at;
}

// Combines a record with the newest one of the same step when the rules allow; true when the new
// record needs no room of its own.
bool Merge(UndoLog& log, int type, int operand, const uint8_t* payload) {
  if (!(RecordAttributes(type) & kAttrMerge)) return false;
  Record prev;
  if (!RecordBefore(log, log.undo, &prev) || prev.group != log.nextGroup) return false;
  if (type == kRecCursorBig && prev.type == kRecCursorBig) {
    int32_t lines = 0;
    int32_t columns = 0;
    std::memcpy(&lines, payload, 4);
    std::memcpy(&columns, payload + 4, 4);
    SetPayloadInt(prev, 0, PayloadInt(prev, 0) + lines);
    SetPayloadInt(prev, 1, PayloadInt(prev, 1) + columns);
    RewriteRecord(prev, prev.type);
    return true;
  }
  if ((type == kRecFlags || type == kRecUserFlags) && prev.type == type) {
    int32_t oldBits = 0;
    int32_t mask = 0;
    std::memcpy(&oldBits, payload, 4);
    std::memcpy(&mask, payload + 4, 4);
    if (PayloadInt(prev, 1) & mask) return false;
    SetPayloadInt(prev, 0, PayloadInt(prev, 0) | oldBits);
    SetPayloadInt(prev, 1, PayloadInt(prev, 1) | mask);
    RewriteRecord(prev, prev.type);
    return true;
  }
  const bool single = type == kRecCharDeleted || type == kRecCharInserted || type == kRecTyped ||
                      type == kRecBackspaced;
  if (single) {
    if (prev.type == (type ^ 1) && prev.operand == operand) {
      RemoveNewest(log, prev);
      return true;
    }
    return false;
  }
  if (type >= kRecColumnsPlus && type <= kRecLinesMinus) {
    if (prev.type == type) {
      if (prev.operand + operand >= 256) return false;
      prev.operand += operand;
      RewriteRecord(prev, prev.type);
      return true;
    }
    if (prev.type == (type ^ 1)) {
      if (prev.operand == operand) {
        RemoveNewest(log, prev);
      } else if (prev.operand > operand) {
        prev.operand -= operand;
        RewriteRecord(prev, prev.type);
      } else {
        prev.operand = operand - prev.operand;
        RewriteRecord(prev, type);
      }
      return true;
    }
  }
  return false;
}

// Merges or appends one record at the end of the current step.
void Put(UndoLog& log, int type, int operand, const uint8_t* payload = nullptr, int n = 0) {
  if (Merge(log, type, operand, payload)) return;
  Append(log, type, operand, payload, n, log.nextGroup);
  if (g_depth <= 0) log.nextGroup ^= kGroupBit;
}

void PutInts(UndoLog& log, int type, std::initializer_list<int32_t> values) {
  uint8_t payload[16];
  int n = 0;
  for (int32_t v : values) {
    std::memcpy(payload + n, &v, 4);
    n += 4;
  }
  Put(log, type, 0, payload, n);
}

void PutPieces(UndoLog& log, int type, std::initializer_list<StorePiece> pieces) {
  uint8_t payload[2 * kPieceBytes];
  int n = 0;
  for (const StorePiece& piece : pieces) {
    std::memcpy(payload + n, &piece.at, 8);
    std::memcpy(payload + n + 8, &piece.length, 4);
    n += kPieceBytes;
  }
  Put(log, type, 0, payload, n);
}

// Drops everything behind the undo position: the records, the text-store pieces that only they
// used, and a save point among them.
void Discard(UndoLog& log) {
  const LogPos from = SkipForward(log, log.undo);
  Record r;
  if (!RecordAt(log, from, &r)) return;
  log.nextGroup = r.group;  // the first dropped record's bit, as if it still stood there
  const int fromIndex = LogIndex(log, from);
  bool storeCut = false;
  for (LogPos p = from; RecordAt(log, p, &r); p = SkipForward(log, r.after)) {
    if (!storeCut && (RecordAttributes(r.type) & kAttrStore)) {
      const TextPos piece = PieceOf(r, 0).at;
      Truncate({TextPosBlock(piece), TextPosOffset(piece)});
      log.storeEnd = {TextPosBlock(piece), TextPosOffset(piece)};
      storeCut = true;
    }
  }
  if (log.hasSavePoint && LogIndex(log, log.savePoint) >= fromIndex) {
    // The saved text can no longer be reached by redo; beforeSavePoint stays as it was, so that
    // undo never marks the buffer unmodified at a text that differs from the saved one.
    log.hasSavePoint = false;
  }
  Truncate(log.undo);
  log.end = log.undo;
}

// Closes the step open in a log: the next record starts a new one. This runs when a command ends,
// also from a destructor: when the log's last block cannot be read back (a full store with no
// frame to be had), the step is left open rather than an error raised there, where nothing could
// unwind it.
void CloseGroup(UndoLog& log) {
  if (log.logFirst == kNoBlock) return;
  ErrActivation self;
  ErrTry(self, ERR_STORE_FULL, ErrUnwindQuietly, [&] {
    Record last;
    if (RecordBefore(log, log.end, &last)) log.nextGroup = last.group ^ kGroupBit;
  });
}

bool Recordable() {
  return g_recording && !g_inProgress && HaveCurrent() && (CurState().sysFlags & BUFFER_UNDO) != 0;
}

void OpenLevelIn(HBUFFER buffer, Level& level, int number);
void CloseLevelIn(Level& level, int number);

// The current buffer's log, ready for a new record at its end.
UndoLog& PrepareLog() {
  HBUFFER cur = CurBuffer();
  if (g_lastBuffer != nullptr && g_lastBuffer != cur) {
    HBUFFER old = g_lastBuffer;
    g_lastBuffer = nullptr;
    if (IsOnRing(old) && LogOf(old) != nullptr) {
      CloseGroup(*LogOf(old));
      for (size_t i = g_levels.size(); i-- > 0;) {
        if (g_levels[i].buffer == old) CloseLevelIn(g_levels[i], static_cast<int>(i) + 1);
      }
    }
    CloseGroup(*EnsureLog(cur));
  }
  g_lastBuffer = cur;
  UndoLog& log = *EnsureLog(cur);
  if (!(SkipForward(log, log.undo) == log.end)) Discard(log);
  // Levels of the playback in progress that this log does not show yet are opened in it.
  for (size_t i = 0; i < g_levels.size(); ++i) {
    if (g_levels[i].active && g_levels[i].buffer == nullptr)
      OpenLevelIn(cur, g_levels[i], static_cast<int>(i) + 1);
  }
  return log;
}

void OpenLevelIn(HBUFFER buffer, Level& level, int number) {
  UndoLog& log = *EnsureLog(buffer);
  if (!(SkipForward(log, log.undo) == log.end)) Discard(log);
  level.buffer = buffer;
  level.group = log.nextGroup;
  Append(log, kRecLevelOpened, number, nullptr, 0, level.group);
  level.opening = {log.end.block, log.end.offset - 2};
  Append(log, kRecBoundary, 0, nullptr, 0, level.group);
  level.inside = log.end;
  log.nextGroup = level.group ^ kGroupBit;
}

void CloseLevelIn(Level& level, int number) {
  HBUFFER buffer = level.buffer;
  level.buffer = nullptr;
  if (buffer == nullptr || !IsOnRing(buffer) || LogOf(buffer) == nullptr) return;
  UndoLog& log = *LogOf(buffer);
  if (log.end == level.inside && log.undo == log.end) {
    RemoveNewest(log, Record{level.opening, level.inside});
    log.nextGroup = level.group;
    return;
  }
  if (!(SkipForward(log, log.undo) == log.end)) Discard(log);
  Append(log, kRecLevelClosed, number, nullptr, 0, level.group);
  log.nextGroup = level.group ^ kGroupBit;
}

// Hands the bytes [from, to) of the current buffer to `sink` block by block.
template <class Sink>
void EachChunk(TextPos from, TextPos to, Sink&& sink) {
  from = NormalizePos(from);
  to = NormalizePos(to);
  BlockId b = TextPosBlock(from);
  int off = TextPosOffset(from);
  const BlockId last = TextPosBlock(to);
  while (b != kNoBlock) {
    const uint8_t* data = VmBlockData(b);
    const int length = VmDesc(b).length;
    const int stop = b == last ? std::min(TextPosOffset(to), length) : length;
    if (stop > off)
      sink(reinterpret_cast<const char*>(data + off), static_cast<size_t>(stop - off));
    if (b == last) break;
    b = VmDesc(b).next;
    off = 0;
  }
}

// Copies the bytes [from, to) of the current buffer.
std::string CopyText(TextPos from, TextPos to) {
  std::string out;
  from = NormalizePos(from);
  to = NormalizePos(to);
  BlockId b = TextPosBlock(from);
  int off = TextPosOffset(from);
  const BlockId last = TextPosBlock(to);
  while (b != kNoBlock) {
    const uint8_t* data = VmBlockData(b);
    const int length = VmDesc(b).length;
    const int stop = b == last ? std::min(TextPosOffset(to), length) : length;
    if (stop > off)
      out.append(reinterpret_cast<const char*>(data + off), static_cast<size_t>(stop - off));
    if (b == last) break;
    b = VmDesc(b).next;
    off = 0;
  }
  return out;
}

// A deletion or insertion of a range: one byte, an inline run, or a piece of the text store.
void PutText(UndoLog& log, const std::string& bytes, bool inserted) {
  const int n = static_cast<int>(bytes.size());
  const int flip = inserted ? 1 : 0;
  if (n == 0) return;
  if (n == 1) {
    Put(log, kRecCharDeleted + flip, static_cast<uint8_t>(bytes[0]));
  } else if (n <= 254) {
    Put(log, kRecBytesDeleted + flip, 0, reinterpret_cast<const uint8_t*>(bytes.data()), n);
  } else {
    PutPieces(log, kRecTextDeleted + flip, {{StoreAppend(log, bytes), n}});
  }
}

// The same for a range of the buffer: a long range goes to the text store block by block, never
// through one allocation of its whole size.
void PutRange(UndoLog& log, TextPos from, TextPos to, bool inserted) {
  std::string head;
  bool longer = false;
  EachChunk(from, to, [&](const char* p, size_t n) {
    if (longer) return;
    head.append(p, std::min(n, static_cast<size_t>(255) - head.size()));
    longer = head.size() >= 255;
  });
  if (!longer) {
    PutText(log, head, inserted);
    return;
  }
  TextPos start = 0;
  int64_t total = 0;
  EachChunk(from, to, [&](const char* p, size_t n) {
    const TextPos at = StoreAppend(log, p, n);
    if (total == 0) start = at;
    total += static_cast<int64_t>(n);
  });
  PutPieces(log, kRecTextDeleted + (inserted ? 1 : 0), {{start, static_cast<int32_t>(total)}});
}

void PutCursor(UndoLog& log, int oldLine, int oldColumn) {
  const BufferState& s = CurState();
  const int lines = oldLine - s.line;
  const int columns = oldColumn - s.column;
  if (lines == 0 && columns == 0) return;
  if (std::abs(lines) >= 256 || std::abs(columns) >= 256) {
    PutInts(log, kRecCursorBig, {lines, columns});
    return;
  }
  if (columns != 0) Put(log, columns > 0 ? kRecColumnsPlus : kRecColumnsMinus, std::abs(columns));
  if (lines != 0) Put(log, lines > 0 ? kRecLinesPlus : kRecLinesMinus, std::abs(lines));
}

}  // namespace

// --- Shared with the playback -------------------------------------------------------------------

uint8_t RecordAttributes(int type) {
  return type >= 0 && type < kRecTypeCount ? kAttributes[type] : 0;
}
int RecordPayloadSize(int type) {
  return type >= 0 && type < kRecTypeCount ? kPayloadSizes[type] : 0;
}

bool& UndoInProgressFlag() {
  return g_inProgress;
}

UndoLog* LogOf(HBUFFER buffer) {
  return buffer ? static_cast<UndoLog*>(buffer->undo) : nullptr;
}
UndoLog* CurrentLog() {
  return HaveCurrent() ? LogOf(CurBuffer()) : nullptr;
}

LogPos SkipBack(LogPos pos) {
  for (;;) {
    if (pos.offset == 0) {
      const BlockId prev = VmDesc(pos.block).prev;
      if (prev == kNoBlock) return pos;
      pos = {prev, Len(prev)};
      continue;
    }
    const uint8_t* data = VmBlockData(pos.block);
    if ((data[pos.offset - 2] & kTypeMask) != kRecFiller) return pos;
    pos.offset -= 2;
  }
}

LogPos SkipForward(const UndoLog& log, LogPos pos) {
  for (;;) {
    if (pos == log.end) return pos;
    if (pos.offset >= Len(pos.block)) {
      const BlockId next = VmDesc(pos.block).next;
      if (next == kNoBlock) return pos;
      pos = {next, 0};
      continue;
    }
    const uint8_t* data = VmBlockData(pos.block);
    if ((data[pos.offset] & kTypeMask) != kRecFiller) return pos;
    pos.offset = Len(pos.block);
  }
}

bool RecordAt(const UndoLog& log, LogPos pos, Record* out) {
  pos = SkipForward(log, pos);
  if (pos == log.end || pos.offset >= Len(pos.block)) return false;
  const uint8_t* data = VmBlockData(pos.block);
  const uint8_t* p = data + pos.offset;
  out->at = pos;
  out->type = p[0] & kTypeMask;
  out->group = p[0] & kGroupBit;
  out->operand = p[1];
  out->length = 0;
  int size = 2;
  if (RecordAttributes(out->type) & kAttrPayload) {
    out->length = p[1];
    const int fixed = RecordPayloadSize(out->type);
    size = out->length + (out->length & 1) + 4;
    // Not a record: a damaged log ends here.
    if ((fixed != 0 && out->length != fixed) || pos.offset + size > Len(pos.block)) return false;
    std::memcpy(out->payload, p + 2, static_cast<size_t>(out->length));
  }
  out->after = {pos.block, pos.offset + size};
  return true;
}

bool RecordBefore(const UndoLog& log, LogPos pos, Record* out) {
  pos = SkipBack(pos);
  if (pos.offset < 2) return false;
  const uint8_t* data = VmBlockData(pos.block);
  int start = pos.offset - 2;
  if ((data[start] & kTypeMask) == kRecTrailer) start = pos.offset - (data[pos.offset - 1] + 4);
  if (start < 0) return false;
  return RecordAt(log, {pos.block, start}, out);
}

void RewriteRecord(const Record& record, int type) {
  uint8_t* p = Writable(record.at.block) + record.at.offset;
  p[0] = static_cast<uint8_t>(type | record.group);
  if (RecordAttributes(type) & kAttrPayload) {
    std::memcpy(p + 2, record.payload, static_cast<size_t>(record.length));
  } else {
    p[1] = static_cast<uint8_t>(record.operand);
  }
}

int LogIndex(const UndoLog& log, LogPos pos) {
  int index = 0;
  for (BlockId b = log.logFirst; b != kNoBlock && b != pos.block; b = VmDesc(b).next)
    index += Len(b);
  return index + pos.offset;
}

std::string StoreRead(TextPos at, int count) {
  std::string out;
  BlockId b = TextPosBlock(at);
  int off = TextPosOffset(at);
  while (count > 0 && b != kNoBlock) {
    const uint8_t* data = VmBlockData(b);
    const int n = std::min(count, Len(b) - off);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(data + off), static_cast<size_t>(n));
      count -= n;
    }
    b = VmDesc(b).next;
    off = 0;
  }
  return out;
}

TextPos StoreAdvance(TextPos at, int count) {
  BlockId b = TextPosBlock(at);
  int off = TextPosOffset(at);
  // Only lengths are looked at: no block is read.
  while (count > 0 && count >= Len(b) - off && VmDesc(b).next != kNoBlock) {
    count -= std::max(Len(b) - off, 0);
    b = VmDesc(b).next;
    off = 0;
  }
  return MakeTextPos(b, off + std::max(count, 0));
}

void StoreWrite(TextPos at, const std::string& bytes) {
  uint8_t* data = Writable(TextPosBlock(at));
  std::memcpy(data + TextPosOffset(at), bytes.data(), bytes.size());
}

StorePiece PieceOf(const Record& record, int n) {
  StorePiece piece;
  std::memcpy(&piece.at, record.payload + kPieceBytes * n, 8);
  std::memcpy(&piece.length, record.payload + kPieceBytes * n + 8, 4);
  return piece;
}
void SetPieceLength(Record& record, int n, int32_t length) {
  std::memcpy(record.payload + kPieceBytes * n + 8, &length, 4);
}

int32_t PayloadInt(const Record& record, int index) {
  int32_t v = 0;
  std::memcpy(&v, record.payload + 4 * index, 4);
  return v;
}
void SetPayloadInt(Record& record, int index, int32_t value) {
  std::memcpy(record.payload + 4 * index, &value, 4);
}

// --- Recording ----------------------------------------------------------------------------------

void UndoRecordChange(int kind, const UndoData& d) {
  if (!Recordable()) return;
  if (kind > 30 && kind != kUndoLevelClosed) return;
  BufferState& s = CurState();
  s.sysFlags |= BUFFER_UNDO_RECORDED;
  // The kinds of marks, selections, scraps, the clipboard and colours carry data only their
  // subsystems understand: those write their records through UndoPutRecord (undo_kinds.h).
  switch (kind) {
    case kUndoScrapRemoved:  // scrap pieces: written and applied by the scrap buffers
    case kUndoScrapAdded:
    case kUndoMark:  // marks and the position stack: written by the marks
    case kUndoStackPopped:
    case kUndoStackPushed:
    case kUndoSelRemoved:  // selections: written by the selections
    case kUndoSelResumed:
    case kUndoSelEnded:
    case kUndoSelBegun:
    case kUndoSelChanged:
    case kUndoClipboard:  // clipboard text: written by the clipboard
    case kUndoClipboardEmpty:
    case kUndoColour:  // colour attributes: written by the attribute setter
      return;
    default:
      break;
  }
  if (kind == kUndoDelete || kind == kUndoUnfill || kind == kUndoReplace) {
    // The copy of the text about to go needs its blocks before the text is touched: a full store
    // fails the deletion instead of losing what undo would need.
    BlockId blocks = 0;
    const BlockId last = TextPosBlock(kind == kUndoReplace ? d.c : d.b);
    for (BlockId b = TextPosBlock(d.a); b != kNoBlock; b = VmDesc(b).next) {
      ++blocks;
      if (b == last) break;
    }
    if (!VmEnsureBlocks(blocks + 8)) return;
  }
  if (kind == kUndoTabString) {
    const size_t oldLength = d.s1 ? std::strlen(d.s1) : 0;
    const size_t newLength = d.s2 ? std::strlen(d.s2) : 0;
    if (oldLength > kMaxRecordedTabString || newLength > kMaxRecordedTabString) return;
  }
  UndoLog& log = PrepareLog();
  switch (kind) {
    case kUndoLevelOpened:
      Put(log, kRecLevelOpened, d.a & 0xFF);
      break;
    case kUndoLevelClosed:
      Put(log, kRecLevelClosed, d.a & 0xFF);
      break;
    case kUndoCursor:
      PutCursor(log, static_cast<int>(d.a), static_cast<int>(d.b));
      break;
    case kUndoDelete:
    case kUndoInsert:
      PutRange(log, d.a, d.b, kind == kUndoInsert);
      break;
    case kUndoFlags:
      PutInts(log, kRecFlags, {static_cast<int32_t>(d.a & d.b), static_cast<int32_t>(d.b)});
      break;
    case kUndoUserFlags:
      PutInts(log, kRecUserFlags, {static_cast<int32_t>(d.a & d.b), static_cast<int32_t>(d.b)});
      break;
    case kUndoMaxVirtual:
      PutInts(log, kRecMaxVirtual, {static_cast<int32_t>(d.a)});
      break;
    case kUndoMaxTabColumn:
      PutInts(log, kRecMaxTabColumn, {static_cast<int32_t>(d.a)});
      break;
    case kUndoTabString: {
      // The piece holds the old string, padded to the length of the longer of the two so that
      // either fits when they are swapped.
      std::string piece = d.s1 ? d.s1 : "";
      const int oldLength = static_cast<int>(piece.size());
      const size_t newLength = d.s2 ? std::strlen(d.s2) : 0;
      if (newLength > piece.size()) piece.append(newLength - piece.size(), ' ');
      PutPieces(log, kRecTabString, {{StoreAppendWhole(log, piece), oldLength}});
      break;
    }
    case kUndoChar:
      Put(log, kRecTyped, d.a & 0xFF);
      break;
    case kUndoBackspace:
      Put(log, kRecBackspaced, d.a & 0xFF);
      break;
    case kUndoUnfill:
    case kUndoFill: {
      const std::string text = CopyText(d.a, d.b);
      if (text.empty()) break;
      const int type = kind == kUndoFill ? kRecFilled : kRecUnfilled;
      PutPieces(log, type, {{StoreAppend(log, text), static_cast<int32_t>(text.size())}});
      break;
    }
    case kUndoReplace: {
      const std::string inserted = CopyText(d.a, d.b);
      const std::string deleted = CopyText(d.b, d.c);
      const TextPos first = StoreAppend(log, inserted);
      const TextPos second = StoreAppend(log, deleted);
      PutPieces(log, kRecReplacing,
                {{first, static_cast<int32_t>(inserted.size())},
                 {second, static_cast<int32_t>(deleted.size())}});
      break;
    }
    case kUndoBoundary:
      Put(log, kRecBoundary, 0);
      break;
    case kUndoOvertype:
      Put(log, kRecOvertype, d.a & 0xFF);
      break;
    case kUndoViewMode:
      Put(log, kRecViewMode, 0);
      break;
    case kUndoSavePoint:
      Put(log, kRecSave, 0);
      log.hasSavePoint = true;
      log.savePoint = {log.end.block, log.end.offset - 2};
      log.beforeSavePoint = false;
      break;
    default:
      break;
  }
}

// --- Records of other subsystems -----------------------------------------------------------------

bool UndoQRecordable() {
  return Recordable();
}

void UndoPutRecord(int type, int operand, const void* payload, int length) {
  if (!Recordable() || type <= kRecTrailer || type >= kRecTypeCount) return;
  CurState().sysFlags |= BUFFER_UNDO_RECORDED;
  UndoLog& log = PrepareLog();
  if (RecordAttributes(type) & kAttrPayload) {
    const int fixed = RecordPayloadSize(type);
    const int n = std::clamp(fixed != 0 ? fixed : length, 0, 254);
    uint8_t bytes[256] = {};
    if (payload != nullptr) std::memcpy(bytes, payload, static_cast<size_t>(std::min(n, length)));
    Put(log, type, 0, bytes, n);
  } else {
    Put(log, type, operand & 0xFF);
  }
}

namespace {
// Appends to the text store of one log, remembering where the piece began.
class StoreAppender final : public UndoStoreWriter {
 public:
  explicit StoreAppender(UndoLog& log) : log_(log) {}
  void Append(const void* bytes, size_t count) override {
    if (count == 0) return;
    const TextPos at = StoreAppend(log_, static_cast<const char*>(bytes), count);
    if (!started_) start_ = at;
    started_ = true;
    length_ += static_cast<int64_t>(count);
  }
  TextPos start() const { return started_ ? start_ : MakeTextPos(log_.storeEnd.block, 0); }
  int64_t length() const { return length_; }

 private:
  UndoLog& log_;
  TextPos start_ = 0;
  bool started_ = false;
  int64_t length_ = 0;
};
}  // namespace

void UndoPutStoreRecord(int type, const std::function<void(UndoStoreWriter&)>& fill,
                        std::initializer_list<int32_t> extra) {
  if (!Recordable() || type <= kRecTrailer || type >= kRecTypeCount) return;
  CurState().sysFlags |= BUFFER_UNDO_RECORDED;
  UndoLog& log = PrepareLog();
  StoreAppender piece(log);
  if (log.storeFirst == kNoBlock) StoreAppend(log, std::string());
  const TextPos empty = MakeTextPos(log.storeEnd.block, log.storeEnd.offset);
  fill(piece);
  const TextPos at = piece.length() > 0 ? piece.start() : empty;
  const auto length = static_cast<int32_t>(piece.length());
  uint8_t payload[kPieceBytes + 64] = {};
  std::memcpy(payload, &at, 8);
  std::memcpy(payload + 8, &length, 4);
  const size_t n = std::min(extra.size(), static_cast<size_t>(16));
  if (n > 0) std::memcpy(payload + kPieceBytes, extra.begin(), n * 4);  // begin() may be null
  Put(log, type, 0, payload, static_cast<int>(kPieceBytes + n * 4));
}

void UndoStoreReadChunks(TextPos at, int count,
                         const std::function<void(const uint8_t* bytes, int count)>& sink) {
  BlockId b = TextPosBlock(at);
  int off = TextPosOffset(at);
  while (count > 0 && b != kNoBlock) {
    const uint8_t* data = VmBlockData(b);
    const int n = std::min(count, Len(b) - off);
    if (n > 0) {
      sink(data + off, n);
      count -= n;
    }
    b = VmDesc(b).next;
    off = 0;
  }
}

UndoPiece UndoPayloadPiece(const UndoEntry& entry) {
  UndoPiece piece;
  if (entry.length >= kPieceBytes) {
    std::memcpy(&piece.at, entry.payload, 8);
    std::memcpy(&piece.length, entry.payload + 8, 4);
  }
  return piece;
}

int32_t UndoPayloadInt(const UndoEntry& entry, int index) {
  int32_t v = 0;
  if (4 * index + 4 <= entry.length) std::memcpy(&v, entry.payload + 4 * index, 4);
  return v;
}
void UndoSetPayloadInt(UndoEntry& entry, int index, int32_t value) {
  if (4 * index + 4 <= entry.length) std::memcpy(entry.payload + 4 * index, &value, 4);
}

// --- Groups, levels, switches -------------------------------------------------------------------

void UndoBeginCommand() {
  if (g_depth < 0 || !HaveCurrent() || !(CurState().sysFlags & BUFFER_UNDO)) return;
  if (g_depth++ == 0 && g_recording && !g_inProgress) EnsureLog(CurBuffer());
}

void UndoEndCommand() {
  if (g_depth <= 0) return;
  if (--g_depth > 0) return;
  if (UndoLog* log = CurrentLog()) CloseGroup(*log);
  if (g_lastBuffer != nullptr && g_lastBuffer != CurBuffer() && IsOnRing(g_lastBuffer)) {
    if (UndoLog* log = LogOf(g_lastBuffer)) CloseGroup(*log);
  }
}

int UndoQGroupDepth() {
  return g_depth;
}
void UndoSetGroupDepth(int depth) {
  g_depth = depth;
}

void UndoPlaybackBegin() {
  Level level;
  level.savedDepth = g_depth;
  const int number = static_cast<int>(g_levels.size()) + 1;
  level.active = number <= 255;
  if (level.active && Recordable()) {
    PrepareLog();
    OpenLevelIn(CurBuffer(), level, number);
  }
  g_levels.push_back(level);
  g_depth = 0;
}

void UndoPlaybackEnd() {
  if (g_levels.empty()) return;
  Level level = g_levels.back();
  const int number = static_cast<int>(g_levels.size());
  HBUFFER where = level.buffer;
  CloseLevelIn(level, number);
  g_levels.pop_back();
  g_depth = level.savedDepth;
  // Inside a command the step goes on after the playback.
  if (g_depth > 0 && where != nullptr && IsOnRing(where) && LogOf(where) != nullptr)
    LogOf(where)->nextGroup = level.group;
}

int UndoQPlaybackLevel() {
  return static_cast<int>(std::min<size_t>(g_levels.size(), 255));
}

void UndoRecordSavePoint() {
  UndoRecordChange(kUndoSavePoint, {});
}

void UndoBufferSaved() {
  if (!HaveCurrent()) return;
  if (QSystemFlags() & SYSFLAG_UNDO_PAST_SAVE) {
    UndoRecordSavePoint();
  } else {
    FreeLog(CurBuffer());
  }
}

void UndoSetRecording(bool on) {
  g_recording = on;
}
bool UndoQRecording() {
  return g_recording;
}

void UndoRelease(HBUFFER buffer) {
  FreeLog(buffer);
}

UndoLogDump UndoDumpLog() {
  UndoLogDump dump;
  const UndoLog* log = CurrentLog();
  if (log == nullptr) return dump;
  const int undoIndex = LogIndex(*log, SkipForward(*log, log->undo));
  Record r;
  for (LogPos p = log->logFirst == kNoBlock ? log->end : LogPos{log->logFirst, 0};
       RecordAt(*log, p, &r); p = r.after) {
    if (LogIndex(*log, r.at) < undoIndex) ++dump.undoIndex;
    dump.types.push_back(static_cast<uint8_t>(r.type | r.group));
    dump.operands.push_back(static_cast<uint8_t>(r.operand));
  }
  return dump;
}

}  // namespace vq

using namespace vq;

// --- Exported -----------------------------------------------------------------------------------

int BufClearUndo() {
  if (!HaveCurrent() || !(CurState().sysFlags & BUFFER_UNDO)) return -1;
  FreeLog(CurBuffer());
  return 0;
}

int BufQIsUndoAvailable() {
  const UndoLog* log = CurrentLog();
  Record r;
  return log != nullptr && log->logFirst != kNoBlock && RecordBefore(*log, log->undo, &r) ? 1 : 0;
}

int BufQIsRedoAvailable() {
  const UndoLog* log = CurrentLog();
  Record r;
  return log != nullptr && log->logFirst != kNoBlock && RecordAt(*log, log->undo, &r) ? 1 : 0;
}

int BufQUndoIndex() {
  const UndoLog* log = CurrentLog();
  return log != nullptr && log->logFirst != kNoBlock ? LogIndex(*log, log->undo) : 0;
}

int BufQIsUndoInProgress() {
  return g_inProgress ? 1 : 0;
}

// Maps a line number of the text as last saved to the present text by replaying the line ends
// that the records in force inserted and deleted since the newest save record: an insertion of k
// line ends on line L moves the lines from L on down by k; a deletion moves the lines after the
// deleted span up by k, and the lines inside it to L. Records that were
// undone (behind the undo position) are not part of the present text and are not counted.
int BufQNewLine(int line) {
  if (!HaveCurrent() || line < 1) return -1;
  const UndoLog* log = CurrentLog();
  if (log == nullptr || log->logFirst == kNoBlock) return line;
  struct Change {
    int at;     // cursor line when it happened
    int count;  // line ends, positive inserted, negative deleted
  };
  std::vector<Change> changes;  // newest first
  int cursorLine = CurState().line;
  auto lineEnds = [](const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  Record r;
  for (LogPos p = log->undo; RecordBefore(*log, p, &r); p = r.at) {
    if (r.type == kRecSave) break;
    switch (r.type) {
      case kRecCursorBig:
        cursorLine += PayloadInt(r, 0);
        break;
      case kRecLinesPlus:
        cursorLine += r.operand;
        break;
      case kRecLinesMinus:
        cursorLine -= r.operand;
        break;
      case kRecCharDeleted:
      case kRecCharInserted:
      case kRecTyped:
      case kRecBackspaced:
        if (r.operand == '\n') {
          const bool ins = r.type == kRecCharInserted || r.type == kRecTyped;
          changes.push_back({cursorLine, ins ? 1 : -1});
        }
        break;
      case kRecBytesDeleted:
      case kRecBytesInserted: {
        const int k = lineEnds(
            std::string(reinterpret_cast<const char*>(r.payload), static_cast<size_t>(r.length)));
        changes.push_back({cursorLine, r.type == kRecBytesInserted ? k : -k});
        break;
      }
      case kRecTextDeleted:
      case kRecTextInserted:
      case kRecFilled:
      case kRecUnfilled: {
        const int k = lineEnds(StoreRead(PieceOf(r, 0).at, PieceOf(r, 0).length));
        const bool ins = r.type == kRecTextInserted || r.type == kRecFilled;
        changes.push_back({cursorLine, ins ? k : -k});
        break;
      }
      case kRecReplaced:
      case kRecReplacing: {
        const int first = lineEnds(StoreRead(PieceOf(r, 0).at, PieceOf(r, 0).length));
        const int second = lineEnds(StoreRead(PieceOf(r, 1).at, PieceOf(r, 1).length));
        changes.push_back({cursorLine, r.type == kRecReplacing ? first - second : second - first});
        break;
      }
      default:
        break;
    }
  }
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    if (it->count > 0 && line >= it->at) {
      line += it->count;
    } else if (it->count < 0) {
      const int k = -it->count;
      if (line > it->at + k) {
        line -= k;
      } else if (line > it->at) {
        line = it->at;
      }
    }
  }
  return line;
}
