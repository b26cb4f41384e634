// Marks and the position stack: remembered places in buffers that follow the text as it changes.
//
// Stores (one MarkEntry each: buffer, line, column, kind, flags, offset):
//   local marks      per buffer, by index, grown ten entries at a time
//   global marks     process-wide, by index; each remembers its buffer
//   system marks     process-wide, for the editor's own use
//   position stack   per buffer, bottom first; index = place from the bottom
//   selection stack  per buffer, pairs (see selection.cpp)
// Identifiers 0 and 0x2000 are not stored: they stand for the cursor of the current buffer.
//
// Following edits (the editing layer's change notifications):
//   512 lines inserted (L, n)   line marks at or after L move down n
//   1024 lines deleted (L, n)   line marks at or after L + n move up n, those inside go to L
//   0x8000 text changed         column-adjusted marks move by byte offset; a mark whose line
//                               and column can no longer be known is made stale
//
// Invariants:
//  1. An entry is in use exactly when it names a buffer; a free entry is never read as a mark.
//  2. A column-adjusted mark with a held offset (flags 1 and 4) follows only 0x8000; every other
//     mark follows only 512 and 1024. The open end of a selection follows neither: the cursor is
//     that end.
//  3. A stale mark (flag 2 clear) is brought up to date from its offset before its line or column
//     is read (Refresh).
//  4. When a buffer is emptied its local marks, position stack and selections go, and the global
//     marks naming it; when it is deleted its system marks go too, and undo records naming it
//     find no buffer (their tag is retired, never reused).
#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "ground/system_flags.h"
#include "marks/marks_internal.h"
#include "marks/marks_start.h"
#include "marks/seams.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo_kinds.h"
#include "storage/undo_log.h"
#include "storage/undo_record.h"
#include "velquill/marks.h"

