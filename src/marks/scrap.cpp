// Scraps and the clipboard: cut, copy and paste.
//
// A scrap is a hidden system buffer holding copied text plus a list of pieces saying how each
// copied selection is pasted: as characters (types 1, 2), as whole lines (3) or as one line of a
// column block (4). Every piece's text starts on a line of its own in the scrap buffer (a line end
// follows text that does not end with one; only a line piece counts it in its length). The ring
// holds the numbered scraps, one current; the clipboard scrap is tied to the platform clipboard.
//
// Text moves between the edited buffer and a scrap buffer block by block (TransferBytesHere pins
// each source block while it is copied), so a selection of any size is copied and pasted without
// ever being held in one allocation.
//
// Undo, in the edited buffer's log:
//   29 piece added    undo removes the piece (when it is still the last) and its text
//   28 piece removed  undo puts the text back at the end of the scrap and appends the piece
//   40 / 41           clipboard text taken over / the clipboard emptied
// A piece record keeps a 24-byte header (type, scrap, start, length, length, end) and the piece's
// text in the text store. Emptying a scrap records its pieces last first, so that undoing
// re-appends them in their order.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "marks/marks_internal.h"
#include "marks/marks_start.h"
#include "marks/seams.h"
#include "platform/clipboard.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo_kinds.h"
#include "storage/undo_log.h"
#include "storage/undo_record.h"
#include "util/str.h"
#include "velquill/marks.h"

