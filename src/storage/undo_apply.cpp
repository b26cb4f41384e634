// Undo and redo: walking the current buffer's log one step backward or forward and applying each
// record. Records are self-inverting: applying one turns it, in place, into the record that the
// opposite direction applies (an insertion becomes a deletion, a cursor delta changes sign, a
// stored old value is swapped with the present one), so undo and redo run the same code over the
// same records.
//
// Text records carry no position: they act at the cursor, which the cursor records of the same
// step have put back where it stood when the change was made. Nothing is recorded while the walk
// runs.
#include <algorithm>
#include <cstring>
#include <string>

#include "ground/errors.h"
#include "storage/buffer.h"
#include "storage/chain_index.h"
#include "storage/position.h"
#include "storage/tab_stops.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "storage/undo_kinds.h"
#include "storage/undo_log.h"
#include "util/str.h"

namespace vq {
namespace {

enum class Outcome { kApplied, kPassed, kStop };

// Apply functions registered by the subsystems that own the record types.
UndoApplyFn g_apply[kRecTypeCount] = {};

// The types whose records other subsystems write and apply.
bool Registrable(int type) {
  switch (type) {
    case kRecMark:
    case kRecStackPopped:
    case kRecStackPushed:
    case kRecSelection:
    case kRecSelRemoved:
    case kRecSelBegun:
    case kRecSelResumed:
    case kRecSelEnded:
    case kRecScrapInserted:
    case kRecScrapRemoved:
    case kRecClipboard:
    case kRecClipboardEmpty:
    case kRecColour:
      return true;
    default:
      return false;
  }
}

BufferState& S() {
  return CurState();
}

bool CursorOnLineEnd() {
  if (PosSeek(S().position) == 0) return false;
  const int c = PosChar();
  return c == '\n' || (c == '\r' && PosPeekNext() == '\n');
}

// Inserts bytes at the cursor; the cursor ends behind them unless `stay`. Line and column are
// left to the caller.
TextPos InsertHere(const std::string& bytes, bool stay) {
  BufferState& s = S();
  const TextPos at = NormalizePos(s.position);
  if (bytes.empty()) return at;
  ResetScratch();
  const bool onLineEnd = CursorOnLineEnd();
  const InsertResult r = TextInsert(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<int>(bytes.size()), true, false, -1);
  if (stay) s.position = NormalizePos(r.start);
  NotifyInserted(r.line, r.column, r.lineEnds, onLineEnd);
  NotifyTextChange(r.start, r.line, r.column, r.bytes, r.lineEnds);
  return r.start;
}

// Deletes `count` bytes from a position; the cursor goes there.
void DeleteFrom(TextPos from, int count) {
  BufferState& s = S();
  from = NormalizePos(from);
  s.position = from;
  if (count <= 0) return;
  const TextPos to = AdvanceBytes(from, count);  // reads nothing past the deleted bytes
  ResetScratch();
  int lineEnds = 0;
  const int n = TextDeleteRange(from, to, &lineEnds);
  s.position = NormalizePos(from);
  if (n == 0) return;
  NotifyDeleted(s.line, s.column, lineEnds);
  NotifyTextChange(from, s.line, s.column, -n, lineEnds);
  TextJoinBack(s.position);  // undoing an insertion into a file's block restores the block
}

// Puts the cursor on a line and display column, leaving virtual space where the line or the text
// is too short. A column inside a tab is kept as given (the position rests on the tab): the
// records of a step restore a consistent cursor only after all of them ran.
void MoveCursorTo(int line, int column) {
  BufferState& s = S();
  line = std::max(line, 1);
  column = std::max(column, 1);
  // The line's start comes from the chain summary when the chain has one: replaying a step of
  // scattered edits then never walks from the first line.
  TextPos start = 0;
  int64_t passed = 0;
  int moved = 0;
  if (ChainLineStart(s.firstBlock, line - 1, &start, &passed)) {
    PosSeek(start);
    moved = static_cast<int>(passed);
  } else {
    PosSeek(MakeTextPos(s.firstBlock, 0));
    moved = line > 1 ? _PosNextLine(line - 1) : 0;
  }
  s.line = line;
  s.column = column;
  if (moved < line - 1) {
    s.position = EndOfText();
    s.linesPastEnd = line - 1 - moved;
    s.columnsPastEnd = column - 1;
  } else {
    const int reached = PosToColumn(column);
    s.position = NormalizePos(PosCurrent());
    s.linesPastEnd = 0;
    s.columnsPastEnd =
        reached < column && (PosColumnFlags() & kColumnOnLineEnd) ? column - reached : 0;
  }
  RefreshPastEoln();
}

// Cursor records come in pairs (columns, then lines) and in runs; each is a move between two
// places the cursor really stood at, so their sum is made as one move: before the next record
// that is not a cursor move, and at the end of the step. A step of scattered edits then finds
// each place once.
struct PendingMove {
  int lines = 0;
  int columns = 0;
  bool any = false;
};
PendingMove g_move;

void MoveCursorBy(int lines, int columns) {
  g_move.lines += lines;
  g_move.columns += columns;
  g_move.any = true;
}

void FlushMove() {
  if (!g_move.any) return;
  const PendingMove move = g_move;
  g_move = PendingMove{};
  MoveCursorTo(S().line + move.lines, S().column + move.columns);
}

bool IsCursorRecord(int type) {
  return type == kRecCursorBig || type == kRecColumnsPlus || type == kRecColumnsMinus ||
         type == kRecLinesPlus || type == kRecLinesMinus;
}

void SwapTabString(Record& r) {
  BufferState& s = S();
  const TextPos piece = PieceOf(r, 0).at;
  const std::string stored = StoreRead(piece, PieceOf(r, 0).length);
  const std::string present = s.tabString ? s.tabString : "";
  StoreWrite(piece, present);
  SetPieceLength(r, 0, static_cast<int32_t>(present.size()));
  uint16_t* stops = TabStopsParse(stored.c_str());
  StrFree(s.tabString);
  TabStopsFree(s.tabStops);
  s.tabString = StrNew(stops ? stored.c_str() : kDefaultTabString);
  s.tabStops = stops ? stops : TabStopsDefault();
  SyncIteratorSource();
  BufNotify(kNoteTabs, CurBuffer());
}

struct Walk {
  UndoLog& log;
  bool redo;
  uint32_t viewBits;  // the view-mode bits saved for the walk
  int applied = 0;
};

Outcome Apply(Walk& w, Record& r) {
  if (!IsCursorRecord(r.type)) FlushMove();
  BufferState& s = S();
  const int type = r.type;
  int flipped = RecordAttributes(type) & kAttrInverse ? type ^ 1 : type;
  switch (type) {
    case kRecCursorBig:
      MoveCursorBy(PayloadInt(r, 0), PayloadInt(r, 1));
      SetPayloadInt(r, 0, -PayloadInt(r, 0));
      SetPayloadInt(r, 1, -PayloadInt(r, 1));
      break;
    case kRecColumnsPlus:
    case kRecColumnsMinus:
      MoveCursorBy(0, type == kRecColumnsPlus ? r.operand : -r.operand);
      break;
    case kRecLinesPlus:
    case kRecLinesMinus:
      MoveCursorBy(type == kRecLinesPlus ? r.operand : -r.operand, 0);
      break;
    case kRecCharDeleted:
      InsertHere(std::string(1, static_cast<char>(r.operand)), true);
      break;
    case kRecBytesDeleted:
      InsertHere(
          std::string(reinterpret_cast<const char*>(r.payload), static_cast<size_t>(r.length)),
          true);
      break;
    case kRecTextDeleted:
      InsertHere(StoreRead(PieceOf(r, 0).at, PieceOf(r, 0).length), true);
      break;
    case kRecCharInserted:
      DeleteFrom(s.position, 1);
      break;
    case kRecBytesInserted:
      DeleteFrom(s.position, r.length);
      break;
    case kRecTextInserted:
      DeleteFrom(s.position, PieceOf(r, 0).length);
      break;
    case kRecTyped:  // the character typed before the cursor goes again
      --s.column;
      DeleteFrom(PosAdvance(NormalizePos(s.position), -1, true), 1);
      RefreshPastEoln();
      break;
    case kRecBackspaced:  // the character comes back before the cursor
      InsertHere(std::string(1, static_cast<char>(r.operand)), false);
      ++s.column;
      RefreshPastEoln();
      break;
    case kRecOvertype: {
      // Swapped only where the cursor stands on an ordinary byte; anything else means the cursor
      // is not where the record was made, and the walk stops rather than change the wrong byte.
      if (s.columnsPastEnd > 0 || s.linesPastEnd > 0 || PosSeek(s.position) == 0)
        return Outcome::kStop;
      const int c = PosChar();
      if (c == '\n' || (c == '\r' && PosPeekNext() == '\n')) return Outcome::kStop;
      const TextPos at = NormalizePos(s.position);
      uint8_t* data = VmBlockData(TextPosBlock(at));
      VmBlockForWrite(TextPosBlock(at));
      data[TextPosOffset(at)] = static_cast<uint8_t>(r.operand);
      r.operand = c;
      BufNotify(kNoteLinesChanged, CurBuffer(), s.line, 1);
      NotifyTextChange(at, s.line, s.column, 0, 0);
      break;
    }
    case kRecFilled: {  // the filling goes and the cursor stands in virtual space again
      const TextPos end = NormalizePos(s.position);
      const int count = PieceOf(r, 0).length;
      const TextPos start = PosAdvance(end, -count, true);
      const int line = s.line;
      const int column = s.column;
      DeleteFrom(start, count);
      const int realLine = PosLineOf(s.position);
      s.line = line;
      s.column = column;
      if (line > realLine) {
        s.linesPastEnd = line - realLine;
        s.columnsPastEnd = column - 1;
      } else {
        s.linesPastEnd = 0;
        s.columnsPastEnd = std::max(column - PosColumnOf(s.position), 0);
      }
      RefreshPastEoln();
      break;
    }
    case kRecUnfilled:
      InsertHere(StoreRead(PieceOf(r, 0).at, PieceOf(r, 0).length), false);
      s.linesPastEnd = 0;
      s.columnsPastEnd = 0;
      RefreshPastEoln();
      break;
    case kRecReplaced:
    case kRecReplacing: {
      // 42 puts the first text back in place of the second, 43 the second in place of the first.
      const int put = type == kRecReplaced ? 0 : 1;
      const int drop = type == kRecReplaced ? 1 : 0;
      const std::string text = StoreRead(PieceOf(r, put).at, PieceOf(r, put).length);
      const TextPos start = InsertHere(text, false);
      DeleteFrom(s.position, PieceOf(r, drop).length);
      s.position = NormalizePos(start);
      RefreshPastEoln();
      break;
    }
    case kRecFlags: {
      uint32_t mask = static_cast<uint32_t>(PayloadInt(r, 1));
      if (w.log.beforeSavePoint) mask &= ~static_cast<uint32_t>(BUFFER_MODIFIED);
      const uint32_t stored = static_cast<uint32_t>(PayloadInt(r, 0));
      const uint32_t present = s.sysFlags & mask;
      s.sysFlags = (s.sysFlags & ~mask) | (stored & mask);
      SetPayloadInt(r, 0, static_cast<int32_t>((stored & ~mask) | present));
      if (present != (stored & mask))
        BufNotify(kNoteSysFlags, CurBuffer(), static_cast<int32_t>(mask));
      break;
    }
    case kRecUserFlags: {
      const uint32_t mask = static_cast<uint32_t>(PayloadInt(r, 1));
      const uint32_t stored = static_cast<uint32_t>(PayloadInt(r, 0));
      const uint32_t present = s.userFlags & mask;
      s.userFlags = (s.userFlags & ~mask) | (stored & mask);
      SetPayloadInt(r, 0, static_cast<int32_t>((stored & ~mask) | present));
      break;
    }
    case kRecMaxVirtual: {
      const int stored = PayloadInt(r, 0);
      SetPayloadInt(r, 0, s.maxVirtualLines);
      s.maxVirtualLines = stored;
      BufNotify(kNoteVirtualLines, CurBuffer());
      break;
    }
    case kRecMaxTabColumn: {
      const int stored = PayloadInt(r, 0);
      SetPayloadInt(r, 0, s.maxTabColumn);
      s.maxTabColumn = stored;
      SyncIteratorSource();
      BufNotify(kNoteTabs, CurBuffer());
      break;
    }
    case kRecTabString:
      SwapTabString(r);
      break;
    case kRecViewMode:
      w.viewBits ^= BUFFER_HEX_LO;
      break;
    case kRecSave:
      if (!w.log.hasSavePoint || !(r.at == w.log.savePoint)) return Outcome::kPassed;
      w.log.beforeSavePoint = !w.redo;
      if (w.redo) {
        s.sysFlags &= ~static_cast<uint32_t>(BUFFER_MODIFIED);
      } else {
        s.sysFlags |= BUFFER_MODIFIED;
      }
      BufNotify(kNoteSysFlags, CurBuffer(), BUFFER_MODIFIED);
      break;
    case kRecBoundary:
      return Outcome::kPassed;
    case kRecLevelClosed:
    case kRecLevelOpened:
      break;        // the walk itself gives them their meaning; here they only change direction
    case kRecMark:  // marks and position-stack entries
    case kRecStackPopped:
    case kRecStackPushed:
    case kRecSelection:  // selections
    case kRecSelRemoved:
    case kRecSelBegun:
    case kRecSelResumed:
    case kRecSelEnded:
    case kRecScrapInserted:  // scrap pieces
    case kRecScrapRemoved:
    case kRecClipboard:  // clipboard text
    case kRecClipboardEmpty:
    case kRecColour: {  // colour attributes
      // Applied by the subsystem that registered the type; passed over when none did.
      const UndoApplyFn apply = g_apply[type];
      if (apply == nullptr) return Outcome::kPassed;
      UndoEntry entry{type, r.operand, r.payload, r.length, w.redo};
      const UndoApplied done = apply(entry);
      if (done == UndoApplied::kPassed) return Outcome::kPassed;
      if (done == UndoApplied::kStop) return Outcome::kStop;
      r.operand = entry.operand & 0xFF;
      break;
    }
    default:
      return Outcome::kStop;  // not a record: the log is damaged, go no further
  }
  RewriteRecord(r, flipped);
  return Outcome::kApplied;
}

// The next record in the walk's direction; false at the start (undo) or end (redo) of the log.
bool Next(Walk& w, Record* r) {
  return w.redo ? RecordAt(w.log, w.log.undo, r) : RecordBefore(w.log, w.log.undo, r);
}

// Moves the undo position over a record that was taken.
void Pass(Walk& w, const Record& r) {
  w.log.undo = w.redo ? SkipForward(w.log, r.after) : r.at;
}

// Applies the records of one nested playback level up to its other end, whatever their groups.
// `level` is the number of the level being walked through.
void WalkLevel(Walk& w, int level) {
  Record r;
  while (Next(w, &r)) {
    const int before = r.type;
    if (before == kRecLevelClosed && r.operand == level + 1) {
      Pass(w, r);
      Apply(w, r);
      WalkLevel(w, level + 1);
      continue;
    }
    if (before == kRecLevelOpened && r.operand == level) {
      Pass(w, r);
      Apply(w, r);
      return;
    }
    const Outcome outcome = Apply(w, r);
    if (outcome == Outcome::kStop) return;
    Pass(w, r);
    if (outcome == Outcome::kApplied) ++w.applied;
  }
}

// One step: the records of one group, a nested playback level counting as one record.
void WalkStep(Walk& w) {
  const int level = UndoQPlaybackLevel();
  Record r;
  bool first = true;
  uint8_t group = 0;
  while (Next(w, &r)) {
    if (!first && r.group != group) break;
    if (r.type == kRecBoundary && !w.redo && level > 0) break;  // the start of this playback
    if (r.type == kRecLevelOpened) break;  // a level that is not this walk's to close
    if (first) {
      group = r.group;
      first = false;
    }
    if (r.type == kRecLevelClosed && r.operand == level + 1) {
      Pass(w, r);
      Apply(w, r);
      WalkLevel(w, level + 1);
      continue;
    }
    const Outcome outcome = Apply(w, r);
    if (outcome == Outcome::kStop) break;
    Pass(w, r);
    if (outcome == Outcome::kApplied) ++w.applied;
  }
}

// True when the cursor stands on text that the compact view hides.
bool CursorHidden() {
  return PosSeek(S().position) != 0 && PosVisibility() == 0;
}

int Step(bool redo) {
  if (!HaveCurrent()) return -1;
  UndoLog* log = CurrentLog();
  if (log == nullptr || log->logFirst == kNoBlock) return -1;
  // With the frames an edit works in pinned by others, the step fails before it applies anything.
  if (!VmEnsureBlocks(0)) return -1;
  bool& inProgress = UndoInProgressFlag();
  if (inProgress) return -1;
  inProgress = true;
  BufferState& s = S();
  Walk w{*log, redo, s.sysFlags & BUFFER_VIEW_MODE};
  s.sysFlags &= ~static_cast<uint32_t>(BUFFER_VIEW_MODE);
  ErrActivation act;
  g_move = PendingMove{};
  ErrTry(act, ERR_DISK_READ, ErrReportAndUnwind, [&] {
    WalkStep(w);
    FlushMove();
    // A step whose records all stand for nothing any more (the save record of an earlier save)
    // is no step to the user: the walk goes on to the next one.
    for (LogPos before{}; w.applied == 0 && !(w.log.undo == before);) {
      before = w.log.undo;
      WalkStep(w);
      FlushMove();
    }
    // In the compact view a change on a hidden line would not be seen: go on until one is.
    while ((w.viewBits & BUFFER_COMPACT) && w.applied > 0 && CursorHidden()) {
      const int before = w.applied;
      WalkStep(w);
      FlushMove();
      if (w.applied == before) break;
    }
  });
  g_move = PendingMove{};  // an error cut the walk short: the cursor stays where it got to
  if (HaveCurrent() && !(S().sysFlags & BUFFER_VIEW_MODE)) S().sysFlags |= w.viewBits;
  inProgress = false;
  return w.applied > 0 ? 0 : -1;
}

}  // namespace

bool UndoRegisterApply(int type, UndoApplyFn apply) {
  if (!Registrable(type)) return false;
  g_apply[type] = apply;
  return true;
}

UndoApplyFn UndoQApply(int type) {
  return Registrable(type) ? g_apply[type] : nullptr;
}

}  // namespace vq

int BufUndo() {
  return vq::Step(false);
}

int BufRedo() {
  return vq::Step(true);
}