namespace vq::marks {
namespace {

// Global marks, indexed by the mark's index bits. Each entry carries its own buffer, so a free
// entry (no buffer) never matches a buffer in EachMarkOf or ForgetBuffer.
std::vector<MarkEntry> g_global;
std::vector<MarkEntry> g_system;
// Column-adjust default for each class, indexed by ClassIndex. The system class has no slot, so
// ClassDefaultAdjust is always false for it.
bool g_defaults[4] = {false, false, false, false};  // local, global, position, selection

// Lets MarksReset free every BufferMarks that MarksOf allocated. ForgetBuffer takes a buffer out
// of this list when it frees that buffer's storage.
std::vector<HBUFFER> g_withMarks;  // buffers whose `marks` field this subsystem filled
// Tags start at 1, so tag 0 can mean "no buffer". A deleted buffer's slot is set to null and its
// tag is never handed out again, so old undo records naming it resolve to no buffer.
std::vector<HBUFFER> g_tags;       // tag - 1 -> buffer (null once deleted)
// Reverse map for BufferTag. Its entry is erased on deletion, so a later buffer at the same
// address gets a fresh tag.
std::unordered_map<HBUFFER, uint32_t> g_tagOf;

BufferState& S() {
  return CurState();
}

// Grows a table so that `index` fits, ten entries at a time.
void Reserve(std::vector<MarkEntry>& table, int index) {
  // Grows only, to the next multiple of ten above the index: index 23 gives size 30 and index 30
  // gives 40. Growing can move the entries, so a pointer taken from the table before this call no
  // longer holds.
  if (index >= static_cast<int>(table.size()))
    table.resize(static_cast<size_t>(index / 10 * 10 + 10));
}

// Fills only buffer, line and column from the current buffer's cursor. Kind, flags and offset keep
// MarkEntry's defaults.
MarkEntry AtCursor() {
  MarkEntry e;
  e.buffer = CurBuffer();
  e.line = S().line;
  e.column = S().column;
  return e;
}

// Runs `body` with `buffer` current for the position iterator (no events, no notifications).
template <class Body>
void WithBuffer(HBUFFER buffer, Body&& body) {
  // A null or off-ring buffer skips the body entirely, so whatever the body would have set keeps
  // its earlier value. When the buffer is already current, no switch is made.
  if (buffer == nullptr || !IsOnRing(buffer)) return;
  HBUFFER previous = CurBuffer();
  if (previous == buffer) {
    body();
    return;
  }
  BufSwitchBuffer(buffer);
  body();
  BufSwitchBuffer(previous);
}

// Maps class bits to a slot in g_defaults; any other class, system included, gives -1.
int ClassIndex(int classBits) {
  switch (classBits) {
    case kClassLocal:
      return 0;
    case kClassGlobal:
      return 1;
    case kClassPosition:
      return 2;
    case kClassSelection:
      return 3;
    default:
      return -1;
  }
}

// Every store that may hold marks of `buffer`, with whether an entry is an open selection end.
template <class Fn>
void EachMarkOf(HBUFFER buffer, Fn&& fn) {
  // Uses FindMarksOf rather than MarksOf, so a notification never allocates storage for a buffer
  // without marks. Local and stack entries are passed only when in use.
  if (BufferMarks* m = FindMarksOf(buffer)) {
    for (MarkEntry& e : m->local)
      if (e.used()) fn(e);
    for (MarkEntry& e : m->stack)
      if (e.used()) fn(e);
    // Selections are stored in pairs; a trailing odd entry is never visited. The second entry of a
    // pair is skipped when its kind is 0, because an open selection's end is the cursor and must
    // not be moved.
    for (size_t i = 0; i + 1 < m->selections.size(); i += 2) {
      fn(m->selections[i]);
      if (m->selections[i + 1].kind != 0) fn(m->selections[i + 1]);
    }
  }
  for (MarkEntry& e : g_global)
    if (e.buffer == buffer) fn(e);
  for (MarkEntry& e : g_system)
    if (e.buffer == buffer) fn(e);
}

// Only a column-adjusted mark that holds an offset follows text changes by byte offset (invariant
// 2).
bool FollowsOffset(const MarkEntry& e) {
  return (e.flags & (kMarkAdjust | kMarkOffset)) == (kMarkAdjust | kMarkOffset);
}

void LinesInserted(HBUFFER buffer, int first, int count) {
  EachMarkOf(buffer, [&](MarkEntry& e) {
    if (!FollowsOffset(e) && e.line >= first) e.line += count;
  });
}

void LinesDeleted(HBUFFER buffer, int first, int count) {
  EachMarkOf(buffer, [&](MarkEntry& e) {
    if (FollowsOffset(e)) return;
    if (e.line >= first + count) {
      e.line -= count;
    } else if (e.line > first) {
      e.line = first;
    }
  });
}

// The first pass only asks whether any offset-following mark exists. The change is handled only
// for the current buffer, since its position is converted to an offset there.
void TextChanged(const BufNotice& n) {
  bool any = false;
  EachMarkOf(n.buffer, [&](MarkEntry& e) { any = any || FollowsOffset(e); });
  if (!any || n.buffer != CurBuffer()) return;
  const int p = PosOffsetOf(n.position);
  // A negative byte count means text was removed, so its line ends take lines away rather than add
  // them.
  const int lines = n.bytes < 0 ? -n.lineEnds : n.lineEnds;
  EachMarkOf(n.buffer, [&](MarkEntry& e) {
    if (!FollowsOffset(e)) return;
    const bool current = (e.flags & kMarkCurrent) != 0;
    // A current mark before the change point is unaffected.
    if (current && (e.line < n.line || (e.line == n.line && e.column < n.column))) return;
    // A current mark on a later line that stays after the change line shifts by whole lines and by
    // the byte count. Its column cannot change, so it stays current without a recount.
    if (current && e.line > n.line && e.line + lines > n.line) {
      e.line += lines;
      e.offset += n.bytes;
      return;
    }
    // A stale mark, or one on the change line, moves by bytes only when at or after the change
    // offset. Clamping to p collapses marks inside a deleted range to its start: with p = 100 and
    // bytes = -20, offset 110 becomes 100 and offset 130 becomes 110. Clearing the current flag
    // makes Refresh recount its line and column.
    if (e.offset < p) return;
    e.offset = std::max(e.offset + n.bytes, p);
    e.flags &= static_cast<uint8_t>(~kMarkCurrent);
  });
}

// Answers 1 for every notice. A deleted buffer loses everything, including its system marks and
// tag, whereas Release only empties it.
int Listener(int key, uint32_t code, const void* data) {
  if (key != kNotifyBuffer || data == nullptr) return 1;
  const auto* n = static_cast<const BufNotice*>(data);
  switch (code) {
    case kNoteLinesInserted:
      LinesInserted(n->buffer, n->a, n->b);
      break;
    case kNoteLinesDeleted:
      LinesDeleted(n->buffer, n->a, n->b);
      break;
    case kNoteTextChanged:
      TextChanged(*n);
      break;
    case kNoteDeleted:
      ForgetBuffer(n->buffer, true);
      break;
    default:
      break;
  }
  return 1;
}

// The registry's release seam: the buffer is emptied or destroyed.
void Release(HBUFFER buffer) {
  ForgetBuffer(buffer, false);
}

// --- Undo of marks and the position stack
// ---------------------------------------------------------

int32_t IdOf(const UndoEntry& e) {
  // The first four payload bytes hold the mark identifier, as written by RecordMark.
  return UndoPayloadInt(e, 0);
}

// Exchanges the live entry with the entry packed after the identifier. Applying the same record
// again therefore swaps back. A stored entry whose buffer tag no longer resolves comes back with
// no buffer, which leaves the mark free.
UndoApplied ApplyMark(UndoEntry& r) {
  const int id = IdOf(r) & 0xFFFF;
  MarkEntry stored = UnpackEntry(r.payload + 4);
  if ((id & kClassMask) == kClassPosition) {
    BufferMarks* m = CurrentMarks();
    const size_t index = static_cast<size_t>(id & kIndexMask);
    // Position records address a stack slot. A slot gone since the record was written leaves the
    // record unapplied.
    if (m == nullptr || index >= m->stack.size()) return UndoApplied::kPassed;
    PackEntry(m->stack[index], r.payload + 4);
    m->stack[index] = stored;
    return UndoApplied::kApplied;
  }
  MarkEntry* e = Lookup(id, false);
  // The slot is created and then cleared, so the state packed back into the record is a free
  // entry.
  if (e == nullptr) {  // a free entry: its slot, without the cursor's place a creation gives it
    e = Lookup(id, true);
    if (e == nullptr) return UndoApplied::kPassed;
    *e = MarkEntry{};
  }
  PackEntry(*e, r.payload + 4);
  *e = stored;
  return UndoApplied::kApplied;
}

// Undoing a pop or drop pushes the entry again; undoing a push pops it into the record.
UndoApplied ApplyStackPopped(UndoEntry& r) {
  BufferMarks* m = CurrentMarks();
  if (m == nullptr) return UndoApplied::kPassed;
  // A packed entry whose buffer is gone is pushed as belonging to the current buffer, since the
  // stack is the current buffer's.
  MarkEntry e = UnpackEntry(r.payload);
  if (e.buffer == nullptr) e.buffer = CurBuffer();
  m->stack.push_back(e);
  return UndoApplied::kApplied;
}

// Pops the top entry after packing it into the record's payload, reversing one RecordPush.
UndoApplied ApplyStackPushed(UndoEntry& r) {
  BufferMarks* m = CurrentMarks();
  if (m == nullptr || m->stack.empty()) return UndoApplied::kPassed;
  PackEntry(m->stack.back(), r.payload);
  m->stack.pop_back();
  return UndoApplied::kApplied;
}

// A push needs no payload; undoing it just pops whatever is on top.
void RecordPush() {
  UndoPutRecord(kRecStackPushed, 0, nullptr, 0);
}

// A pop keeps the whole entry, so that undo can push it back.
void RecordPop(const MarkEntry& e) {
  uint8_t bytes[kEntryBytes];
  PackEntry(e, bytes);
  UndoPutRecord(kRecStackPopped, 0, bytes, kEntryBytes);
}

// The nearest mark of the current buffer strictly after (before) the cursor among entries.
int Nearest(const std::vector<MarkEntry>& table, int classBits, bool after, bool cursorIdsSkipped) {
  const int line = S().line;
  const int column = S().column;
  int best = -1;
  int bestLine = 0;
  int bestColumn = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    MarkEntry e = table[i];
    if (!e.used() || e.buffer != CurBuffer()) continue;
    // Index 0 is never handed out by LowestFreeIndex, and callers ask to skip it.
    if (cursorIdsSkipped && i == 0) continue;
    // Stale marks are refreshed in the table itself before comparing, so their true place is used
    // and kept.
    Refresh(const_cast<MarkEntry&>(table[i]));
    e = table[i];
    const bool beyond = after ? (e.line > line || (e.line == line && e.column > column))
                              : (e.line < line || (e.line == line && e.column < column));
    if (!beyond) continue;
    const bool nearer =
        best < 0 || (after ? (e.line < bestLine || (e.line == bestLine && e.column < bestColumn))
                           : (e.line > bestLine || (e.line == bestLine && e.column > bestColumn)));
    if (nearer) {
      best = static_cast<int>(i) | classBits;
      bestLine = e.line;
      bestColumn = e.column;
    }
  }
  return best;
}

// Places the mark at the cursor, whether or not it existed, and records the previous state (a free
// entry if none) for undo. The old entry is copied before the creating lookup, because creating
// can grow the table. Classes that Lookup will not create (position, selection) give kInvalidId
// unless the slot exists.
int CreateAt(int id) {
  if (!HaveCurrent()) return kInvalidId;
  const MarkEntry* existing = Lookup(id, false);
  const MarkEntry old = existing != nullptr ? *existing : MarkEntry{};
  MarkEntry* e = Lookup(id, true);
  if (e == nullptr) return kInvalidId;
  RecordMark(id, old);
  MarkEntry fresh = AtCursor();
  if (ClassDefaultAdjust(id & kClassMask)) {
    fresh.flags = kMarkAdjust;
    TakeOffset(fresh);
  }
  *e = fresh;
  return id;
}

// Always inlined: ArgGiven must ask from the exported function's own code (see storage/seams.h).
[[gnu::always_inline]] inline int IdArg(int index, int id) {
  return ArgGiven(index) ? (id & 0xFFFF) : kInvalidId;
}

}  // namespace