namespace vq::marks {
namespace {

struct Piece {
  int type = 0;
  int start = 0;   // offset of its text in the scrap buffer
  int length = 0;  // its text (a line piece's added line end included)
};

struct Scrap {
  HBUFFER buffer = nullptr;
  std::vector<Piece> pieces;
  int size = 0;  // bytes in the scrap buffer
};

constexpr int kClipboardId = 0xFFFF;  // the owning-scrap field of a clipboard piece

std::vector<Scrap> g_ring;
int g_current = 0;
Scrap g_clip;
bool g_started = false;

struct ClipSettings {
  std::string sep = "\r\n";
  std::string term = "\r\n";
  std::string sepEscaped = "\\r\\n";
  std::string termEscaped = "\\r\\n";
  bool sepOn = true;
  bool termOn = true;
};
ClipSettings g_settings;

uintptr_t g_owner = 0;         // the window that owns the clipboard for the editor, if any
bool g_clipboardOurs = false;  // the clipboard holds what the editor put there
size_t g_renderedHash = 0;     // of the text last rendered without an owner window

BufferState& S() {
  return CurState();
}

std::string ScrapName(int index) {
  return "<scrap " + std::to_string(index) + ">";
}

Scrap MakeScrap(const std::string& name, bool ring) {
  HBUFFER here = CurBuffer();
  Scrap sc;
  sc.buffer = BufCreate(name.c_str(), nullptr, 1);
  if (sc.buffer == nullptr) return sc;
  BufSwitchBuffer(here);
  BufferState& st = StateOf(sc.buffer);
  st.sysFlags |= BUFFER_SYSTEM | BUFFER_PRECIOUS | BUFFER_READ_ONLY;
  st.sysFlags &= ~static_cast<uint32_t>(BUFFER_UNDO);
  if (ring) sc.buffer->kind = kBufferScrap;
  return sc;
}

void DestroyScrap(Scrap& sc) {
  if (sc.buffer != nullptr && IsOnRing(sc.buffer)) {
    StateOf(sc.buffer).sysFlags &= ~static_cast<uint32_t>(BUFFER_PRECIOUS);
    BufDelBuffer(sc.buffer);
  }
  sc = Scrap{};
}

Scrap* ScrapById(int id) {
  if (id == kClipboardId) return &g_clip;
  if (id == 0) return g_ring.empty() ? nullptr : &g_ring[static_cast<size_t>(g_current)];
  if (id - 1 < static_cast<int>(g_ring.size())) return &g_ring[static_cast<size_t>(id - 1)];
  return nullptr;
}

int IdOf(const Scrap* sc) {
  if (sc == &g_clip) return kClipboardId;
  return static_cast<int>(sc - g_ring.data()) + 1;
}

Scrap* CurrentScrap() {
  return g_ring.empty() ? nullptr : &g_ring[static_cast<size_t>(g_current)];
}

// Runs `body` with the scrap buffer current and writable; the edited buffer comes back after.
template <class Body>
void InScrap(Scrap& sc, Body&& body) {
  HBUFFER here = CurBuffer();
  BufSwitchBuffer(sc.buffer);
  BufferState& st = CurState();
  const uint32_t saved = st.sysFlags;
  st.sysFlags &= ~static_cast<uint32_t>(BUFFER_READ_ONLY | BUFFER_UNDO);
  CursorSetPos(EndOfText(), false);
  body();
  CurState().sysFlags =
      (CurState().sysFlags & ~static_cast<uint32_t>(BUFFER_READ_ONLY | BUFFER_UNDO)) |
      (saved & (BUFFER_READ_ONLY | BUFFER_UNDO));
  BufSwitchBuffer(here);
}

// Appends bytes of another buffer ([offset, offset + count) of `source`) to a scrap buffer;
// returns the last byte appended, -1 for none.
int AppendFromBuffer(Scrap& sc, HBUFFER source, int offset, int count) {
  if (count <= 0) return -1;
  int last = -1;
  InScrap(sc, [&] {
    TransferBytesHere(source, offset, count);
    PosSeek(CurState().position);
    last = _PosPrevChar();
  });
  sc.size += count;
  return last;
}

void AppendBytes(Scrap& sc, const char* bytes, int count) {
  if (count <= 0) return;
  InScrap(sc, [&] { InsertBytesHere(reinterpret_cast<const uint8_t*>(bytes), count); });
  sc.size += count;
}

// Takes bytes off the end of a scrap buffer.
void TruncateScrap(Scrap& sc, int to) {
  if (to >= sc.size) return;
  InScrap(sc, [&] {
    const TextPos from = PosFromOffset(to);
    int lineEnds = 0;
    TextDeleteRange(from, EndOfText(), &lineEnds);
    CursorSetPos(EndOfText(), false);
  });
  sc.size = to;
}

void EmptyScrapBuffer(Scrap& sc) {
  InScrap(sc, [&] {
    BufferState& st = CurState();
    TextClearChain(st.firstBlock);
    CursorSetPos(MakeTextPos(st.firstBlock, 0), false);
  });
  sc.size = 0;
  sc.pieces.clear();
}

// The header of a piece record.
void PackHeader(const Piece& p, int scrapId, uint8_t* out) {
  const int32_t values[6] = {p.type, scrapId, p.start, p.length, p.length, p.start + p.length};
  std::memcpy(out, values, sizeof values);
}

// Records a piece (added: 29, removed: 28) with its text, taken from the scrap buffer.
void RecordPiece(int type, Scrap& sc, const Piece& p) {
  if (!UndoQRecordable()) return;
  const int id = IdOf(&sc);
  // The text is read from the scrap buffer into the text store block by block.
  UndoPutStoreRecord(type, [&](UndoStoreWriter& w) {
    uint8_t header[24];
    PackHeader(p, id, header);
    w.Append(header, sizeof header);
    HBUFFER here = CurBuffer();
    BufSwitchBuffer(sc.buffer);
    const TextPos from = PosFromOffset(p.start);
    BlockId b = TextPosBlock(NormalizePos(from));
    int off = TextPosOffset(NormalizePos(from));
    int left = p.length;
    while (left > 0 && b != kNoBlock) {
      const uint8_t* data = VmLockBlock(b);
      const int n = std::min(left, static_cast<int>(VmDesc(b).length) - off);
      if (n > 0) w.Append(data + off, static_cast<size_t>(n));
      VmUnlockBlock(b);
      if (n > 0) left -= n;
      b = VmDesc(b).next;
      off = 0;
    }
    BufSwitchBuffer(here);
  });
}

void AddPiece(Scrap& sc, const Piece& p) {
  sc.pieces.push_back(p);
  RecordPiece(kRecScrapRemoved, sc, p);  // 29: its undo removes the piece again
}

// Empties a scrap for a copy: every piece is recorded (last first), then the buffer is emptied.
void EmptyRecorded(Scrap& sc) {
  for (size_t i = sc.pieces.size(); i-- > 0;) RecordPiece(kRecScrapInserted, sc, sc.pieces[i]);
  EmptyScrapBuffer(sc);
}

// Copies the current selection (exclusive form) into a scrap; false when nothing was copied.
bool CopySelection(Scrap& sc, const Extent& x) {
  const bool clipboard = &sc == &g_clip;
  HBUFFER here = CurBuffer();
  bool any = false;
  bool needsLineEnd = false;
  std::vector<std::pair<int, int>> ranges;  // offsets and lengths, taken before the scrap changes
  std::vector<int> lines;
  EachPiece(
      x,
      [&](TextPos from, TextPos to, int line) {
        const int start = PosOffsetOf(from);
        ranges.emplace_back(start, PosOffsetOf(to) - start);
        lines.push_back(line);
      },
      &needsLineEnd);
  const std::string lineEnd = LineEndOf();
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto [offset, count] = ranges[i];
    if (x.type != SELECTION_COLUMN && count <= 0) continue;
    Piece p;
    p.type = x.type;
    p.start = sc.size;
    int last = AppendFromBuffer(sc, here, offset, count);
    p.length = std::max(count, 0);
    if (x.type == SELECTION_COLUMN && clipboard) {
      const bool lastLine = lines[i] == x.lastLine;
      const std::string& extra = lastLine ? g_settings.term : g_settings.sep;
      if (lastLine ? g_settings.termOn : g_settings.sepOn) {
        AppendBytes(sc, extra.data(), static_cast<int>(extra.size()));
        p.length += static_cast<int>(extra.size());
        if (!extra.empty()) last = static_cast<uint8_t>(extra.back());
      }
    }
    if (last != '\n') {
      if (x.type == SELECTION_LINE) {
        AppendBytes(sc, lineEnd.data(), static_cast<int>(lineEnd.size()));
        p.length += static_cast<int>(lineEnd.size());
      } else {
        AppendBytes(sc, "\n", 1);
      }
    }
    AddPiece(sc, p);
    any = true;
  }
  return any;
}

// Pastes a scrap at the cursor of the current buffer; true when anything was inserted.
bool Paste(Scrap& sc) {
  bool any = false;
  BufferState& s = S();
  for (const Piece& p : sc.pieces) {
    if (p.length <= 0 && p.type != SELECTION_COLUMN) continue;
    const int column = s.column;
    switch (p.type) {
      case SELECTION_LINE: {
        const int line = s.line;
        GoTo(line, 1, true);
        TransferBytesHere(sc.buffer, p.start, p.length);
        GoTo(CurState().line, column, true);
        break;
      }
      case SELECTION_COLUMN: {
        const int line = s.line;
        if (s.columnsPastEnd == 0 && s.linesPastEnd == 0) {
          // A column that falls inside a double-width character: the piece goes behind it, as
          // a column block's edge leaves such a character on the side of its first cell.
          const TextPos edge = EdgeAt(line, column);
          if (edge != NormalizePos(s.position)) GoTo(line, PosColumnOf(edge), true);
        }
        if (p.length > 0) TransferBytesHere(sc.buffer, p.start, p.length);
        bool exists = true;
        LineStart(line + 1, &exists);
        const bool virtualLines = (s.sysFlags & BUFFER_VIRTUAL_LINES) && s.maxVirtualLines > 0;
        if (!exists && !virtualLines) {
          MovEOL();
          InsertBytesHere(reinterpret_cast<const uint8_t*>(LineEndOf()),
                          static_cast<int>(std::strlen(LineEndOf())));
        }
        GoTo(line + 1, column, true);
        break;
      }
      default:
        TransferBytesHere(sc.buffer, p.start, p.length);
        break;
    }
    any = true;
  }
  return any;
}

bool ReadOnlyRefused() {
  if (!(S().sysFlags & BUFFER_READ_ONLY)) return false;
  TriggerEvent(EVENT_EDIT_READ_ONLY, reinterpret_cast<intptr_t>(CurBuffer()));
  return !HaveCurrent() || (S().sysFlags & BUFFER_READ_ONLY) != 0;
}

// Joins the texts of all pieces of a scrap (a line piece with its line end).
std::string JoinedText(Scrap& sc) {
  std::string out;
  HBUFFER here = CurBuffer();
  BufSwitchBuffer(sc.buffer);
  for (const Piece& p : sc.pieces) {
    if (p.length <= 0) continue;
    PosSeek(PosFromOffset(p.start));
    for (int left = p.length; left > 0;) {
      int n = 0;
      const uint8_t* bytes = PosStreamNext(left, &n);
      out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
      left -= n;
    }
  }
  BufSwitchBuffer(here);
  return out;
}

// --- The platform clipboard ---------------------------------------------------------------------

bool ClipboardForeign() {
  if (!platform::IsClipboardTextAvailable()) return false;
  if (g_owner != 0) return platform::GetClipboardOwner() != static_cast<platform::Window>(g_owner);
  if (!g_clipboardOurs) return true;
  std::string text;
  if (!platform::GetClipboardText(&text)) return false;
  return std::hash<std::string>{}(text) != g_renderedHash;
}

// Puts the clipboard scrap on the platform clipboard: with an owner window by delayed
// rendering, otherwise rendered now.
void TakeClipboard() {
  const auto owner = static_cast<platform::Window>(g_owner);
  if (!platform::OpenClipboard(owner)) return;
  platform::EmptyClipboard();
  if (!g_clip.pieces.empty()) {
    if (owner != 0) {
      platform::SetClipboardText(std::string(), true);
    } else {
      const std::string text = JoinedText(g_clip);
      g_renderedHash = std::hash<std::string>{}(text);
      platform::SetClipboardText(text, false);
    }
  }
  platform::CloseClipboard();
  g_clipboardOurs = true;
}

// Records the foreign text on the clipboard (type 40) so that undo can put it back.
void RecordForeign(const std::string& text) {
  UndoPutStoreRecord(kRecClipboard,
                     [&](UndoStoreWriter& w) { w.Append(text.data(), text.size()); });
}

// Brings text another program put on the clipboard into the clipboard scrap.
void BringForeignIn(bool record) {
  const bool foreign = ClipboardForeign();
  const bool ownButEmpty =
      platform::IsClipboardTextAvailable() && !foreign && g_clip.pieces.empty();
  if (!foreign && !ownButEmpty) return;
  std::string text;
  if (!platform::GetClipboardText(&text)) return;
  if (record) RecordForeign(text);
  EmptyRecorded(g_clip);
  if (!text.empty()) {
    Piece p;
    p.type = SELECTION_EXCLUSIVE;
    p.start = 0;
    p.length = static_cast<int>(text.size());
    AppendBytes(g_clip, text.data(), p.length);
    if (text.back() != '\n') AppendBytes(g_clip, "\n", 1);
    AddPiece(g_clip, p);
  }
  TakeClipboard();
}

// --- Undo
// -----------------------------------------------------------------------------------------

struct StoredPiece {
  Piece piece;
  Scrap* scrap = nullptr;
  TextPos text = 0;  // of the piece's text in the text store
};

StoredPiece ReadStored(const UndoEntry& r) {
  StoredPiece out;
  const TextPos at = UndoPayloadPiece(r).at;
  const int length = UndoPayloadPiece(r).length;
  if (length < 24) return out;
  uint8_t header[24] = {};
  int got = 0;
  UndoStoreReadChunks(at, 24, [&](const uint8_t* p, int n) {
    std::memcpy(header + got, p, static_cast<size_t>(n));
    got += n;
  });
  int32_t values[6];
  std::memcpy(values, header, sizeof values);
  out.piece.type = values[0];
  out.piece.length = values[3];
  out.scrap = ScrapById(values[1]);
  out.text = at;
  return out;
}

UndoApplied ApplyInserted(UndoEntry& r) {  // 28: the piece comes back at the end of its scrap
  StoredPiece sp = ReadStored(r);
  if (sp.scrap == nullptr || sp.scrap->buffer == nullptr) return UndoApplied::kPassed;
  Scrap& sc = *sp.scrap;
  Piece p = sp.piece;
  p.start = sc.size;
  int skipped = 0;
  int last = -1;
  std::string chunk;
  UndoStoreReadChunks(sp.text, UndoPayloadPiece(r).length, [&](const uint8_t* bytes, int n) {
    const int skip = std::min(24 - skipped, n);
    skipped += skip;
    if (n > skip) {
      AppendBytes(sc, reinterpret_cast<const char*>(bytes + skip), n - skip);
      last = bytes[n - 1];
    }
  });
  if (last != '\n') AppendBytes(sc, "\n", 1);
  sc.pieces.push_back(p);
  if (&sc == &g_clip) TakeClipboard();
  return UndoApplied::kApplied;
}

UndoApplied ApplyRemoved(UndoEntry& r) {  // 29: the scrap's last piece goes with its text
  StoredPiece sp = ReadStored(r);
  if (sp.scrap == nullptr || sp.scrap->pieces.empty()) return UndoApplied::kPassed;
  Scrap& sc = *sp.scrap;
  const Piece last = sc.pieces.back();
  if (last.length != sp.piece.length || last.type != sp.piece.type) return UndoApplied::kPassed;
  sc.pieces.pop_back();
  TruncateScrap(sc, last.start);
  if (&sc == &g_clip) TakeClipboard();
  return UndoApplied::kApplied;
}

UndoApplied ApplyClipboard(UndoEntry& r) {  // 40: the old clipboard text goes back
  std::string text;
  const UndoPiece stored = UndoPayloadPiece(r);
  UndoStoreReadChunks(stored.at, stored.length, [&](const uint8_t* p, int n) {
    text.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  });
  if (!platform::OpenClipboard(0)) return UndoApplied::kPassed;
  platform::EmptyClipboard();
  if (!text.empty()) platform::SetClipboardText(text, false);
  platform::CloseClipboard();
  g_clipboardOurs = false;
  return UndoApplied::kApplied;
}

UndoApplied ApplyClipboardEmpty(UndoEntry&) {  // 41: the clipboard is emptied
  if (!platform::OpenClipboard(0)) return UndoApplied::kPassed;
  platform::EmptyClipboard();
  platform::CloseClipboard();
  g_clipboardOurs = false;
  return UndoApplied::kApplied;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out.substr(0, 79);
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out.substr(0, 79);
}

int SetString(const char* text, int form, std::string& plain, std::string& escaped) {
  if (!ArgGiven(0) || text == nullptr || *text == '\0') return -1;
  if (!ArgGiven(1)) form = 0;
  const std::string given(text, std::min<size_t>(std::strlen(text), 79));
  if (form != 0) {
    plain = given;
    escaped = Escape(plain);
  } else {
    escaped = given;
    plain = Unescape(escaped);
  }
  return 0;
}

// Copy or cut of the current selection into a scrap (the ring's or the clipboard's).
int CopyTo(Scrap* sc, bool empty, bool cut) {
  if (!HaveCurrent() || sc == nullptr || sc->buffer == nullptr) return -1;
  if (cut && ReadOnlyRefused()) return -1;
  if (MarkQSelType() == 0) return -1;
  const Extent x = SelectionExtent(0);
  if (sc == &g_clip && ClipboardForeign()) {
    std::string text;
    if (platform::GetClipboardText(&text)) RecordForeign(text);
  }
  if (empty) EmptyRecorded(*sc);
  const bool copied = CopySelection(*sc, x);
  if (cut) {
    // The selection is still there: BufDelSelection takes it away with the text.
    BufDelSelection();
  } else {
    MarkRemoveSel();
  }
  if (sc == &g_clip) TakeClipboard();
  return copied ? 0 : -1;
}

int PasteFrom(Scrap* sc) {
  if (!HaveCurrent() || sc == nullptr || sc->buffer == nullptr) return -1;
  if (ReadOnlyRefused()) return -1;
  if (sc->pieces.empty()) return -1;
  Paste(*sc);
  return 0;
}

void ClearScrapSeam() {
  if (Scrap* sc = CurrentScrap()) EmptyScrapBuffer(*sc);
}

}  // namespace