// --- Shared with the rest of the subsystem -------------------------------------------------------

void PackEntry(const MarkEntry& e, uint8_t* out) {
  // Writes bytes 0 to 17 in the machine's byte order: tag, line, column, kind, flags, offset. The
  // buffer is stored as a tag rather than a pointer, so a record outliving its buffer is
  // recognised on unpacking.
  const uint32_t tag = BufferTag(e.buffer);
  std::memcpy(out, &tag, 4);
  std::memcpy(out + 4, &e.line, 4);
  std::memcpy(out + 8, &e.column, 4);
  out[12] = e.kind;
  out[13] = e.flags;
  std::memcpy(out + 14, &e.offset, 4);
}

// A tag whose buffer was deleted or has left the ring unpacks with no buffer, so the entry reads
// as free.
MarkEntry UnpackEntry(const uint8_t* in) {
  MarkEntry e;
  uint32_t tag = 0;
  std::memcpy(&tag, in, 4);
  e.buffer = BufferOfTag(tag);
  std::memcpy(&e.line, in + 4, 4);
  std::memcpy(&e.column, in + 8, 4);
  e.kind = in[12];
  e.flags = in[13];
  std::memcpy(&e.offset, in + 14, 4);
  return e;
}

// Hands out tags on first request in order: the first buffer tagged gets 1, the next 2. A null
// buffer is 0.
uint32_t BufferTag(HBUFFER buffer) {
  if (buffer == nullptr) return 0;
  auto it = g_tagOf.find(buffer);
  if (it != g_tagOf.end()) return it->second;
  g_tags.push_back(buffer);
  const auto tag = static_cast<uint32_t>(g_tags.size());
  g_tagOf.emplace(buffer, tag);
  return tag;
}

// Gives null for 0, for tags beyond those handed out, for retired tags and for buffers no longer
// on the ring.
HBUFFER BufferOfTag(uint32_t tag) {
  if (tag == 0 || tag > g_tags.size()) return nullptr;
  HBUFFER b = g_tags[tag - 1];
  return b != nullptr && IsOnRing(b) ? b : nullptr;
}

// Allocates on first use and registers the buffer for MarksReset. The buffer must not be null.
BufferMarks& MarksOf(HBUFFER buffer) {
  if (buffer->marks == nullptr) {
    buffer->marks = new BufferMarks;
    g_withMarks.push_back(buffer);
  }
  return *static_cast<BufferMarks*>(buffer->marks);
}

// Unlike MarksOf, never allocates; null for a null buffer or one without marks.
BufferMarks* FindMarksOf(HBUFFER buffer) {
  return buffer ? static_cast<BufferMarks*>(buffer->marks) : nullptr;
}

// Allocates the current buffer's storage when it has none; null only without a current buffer.
BufferMarks* CurrentMarks() {
  return HaveCurrent() ? &MarksOf(CurBuffer()) : nullptr;
}

// Identifiers outside 0 to 0xFFFF give null. For local, global and system classes an unused entry
// is returned only when creating, and creating needs a current buffer and puts the new mark at the
// cursor.
MarkEntry* Lookup(int id, bool create) {
  if (id == kInvalidId || id < 0 || id > 0xFFFF) return nullptr;
  const int index = id & kIndexMask;
  std::vector<MarkEntry>* table = nullptr;
  switch (id & kClassMask) {
    case kClassLocal:
      if (!HaveCurrent()) return nullptr;
      table = &MarksOf(CurBuffer()).local;
      break;
    case kClassGlobal:
      table = &g_global;
      break;
    case kClassSystem:
      table = &g_system;
      break;
    // Stack and selection slots are never created here. They are returned whenever the index is in
    // range, even if unused, so callers check used().
    case kClassPosition: {
      BufferMarks* m = CurrentMarks();
      if (m == nullptr || index >= static_cast<int>(m->stack.size())) return nullptr;
      return &m->stack[static_cast<size_t>(index)];
    }
    case kClassSelection: {
      BufferMarks* m = CurrentMarks();
      if (m == nullptr || index >= static_cast<int>(m->selections.size())) return nullptr;
      return &m->selections[static_cast<size_t>(index)];
    }
    default:
      return nullptr;
  }
  if (index < static_cast<int>(table->size()) && (*table)[static_cast<size_t>(index)].used())
    return &(*table)[static_cast<size_t>(index)];
  if (!create || !HaveCurrent()) return nullptr;
  Reserve(*table, index);
  MarkEntry& e = (*table)[static_cast<size_t>(index)];
  e = AtCursor();
  return &e;
}

// Only a stale offset-following mark is recounted. A negative offset is read as 0, and the offset
// is read back from the position so that it agrees with the line and column found.
void Refresh(MarkEntry& e) {
  if (!FollowsOffset(e) || (e.flags & kMarkCurrent)) return;
  WithBuffer(e.buffer, [&] {
    const TextPos pos = PosFromOffset(std::max(e.offset, 0));
    e.line = PosLineOf(pos);
    e.column = PosColumnOf(pos);
    e.offset = PosOffsetOf(pos);
  });
  e.flags |= kMarkCurrent;
}

// Converts the entry's existing line and column to an offset, so callers set those first.
// Afterwards the mark follows text by offset and is current.
void TakeOffset(MarkEntry& e) {
  WithBuffer(e.buffer, [&] { e.offset = OffsetAt(e.line, e.column); });
  e.flags |= kMarkOffset | kMarkCurrent;
}

bool ClassDefaultAdjust(int classBits) {
  const int i = ClassIndex(classBits);
  return i >= 0 && g_defaults[i];
}

// Cursor identifiers report the cursor of the current buffer and fail without one. Free entries
// fail.
bool PlaceOf(int id, int* line, int* column, HBUFFER* buffer) {
  if (IsCursorId(id)) {
    if (!HaveCurrent()) return false;
    *line = S().line;
    *column = S().column;
    if (buffer) *buffer = CurBuffer();
    return true;
  }
  MarkEntry* e = Lookup(id, false);
  if (e == nullptr || !e->used()) return false;
  // An odd selection entry with kind 0 is the open end of a selection, and is reported at the
  // cursor.
  if ((id & kClassMask) == kClassSelection && (id & 1) != 0 && e->kind == 0) {
    // The end of an open selection is wherever the cursor is.
    *line = S().line;
    *column = S().column;
    if (buffer) *buffer = e->buffer;
    return true;
  }
  Refresh(*e);
  *line = e->line;
  *column = e->column;
  if (buffer) *buffer = e->buffer;
  return true;
}

// Only local, global and position marks are undoable here; changes to system marks and selections
// leave no record. The payload is the 4-byte identifier followed by the packed old entry, which is
// the layout ApplyMark reads.
void RecordMark(int id, const MarkEntry& old) {
  const int classBits = id & kClassMask;
  if (classBits != kClassLocal && classBits != kClassGlobal && classBits != kClassPosition) return;
  uint8_t bytes[4 + kEntryBytes];
  const int32_t wide = id;
  std::memcpy(bytes, &wide, 4);
  PackEntry(old, bytes + 4);
  UndoPutRecord(kRecMark, 0, bytes, sizeof bytes);
}