void ScrapStart() {
  if (g_started) return;
  g_started = true;
  g_ring.clear();
  g_ring.push_back(MakeScrap(ScrapName(0), true));
  g_current = 0;
  g_clip = MakeScrap("<clipboard scrap>", false);
  g_settings = ClipSettings{};
  g_clipboardOurs = false;
  UndoRegisterApply(kRecScrapInserted, &ApplyInserted);
  UndoRegisterApply(kRecScrapRemoved, &ApplyRemoved);
  UndoRegisterApply(kRecClipboard, &ApplyClipboard);
  UndoRegisterApply(kRecClipboardEmpty, &ApplyClipboardEmpty);
}

void ScrapReset() {
  if (!g_started) return;
  for (Scrap& sc : g_ring) DestroyScrap(sc);
  DestroyScrap(g_clip);
  g_ring.clear();
  g_current = 0;
  g_owner = 0;
  g_clipboardOurs = false;
  g_started = false;
  for (int t : {kRecScrapInserted, kRecScrapRemoved, kRecClipboard, kRecClipboardEmpty})
    UndoRegisterApply(t, nullptr);
}

}  // namespace vq::marks

namespace vq {
void ScrapClearCurrent() {
  marks::ClearScrapSeam();
}
void ClipboardSetOwner(uintptr_t window) {
  marks::g_owner = window;
}
void ClipboardRender() {
  platform::SetClipboardText(marks::JoinedText(marks::g_clip), false);
}
}  // namespace vq