// On deletion, system marks go and the tag is retired first, so undo records find no buffer.
// Emptying keeps both. In both cases global marks naming the buffer are freed, along with its
// local marks, position stack and selections.
void ForgetBuffer(HBUFFER buffer, bool deleted) {
  if (buffer == nullptr) return;
  if (deleted) {
    for (MarkEntry& e : g_system)
      if (e.buffer == buffer) e = MarkEntry{};
    auto it = g_tagOf.find(buffer);
    if (it != g_tagOf.end()) {
      g_tags[it->second - 1] = nullptr;
      g_tagOf.erase(it);
    }
  }
  for (MarkEntry& e : g_global)
    if (e.buffer == buffer) e = MarkEntry{};
  delete static_cast<BufferMarks*>(buffer->marks);
  buffer->marks = nullptr;
  std::erase(g_withMarks, buffer);
}

// Registers for the four notices Listener handles, and installs the undo appliers for the three
// record kinds written here.
void MarksStart() {
  BufAddListener(kNotifyBuffer,
                 kNoteLinesInserted | kNoteLinesDeleted | kNoteTextChanged | kNoteDeleted,
                 &Listener);
  UndoRegisterApply(kRecMark, &ApplyMark);
  UndoRegisterApply(kRecStackPopped, &ApplyStackPopped);
  UndoRegisterApply(kRecStackPushed, &ApplyStackPushed);
}

// Stops listening and frees every per-buffer store. It also drops all tags, so records written
// before the reset resolve to no buffer, and it removes the appliers.
void MarksReset() {
  BufRemoveListener(&Listener);
  for (HBUFFER b : g_withMarks) {
    delete static_cast<BufferMarks*>(b->marks);
    b->marks = nullptr;
  }
  g_withMarks.clear();
  g_global.clear();
  g_system.clear();
  g_tags.clear();
  g_tagOf.clear();
  std::fill(std::begin(g_defaults), std::end(g_defaults), false);
  UndoRegisterApply(kRecMark, nullptr);
  UndoRegisterApply(kRecStackPopped, nullptr);
  UndoRegisterApply(kRecStackPushed, nullptr);
}

}  // namespace vq::marks

namespace vq {
// Called when a buffer is emptied rather than deleted, so its system marks and tag survive.
void MarksReleaseBuffer(HBUFFER buffer) {
  marks::Release(buffer);
}
}  // namespace vq

using namespace vq;
using namespace vq::marks;

// --- Marks ---------------------------------------------------------------------------------------

namespace {
// The lowest index from 1 that no mark of the table uses and whose identifier is not MARK_INVALID
// (local index 255 is that value, so it is passed over and 256 onward stay reachable).
template <class Table>
int LowestFreeIndex(const Table& table, int classBits) {
  // With indexes 1 and 2 in use and 3 free, gives 3. With every stored index used, it gives the
  // table's size, one past the end.
  int index = 1;
  while ((index | classBits) == kInvalidId ||
         (index < static_cast<int>(table.size()) && table[static_cast<size_t>(index)].used()))
    ++index;
  return index;
}
}  // namespace

// Fails with kInvalidId when no index fits the index field.
int MarkAllocLocal() {
  if (!HaveCurrent()) return kInvalidId;
  const int index = LowestFreeIndex(MarksOf(CurBuffer()).local, kClassLocal);
  if (index > kIndexMask) return kInvalidId;
  return CreateAt(index | kClassLocal);
}

int MarkAllocGlobal() {
  if (!HaveCurrent()) return kInvalidId;
  const int index = LowestFreeIndex(g_global, kClassGlobal);
  if (index > kIndexMask) return kInvalidId;
  return CreateAt(index | kClassGlobal);
}

// The index is cut to the index field before the class is added. Identifiers standing for the
// cursor or MARK_INVALID are refused. An existing mark at that index is moved to the cursor.
int MarkCreateLocal(int index) {
  if (!ArgGiven(0)) return kInvalidId;
  const int id = (index & kIndexMask) | kClassLocal;
  if (IsCursorId(id) || id == kInvalidId) return kInvalidId;
  return CreateAt(id);
}

int MarkCreateGlobal(int index) {
  if (!ArgGiven(0)) return kInvalidId;
  const int id = (index & kIndexMask) | kClassGlobal;
  if (IsCursorId(id)) return kInvalidId;
  return CreateAt(id);
}

int MarkSet(int id, int line, int column) {
  id = IdArg(0, id);
  if (!ArgGiven(1)) line = 1;
  if (!ArgGiven(2)) column = 1;
  if (!HaveCurrent() || id == kInvalidId) return -1;
  if (line == 0) line = S().line;
  if (column == 0) column = S().column;
  line = std::max(line, 1);
  column = std::max(column, 1);
  // Setting a cursor identifier moves the cursor instead.
  if (IsCursorId(id)) {
    GoTo(line, column, true);
    return 0;
  }
  const int classBits = id & kClassMask;
  const MarkEntry* existing = Lookup(id, false);
  const MarkEntry old = existing != nullptr ? *existing : MarkEntry{};
  MarkEntry* e = Lookup(
      id, classBits == kClassLocal || classBits == kClassGlobal || classBits == kClassSystem);
  if (e == nullptr) return -1;
  RecordMark(id, old);
  // Global and system marks are re-bound to the current buffer. A local mark already belongs to
  // it, and stack and selection slots keep theirs.
  if (classBits == kClassGlobal || classBits == kClassSystem) e->buffer = CurBuffer();
  e->line = line;
  e->column = column;
  // Only the adjust bit survives. The old offset is dropped and, for an adjusted mark, taken again
  // at the new place.
  e->flags &= kMarkAdjust;
  if (e->flags & kMarkAdjust) TakeOffset(*e);
  return 0;
}