using namespace vq;
using namespace vq::marks;

int BufCopyToScrap() {
  return CopyTo(CurrentScrap(), true, false);
}

int BufAppendToScrap() {
  return CopyTo(CurrentScrap(), false, false);
}

int BufCutToScrap() {
  return CopyTo(CurrentScrap(), true, true);
}

int BufInsertScrap() {
  return PasteFrom(CurrentScrap());
}

int BufClearScrap() {
  Scrap* sc = CurrentScrap();
  if (sc == nullptr || sc->buffer == nullptr) return -1;
  EmptyScrapBuffer(*sc);
  return 0;
}

HBUFFER BufQScrapBuffer() {
  Scrap* sc = CurrentScrap();
  return sc == nullptr ? nullptr : sc->buffer;
}

int BufQScrapHasText() {
  Scrap* sc = CurrentScrap();
  return sc != nullptr && sc->size > 0 && !sc->pieces.empty() ? 1 : 0;
}

char* ScrapGetStr() {
  Scrap* sc = CurrentScrap();
  if (sc == nullptr || sc->buffer == nullptr) return StrNew("");
  const std::string text = JoinedText(*sc);
  return StrNNew(text.data(), static_cast<int>(text.size()));
}

int ScrapQType() {
  Scrap* sc = CurrentScrap();
  return sc == nullptr || sc->pieces.empty() ? 0 : sc->pieces.back().type;
}