// The target must already exist, except for the cursor, which accepts only a place in the current
// buffer.
int MarkCopy(int to, int from) {
  to = IdArg(0, to);
  from = IdArg(1, from);
  int line = 0;
  int column = 0;
  HBUFFER buffer = nullptr;
  if (!PlaceOf(from, &line, &column, &buffer)) return -1;
  if (IsCursorId(to)) {
    if (buffer != CurBuffer()) return -1;
    GoTo(line, column, true);
    return 0;
  }
  MarkEntry* e = Lookup(to, false);
  if (e == nullptr) return -1;
  RecordMark(to, *e);
  // The source's buffer is taken only when both classes match or the source is the cursor, and
  // never by a local mark. Otherwise the target keeps its own buffer and receives just the line
  // and column.
  if ((to & kClassMask) == (from & kClassMask) || IsCursorId(from)) {
    if ((to & kClassMask) != kClassLocal) e->buffer = buffer;
  }
  e->line = line;
  e->column = column;
  e->flags &= kMarkAdjust;
  if (e->flags & kMarkAdjust) TakeOffset(*e);
  return 0;
}

// Both marks are refreshed before anything is read, so stale offset-following marks exchange their
// true places.
int MarkSwap(int a, int b) {
  a = IdArg(0, a);
  b = IdArg(1, b);
  // With the cursor, the mark must belong to the current buffer. The mark takes the cursor's place
  // and the cursor moves to the mark's old place.
  if (IsCursorId(a) || IsCursorId(b)) {
    // The cursor and a mark exchange places.
    const int mark = IsCursorId(a) ? b : a;
    MarkEntry* e = Lookup(mark, false);
    if (e == nullptr || !HaveCurrent() || e->buffer != CurBuffer()) return -1;
    Refresh(*e);
    const int line = e->line;
    const int column = e->column;
    RecordMark(mark, *e);
    e->line = S().line;
    e->column = S().column;
    if (e->flags & kMarkAdjust) TakeOffset(*e);
    GoTo(line, column, true);
    return 0;
  }
  MarkEntry* ea = Lookup(a, false);
  MarkEntry* eb = Lookup(b, false);
  if (ea == nullptr || eb == nullptr) return -1;
  Refresh(*ea);
  Refresh(*eb);
  RecordMark(a, *ea);
  RecordMark(b, *eb);
  // Marks of one class exchange whole entries: buffer, flags and offset. Marks of different
  // classes exchange only line and column, keeping their own buffer and flags, and adjusted ones
  // retake their offset.
  if ((a & kClassMask) == (b & kClassMask)) {
    std::swap(*ea, *eb);
  } else {
    std::swap(ea->line, eb->line);
    std::swap(ea->column, eb->column);
    if (ea->flags & kMarkAdjust) TakeOffset(*ea);
    if (eb->flags & kMarkAdjust) TakeOffset(*eb);
  }
  return 0;
}

// Only local and global marks can be freed; the old entry is recorded so undo brings it back.
int MarkFree(int id) {
  id = IdArg(0, id);
  const int classBits = id & kClassMask;
  if (IsCursorId(id) || (classBits != kClassLocal && classBits != kClassGlobal)) return -1;
  MarkEntry* e = Lookup(id, false);
  if (e == nullptr) return -1;
  RecordMark(id, *e);
  *e = MarkEntry{};
  return 0;
}

// Writes one undo record per freed mark and returns how many were freed. Without a current buffer,
// nothing is freed.
int MarkFreeAllLocal() {
  if (!HaveCurrent()) return 0;
  auto& table = MarksOf(CurBuffer()).local;
  int freed = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i].used()) continue;
    RecordMark(static_cast<int>(i) | kClassLocal, table[i]);
    table[i] = MarkEntry{};
    ++freed;
  }
  return freed;
}

int MarkFreeAllGlobal() {
  int freed = 0;
  for (size_t i = 0; i < g_global.size(); ++i) {
    if (!g_global[i].used()) continue;
    RecordMark(static_cast<int>(i) | kClassGlobal, g_global[i]);
    g_global[i] = MarkEntry{};
    ++freed;
  }
  return freed;
}

// A mark in another buffer first switches buffers. With SYSFLAG_ONE_BUF_PER_WIN this goes through
// the seam that activates that buffer's window. Otherwise, or when that fails, the buffer is made
// current, and the goto fails if it still is not.
int MarkGoto(int id) {
  id = IdArg(0, id);
  int line = 0;
  int column = 0;
  HBUFFER buffer = nullptr;
  if (!PlaceOf(id, &line, &column, &buffer)) return -1;
  if (buffer != CurBuffer()) {
    const bool shown =
        (QSystemFlags() & SYSFLAG_ONE_BUF_PER_WIN) && g_marksSeams.activateWindowOf(buffer);
    if (!shown && BufSetCurrentBuffer(buffer) != 0) return -1;
    if (CurBuffer() != buffer) return -1;
  }
  GoTo(line, column, true);
  return 0;
}

// Answers -1, 0 or 1 by line, then column. Buffers are not compared, and a missing mark also gives
// 0.
int MarkCompare(int a, int b) {
  a = IdArg(0, a);
  b = IdArg(1, b);
  int la = 0, ca = 0, lb = 0, cb = 0;
  if (!PlaceOf(a, &la, &ca, nullptr) || !PlaceOf(b, &lb, &cb, nullptr)) return 0;
  if (la != lb) return la < lb ? -1 : 1;
  if (ca != cb) return ca < cb ? -1 : 1;
  return 0;
}

int MarkQOrder(int a, int b) {
  return MarkCompare(a, b);
}

// Gives 0 when either mark is missing or they lie in different buffers. The two places are ordered
// first, so the distance is counted from the earlier to the later. A non-zero `bytes` asks
// PosDistance for bytes.
int MarkQDistance(int a, int b, int bytes) {
  a = IdArg(0, a);
  b = IdArg(1, b);
  int la = 0, ca = 0, lb = 0, cb = 0;
  HBUFFER ba = nullptr, bb = nullptr;
  if (!PlaceOf(a, &la, &ca, &ba) || !PlaceOf(b, &lb, &cb, &bb) || ba != bb) return 0;
  int result = 0;
  WithBuffer(ba, [&] {
    TextPos from = PosAt(la, ca);
    TextPos to = PosAt(lb, cb);
    if (PosOffsetOf(from) > PosOffsetOf(to)) std::swap(from, to);
    result = PosDistance(from, to, bytes != 0);
  });
  return result;
}

int MarkQLine(int id) {
  int line = 0, column = 0;
  return PlaceOf(IdArg(0, id), &line, &column, nullptr) ? line : 0;
}

int MarkQColumn(int id) {
  int line = 0, column = 0;
  return PlaceOf(IdArg(0, id), &line, &column, nullptr) ? column : 0;
}

HBUFFER MarkQBufferHandle(int id) {
  int line = 0, column = 0;
  HBUFFER buffer = nullptr;
  return PlaceOf(IdArg(0, id), &line, &column, &buffer) ? buffer : nullptr;
}

// A cursor identifier is in use whenever there is a current buffer.
int MarkQInUse(int id) {
  id = IdArg(0, id);
  if (IsCursorId(id)) return HaveCurrent() ? 1 : 0;
  MarkEntry* e = Lookup(id, false);
  return e != nullptr && e->used() ? 1 : 0;
}

// Gives the identifier's class bits, or -1 when the mark is not in use.
int MarkQType(int id) {
  return MarkQInUse(id) ? (IdArg(0, id) & kClassMask) : -1;
}

// These tests look only at the class bits of the identifier, not at whether such a mark exists.
int MarkQIsLocal(int id) {
  return ArgGiven(0) && (id & kClassMask) == kClassLocal ? 1 : 0;
}
int MarkQIsGlobal(int id) {
  return ArgGiven(0) && (id & kClassMask) == kClassGlobal ? 1 : 0;
}
int MarkQIsPosition(int id) {
  return ArgGiven(0) && (id & kClassMask) == kClassPosition ? 1 : 0;
}
int MarkQIsSelection(int id) {
  return ArgGiven(0) && (id & kClassMask) == kClassSelection ? 1 : 0;
}

// Counts only used entries, so freed slots inside the table are not counted.
int MarkQLocalCount() {
  BufferMarks* m = CurrentMarks();
  if (m == nullptr) return 0;
  return static_cast<int>(
      std::count_if(m->local.begin(), m->local.end(), [](const MarkEntry& e) { return e.used(); }));
}

int MarkQGlobalCount() {
  return static_cast<int>(
      std::count_if(g_global.begin(), g_global.end(), [](const MarkEntry& e) { return e.used(); }));
}

// Without a current buffer the local versions give kInvalidId. The global versions give -1, the
// same as when no mark lies in that direction.
int MarkQNextLocal() {
  BufferMarks* m = CurrentMarks();
  return m == nullptr ? kInvalidId : Nearest(m->local, kClassLocal, true, true);
}
int MarkQPrevLocal() {
  BufferMarks* m = CurrentMarks();
  return m == nullptr ? kInvalidId : Nearest(m->local, kClassLocal, false, true);
}
int MarkQNextGlobal() {
  return HaveCurrent() ? Nearest(g_global, kClassGlobal, true, true) : -1;
}
int MarkQPrevGlobal() {
  return HaveCurrent() ? Nearest(g_global, kClassGlobal, false, true) : -1;
}