int ScrapSetType(int) {
  return -1;
}

int ScrapQCount() {
  return static_cast<int>(g_ring.size());
}

int ScrapSetCount(int count) {
  if (!ArgGiven(0) || count <= 0 || !g_started) return static_cast<int>(g_ring.size());
  count = std::min(count, 4096);
  const size_t before = g_ring.size();
  while (static_cast<int>(g_ring.size()) < count)
    g_ring.push_back(MakeScrap(ScrapName(static_cast<int>(g_ring.size())), true));
  while (static_cast<int>(g_ring.size()) > count) {
    DestroyScrap(g_ring.back());
    g_ring.pop_back();
  }
  g_current = std::min(g_current, count - 1);
  if (g_ring.size() != before) g_marksSeams.scrapCountChanged(count);
  return static_cast<int>(g_ring.size());
}

int ScrapQCurrent() {
  return g_current;
}

int ScrapSetCurrent(int index) {
  if (!ArgGiven(0) || index < 0 || index >= static_cast<int>(g_ring.size())) return -1;
  const int previous = g_current;
  g_current = index;
  return previous;
}

int ScrapQNext() {
  return g_ring.empty() ? 0 : (g_current + 1) % static_cast<int>(g_ring.size());
}

int ScrapQPrev() {
  const int n = static_cast<int>(g_ring.size());
  return n == 0 ? 0 : (g_current + n - 1) % n;
}

int ScrapNext() {
  const int previous = g_current;
  g_current = ScrapQNext();
  return previous;
}

int ScrapPrev() {
  const int previous = g_current;
  g_current = ScrapQPrev();
  return previous;
}

int ScrapChange(int n) {
  if (!ArgGiven(0)) n = 0;
  const int count = static_cast<int>(g_ring.size());
  const int previous = g_current;
  if (count == 0) return previous;
  g_current = static_cast<int>(((static_cast<int64_t>(g_current) + n) % count + count) % count);
  return previous;
}

int ClipboardCopy() {
  return g_started ? CopyTo(&g_clip, true, false) : -1;
}

int ClipboardAppend() {
  if (!g_started || MarkQSelType() == 0) return -1;
  BringForeignIn(true);
  return CopyTo(&g_clip, false, false);
}

int ClipboardCut() {
  return g_started ? CopyTo(&g_clip, true, true) : -1;
}

int ClipboardPaste() {
  if (!g_started || !HaveCurrent()) return 0;
  BringForeignIn(true);
  if (g_clip.pieces.empty()) return 0;
  PasteFrom(&g_clip);
  return 0;
}

char* ClipboardGetStr() {
  if (!g_started) return StrNew("");
  BringForeignIn(true);
  const std::string text = JoinedText(g_clip);
  return StrNNew(text.data(), static_cast<int>(text.size()));
}