// With classDefault set, only the class default changes and the index is ignored. Marks that
// already exist keep their own setting.
int MarkSetColumnAdjust(int id, int classDefault, int on) {
  id = IdArg(0, id);
  if (!ArgGiven(1)) classDefault = 0;
  if (!ArgGiven(2)) on = 0;
  if (classDefault != 0) {
    const int i = ClassIndex(id & kClassMask);
    if (i < 0 || id == kInvalidId) return -1;
    g_defaults[i] = on != 0;
    return 0;
  }
  if (IsCursorId(id)) return -1;
  MarkEntry* e = Lookup(id, false);
  if (e == nullptr) return -1;
  if ((id & kClassMask) == kClassSelection) {
    // Only character selections follow by offset: lines and columns of blocks stay put.
    BufferMarks* m = CurrentMarks();
    // A selection's type is kept on the first entry of its pair; m is known here because the
    // selection lookup just succeeded.
    const size_t first = static_cast<size_t>(id & kIndexMask) & ~static_cast<size_t>(1);
    const int type = m->selections[first].kind;
    if (type == SELECTION_LINE || type == SELECTION_COLUMN) return -1;
  }
  // Turning on resets the flags to adjust alone and takes the offset at the mark's current line
  // and column. A mark that is already adjusted is left as it is.
  if (on) {
    if (!(e->flags & kMarkAdjust)) {
      e->flags = kMarkAdjust;
      TakeOffset(*e);
    }
  } else {
    // Turning off refreshes first, so the mark keeps the place it had followed to before it stops
    // following.
    Refresh(*e);
    e->flags &= static_cast<uint8_t>(~(kMarkAdjust | kMarkCurrent | kMarkOffset));
  }
  return 0;
}

int MarkQColumnAdjust(int id, int classDefault) {
  id = IdArg(0, id);
  if (ArgGiven(1) && classDefault != 0) return ClassDefaultAdjust(id & kClassMask) ? 1 : 0;
  // The cursor never adjusts, so a cursor identifier answers 0.
  MarkEntry* e = IsCursorId(id) ? nullptr : Lookup(id, false);
  return e != nullptr && (e->flags & kMarkAdjust) ? 1 : 0;
}

// --- The position stack
// ----------------------------------------------------------------------------

int MarkSavePos() {
  // Pushes the cursor, taking an offset when the position class defaults to adjust, and writes one
  // push record.
  BufferMarks* m = CurrentMarks();
  if (m == nullptr) return -1;
  MarkEntry e = AtCursor();
  if (ClassDefaultAdjust(kClassPosition)) {
    e.flags = kMarkAdjust;
    TakeOffset(e);
  }
  m->stack.push_back(e);
  RecordPush();
  return 0;
}

int MarkRestorePos() {
  BufferMarks* m = CurrentMarks();
  if (m == nullptr || m->stack.empty()) return -1;
  // A refreshed copy gives the destination, while the stored entry itself is what the pop record
  // keeps. The cursor moves only when the place differs.
  MarkEntry e = m->stack.back();
  Refresh(e);
  RecordPop(m->stack.back());
  m->stack.pop_back();
  if (e.line != S().line || e.column != S().column) GoTo(e.line, e.column, true);
  return 0;
}

int MarkDropPos(int count) {
  // Pops up to `count` entries, each with its own record, and stops at an empty stack. A count of
  // 0 or less drops nothing and still answers 0.
  if (!ArgGiven(0)) count = 1;
  BufferMarks* m = CurrentMarks();
  if (m == nullptr) return -1;
  for (int i = 0; i < count && !m->stack.empty(); ++i) {
    RecordPop(m->stack.back());
    m->stack.pop_back();
  }
  return 0;
}

// Copies the top `count` entries in order onto the top: with A B C (C on top) and count 2, the
// stack becomes A B C B C. Each copy writes its own push record.
int MarkDupPos(int count) {
  if (!ArgGiven(0)) count = 1;
  BufferMarks* m = CurrentMarks();
  if (m == nullptr || count < 1 || count > static_cast<int>(m->stack.size())) return -1;
  const size_t from = m->stack.size() - static_cast<size_t>(count);
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    m->stack.push_back(m->stack[from + i]);
    RecordPush();
  }
  return 0;
}

// Every slot is recorded first, so undo can restore each one. Rotating the reversed range by one
// moves the top entry to the bottom and every other entry up one: A B C becomes C A B.
int MarkRotatePos() {
  BufferMarks* m = CurrentMarks();
  if (m == nullptr || m->stack.empty()) return -1;
  for (size_t i = 0; i < m->stack.size(); ++i)
    RecordMark(static_cast<int>(i) | kClassPosition, m->stack[i]);
  std::rotate(m->stack.rbegin(), m->stack.rbegin() + 1, m->stack.rend());
  return 0;
}

// n counts down from the top: 1 swaps the top with the entry just below it, and 0 changes nothing.
// With depth 4 and n = 2, slots 3 and 1 are exchanged.
int MarkSwapPos(int n) {
  if (!ArgGiven(0)) n = 1;
  BufferMarks* m = CurrentMarks();
  if (m == nullptr || n < 0 || n >= static_cast<int>(m->stack.size())) return -1;
  if (n == 0) return 0;
  const size_t top = m->stack.size() - 1;
  const size_t other = top - static_cast<size_t>(n);
  RecordMark(static_cast<int>(top) | kClassPosition, m->stack[top]);
  RecordMark(static_cast<int>(other) | kClassPosition, m->stack[other]);
  std::swap(m->stack[top], m->stack[other]);
  return 0;
}

int MarkQPosDepth() {
  BufferMarks* m = CurrentMarks();
  return m == nullptr ? 0 : static_cast<int>(m->stack.size());
}

// The identifier of the top entry, its index being depth minus one; kInvalidId when the stack is
// empty.
int MarkQPosID() {
  BufferMarks* m = CurrentMarks();
  if (m == nullptr || m->stack.empty()) return kInvalidId;
  return static_cast<int>(m->stack.size() - 1) | kClassPosition;
}