int ClipboardErase() {
  if (!g_started) return -1;
  if (ClipboardForeign()) {
    std::string text;
    if (platform::GetClipboardText(&text)) RecordForeign(text);
  }
  if (!platform::OpenClipboard(static_cast<platform::Window>(g_owner))) return -1;
  platform::EmptyClipboard();
  platform::CloseClipboard();
  EmptyRecorded(g_clip);
  g_clipboardOurs = true;
  return 0;
}

int ClipboardQHasText() {
  return platform::IsClipboardTextAvailable() ? 1 : 0;
}

int ClipboardQType() {
  return g_clip.pieces.empty() ? 0 : g_clip.pieces.back().type;
}

int ClipboardSetType(int) {
  return -1;
}

const char* ClipboardQSepStr(int form) {
  return ArgGiven(0) && form != 0 ? g_settings.sep.c_str() : g_settings.sepEscaped.c_str();
}

const char* ClipboardQTermStr(int form) {
  return ArgGiven(0) && form != 0 ? g_settings.term.c_str() : g_settings.termEscaped.c_str();
}

int ClipboardSetSepStr(const char* text, int form) {
  return SetString(text, form, g_settings.sep, g_settings.sepEscaped);
}

int ClipboardSetTermStr(const char* text, int form) {
  return SetString(text, form, g_settings.term, g_settings.termEscaped);
}

int ClipboardEnableSepStr(int on) {
  if (!ArgGiven(0)) on = 1;
  const int previous = g_settings.sepOn ? 1 : 0;
  g_settings.sepOn = on != 0;
  return previous;
}

int ClipboardEnableTermStr(int on) {
  if (!ArgGiven(0)) on = 1;
  const int previous = g_settings.termOn ? 1 : 0;
  g_settings.termOn = on != 0;
  return previous;
}

int ClipboardQIsSepStrEnabled() {
  return g_settings.sepOn ? 1 : 0;
}

int ClipboardQIsTermStrEnabled() {
  return g_settings.termOn ? 1 : 0;
}
