// The buffer registry: the ring of buffer records, the current, model and system buffers, the
// global current-state copy and the rules for switching it, creation and deletion, enumeration,
// and the change notification bus with the registry's own listeners.
//
// Invariants:
//  1. Every live record is on the ring exactly once; g_list is on the ring (or null when empty).
//  2. While a buffer is current, g_cur is its authoritative state and its record's copy is stale.
//     The two copies share strings and arrays, so only the authoritative copy may free them.
//  3. With no buffer current, g_cur never points at strings or blocks of a destroyed buffer: the
//     destruction of the current buffer re-points them at the registry's own defaults.
//  4. Handles from callers are checked against the ring before they are used.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ground/errors.h"
#include "platform/path.h"
#include "storage/buffer.h"
#include "storage/chain_index.h"
#include "storage/file_buffers.h"
#include "storage/position.h"
#include "storage/tab_stops.h"
#include "storage/text_attributes.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "store/seams.h"
#include "util/str.h"

namespace vq {

namespace {

// This is the authoritative state while g_current is set. With no buffer current it points at the
// registry defaults below.
BufferState g_cur;
// Entry point of the ring; BufCreate, BufFindBuffer and enumeration start from it when no buffer
// is current.
HBUFFER g_list = nullptr;
HBUFFER g_current = nullptr;
HBUFFER g_model = nullptr;
// Null means there is no global backup spec.
char* g_globalBackup = nullptr;
// Makes BufInit and BufShutdown each act only once per cycle.
bool g_initialised = false;

// The registry's own state contents used while no buffer is current.
char* g_defaultTabString = nullptr;
// These belong to the registry and are freed only by BufShutdown, never through a buffer's
// FreeState.
uint16_t* g_defaultStops = nullptr;
BlockId g_defaultChain = kNoBlock;

// A null fn marks an entry removed during a broadcast, to be erased afterwards.
struct Listener {
  int key;
  uint32_t mask;
  BufListener fn;  // null once removed during a broadcast
};
std::vector<Listener> g_listeners;
// While a broadcast runs, removal only nulls entries so that BufBroadcast's index stays valid. The
// outermost broadcast erases them when it ends.
int g_broadcastDepth = 0;

// Handed to the position iterator as a plain function. It reads g_cur on every call, so it follows
// buffer switches without being registered again.
int NextTabOfCurrent(int column) {
  return TabNext(g_cur.tabStops, g_cur.maxTabColumn, column);
}

// With save set, the outgoing buffer's record is refreshed from g_cur first. Switching to null
// clears only owner, so g_cur still shares the old buffer's strings and blocks until
// PointGlobalAtDefaults runs.
void Switch(HBUFFER buffer, bool save) {
  if (g_current != nullptr && save) g_current->state = g_cur;
  g_current = buffer;
  if (buffer != nullptr) {
    g_cur = buffer->state;
  } else {
    g_cur.owner = nullptr;
  }
  SyncIteratorSource();
}

// Needed after Switch(nullptr), so that g_cur no longer refers to anything a Destroy is about to
// free. Flags, line and column are left as they were.
void PointGlobalAtDefaults() {
  g_cur.tabString = g_defaultTabString;
  g_cur.tabStops = g_defaultStops;
  g_cur.tabExpString = nullptr;
  g_cur.tabExpStops = nullptr;
  g_cur.selection = nullptr;
  g_cur.localKeymap = 0;
  g_cur.firstBlock = g_defaultChain;
  g_cur.position = MakeTextPos(g_defaultChain, 0);
}

// A buffer that is its own neighbour is the last one, so the ring becomes empty. g_list moves on
// when it pointed at b.
void Unlink(HBUFFER b) {
  if (b->next == b) {
    g_list = nullptr;
  } else {
    b->prev->next = b->next;
    b->next->prev = b->prev;
    if (g_list == b) g_list = b->next;
  }
  b->next = b->prev = nullptr;
}

// A null `at` is used only for an empty ring, and b becomes a one-element ring.
void InsertAfter(HBUFFER b, HBUFFER at) {
  if (at == nullptr) {
    b->next = b->prev = b;
    g_list = b;
    return;
  }
  b->prev = at;
  b->next = at->next;
  at->next->prev = b;
  at->next = b;
}

void FreeChain(BlockId first) {
  if (first == kNoBlock) return;
  // Each block's attributes are freed while the chain is walked, then the chain itself is freed.
  for (BlockId b = first; b != kNoBlock; b = VmDesc(b).next) AttrFreeChain(b);
  VmFreeChain(first);
}

// The pointers are nulled so the record holds none of the freed strings or arrays.
void FreeState(BufferState& s) {
  StrFree(s.tabString);
  TabStopsFree(s.tabStops);
  StrFree(s.tabExpString);
  TabStopsFree(s.tabExpStops);
  s.tabString = s.tabExpString = nullptr;
  s.tabStops = s.tabExpStops = nullptr;
}

// For the current buffer, Switch saves g_cur into the record first. That makes b->state the only
// live copy, which FreeState below then frees.
void Destroy(HBUFFER b) {
  if (b == g_current) {
    Switch(nullptr, true);
    PointGlobalAtDefaults();
  }
  UndoRelease(b);
  g_storageSeams.releaseMarks(b);
  if (b->state.firstBlock != kNoBlock) ChainDropped(b->state.firstBlock);
  FreeChain(b->state.firstBlock);
  b->state.firstBlock = kNoBlock;
  // A fileSlot of 255 means the buffer holds no file slot.
  if (b->fileSlot != 255) FileSlotFree(b->fileSlot);
  Unlink(b);
  if (b == g_model) g_model = nullptr;
  StrFree(b->name);
  StrFree(b->fileName);
  StrFree(b->outputName);
  StrFree(b->backupSpec);
  FreeState(b->state);
  delete b;
}

// Settings of a new buffer made without a model.
void CompiledInSettings(BufferState& s) {
  // Used when BufCreate finds no model buffer, which is the case while the model itself is being
  // created.
  s.sysFlags = kCompiledInDefaultFlags;
  s.userFlags = 0;
  s.maxVirtualLines = 25;
  s.maxTabColumn = 200;
  s.autoIndentMode = 0;
  s.tabString = StrNew("5 9");
  s.tabStops = TabStopsParse("5 9");
}

// Compares the normalized path exactly with each buffer's fileName. BufCreate refuses a file that
// is already held.
bool FileHeld(const std::string& file) {
  HBUFFER b = g_list;
  if (b == nullptr) return false;
  do {
    if (b->fileName != nullptr && file == b->fileName) return true;
    b = b->next;
  } while (b != g_list);
  return false;
}

// The registry's listener that turns buffer notifications into editor events.
int EventsListener(int, uint32_t code, const void* data) {
  // Triggers one event per notice, taking the first matching bit in the order inserted, deleted,
  // changed, cleared, output name. The lines pair lives on the stack only for the call. The
  // listener always agrees.
  const auto* n = static_cast<const BufNotice*>(data);
  EventLines lines{n->a, n->b};
  if (code & kNoteLinesInserted) {
    TriggerEvent(EVENT_LINES_INSERTED, reinterpret_cast<intptr_t>(&lines));
  } else if (code & kNoteLinesDeleted) {
    TriggerEvent(EVENT_LINES_DELETED, reinterpret_cast<intptr_t>(&lines));
  } else if (code & kNoteLinesChanged) {
    TriggerEvent(EVENT_LINES_CHANGED, reinterpret_cast<intptr_t>(&lines));
  } else if (code & kNoteCleared) {
    TriggerEvent(EVENT_BUFFER_CLEARED, reinterpret_cast<intptr_t>(n->buffer));
  } else if (code & kNoteOutputName) {
    TriggerEvent(EVENT_FILENAME_CHANGED, reinterpret_cast<intptr_t>(n->buffer));
  }
  return 1;
}

// Keeps the current buffer's cursor valid when its block is merged into its predecessor.
int MergeListener(int, uint32_t, const void* data) {
  const auto* m = static_cast<const BlockMergeNotice*>(data);
  // Only the current buffer's position is adjusted. Example: offset 5 in the absorbed block with a
  // merge offset of 120 becomes offset 125 in the survivor.
  if (g_current != nullptr && TextPosBlock(g_cur.position) == m->absorbed) {
    g_cur.position =
        MakeTextPos(m->survivor, TextPosOffset(g_cur.position) + static_cast<int>(m->offset));
  }
  return 1;
}

// The buffer whose file is being loaded: its blocks are first read while it is not current yet.
HBUFFER g_loading = nullptr;

}  // namespace

bool BufStopsAtCtrlZ() {
  // While a file is loading, the new buffer is not yet current, so its record's flags decide.
  if (g_loading != nullptr) return (g_loading->state.sysFlags & BUFFER_CTRL_Z_EOF) != 0;
  return g_current != nullptr && (g_cur.sysFlags & BUFFER_CTRL_Z_EOF) != 0;
}

// --- Internal interface
// ----------------------------------------------------------------------------

BufferState& CurState() {
  return g_cur;
}
HBUFFER CurBuffer() {
  return g_current;
}
bool HaveCurrent() {
  return g_current != nullptr;
}

BufferState& StateOf(HBUFFER buffer) {
  // The handle is not checked here; callers pass buffers from the ring.
  return buffer == g_current ? g_cur : buffer->state;
}

bool IsOnRing(HBUFFER buffer) {
  // A null handle or an empty ring gives false; otherwise the ring is walked once.
  if (buffer == nullptr || g_list == nullptr) return false;
  HBUFFER b = g_list;
  do {
    if (b == buffer) return true;
    b = b->next;
  } while (b != g_list);
  return false;
}

void SyncIteratorSource() {
  TextSource source;
  // With no current buffer, first and cursor are left unset in the source.
  if (g_current != nullptr) {
    source.first = &g_cur.firstBlock;
    source.cursor = &g_cur.position;
    source.isModel = g_current == g_model;
  }
  source.nextTabStop = &NextTabOfCurrent;
  // The tab column is copied by value, so any change to maxTabColumn needs another call.
  source.maxTabColumn = g_cur.maxTabColumn;
  PosSetSource(source);
}

void CopySettings(const BufferState& src, const char* srcBackup, HBUFFER dst) {
  BufferState& d = StateOf(dst);
  // Copying a state onto itself would free the very strings it reads.
  if (&d == &src) return;
  // Takes the low 16 bits except read-only and indent-pending; dst keeps those two bits and its
  // upper 16 bits.
  const uint32_t taken = 0xFFFFu & ~static_cast<uint32_t>(BUFFER_READ_ONLY | BUFFER_INDENT_PENDING);
  d.sysFlags = (d.sysFlags & ~taken) | (src.sysFlags & taken);
  d.userFlags = src.userFlags;
  d.maxVirtualLines = src.maxVirtualLines;
  d.maxTabColumn = src.maxTabColumn;
  d.autoIndentMode = src.autoIndentMode;
  StrFree(d.tabString);
  TabStopsFree(d.tabStops);
  // The tab string is parsed again rather than sharing src's pointers, so dst owns its own arrays.
  // A string that cannot be parsed gives the defaults.
  d.tabStops = TabStopsParse(src.tabString);
  d.tabString = StrNew(d.tabStops ? src.tabString : kDefaultTabString);
  if (d.tabStops == nullptr) d.tabStops = TabStopsDefault();
  StrFree(d.tabExpString);
  TabStopsFree(d.tabExpStops);
  d.tabExpString = nullptr;
  d.tabExpStops = nullptr;
  if (src.tabExpString != nullptr) {
    d.tabExpString = StrNew(src.tabExpString);
    d.tabExpStops = TabStopsParse(src.tabExpString);
    if (d.tabExpStops == nullptr) d.tabExpStops = TabStopsDefault();
  }
  // Compared by pointer, so that passing dst's own spec never frees the string about to be copied.
  if (dst->backupSpec != srcBackup) {
    StrFree(dst->backupSpec);
    dst->backupSpec = srcBackup ? StrNew(srcBackup) : nullptr;
  }
  // maxTabColumn may have changed, and the iterator keeps a copy of it.
  if (dst == g_current) SyncIteratorSource();
}

void BufInit() {
  if (g_initialised) return;
  // Set first because BufQModelBuffer at the end creates the model only once the registry counts
  // as initialised.
  g_initialised = true;
  ChainIndexReset();
  g_cur = BufferState{};
  g_defaultTabString = StrNew(kDefaultTabString);
  g_defaultStops = TabStopsDefault();
  g_defaultChain = VmNewBlock();
  // The defaults must exist before g_cur is pointed at them and before the iterator reads g_cur.
  PointGlobalAtDefaults();
  SyncIteratorSource();
  g_globalBackup = StrNew(kDefaultBackupSpec);
  // The listeners are registered before the model is created, so its creation notice already
  // reaches them.
  BufAddListener(
      kNotifyBuffer,
      kNoteLinesChanged | kNoteLinesInserted | kNoteLinesDeleted | kNoteCleared | kNoteOutputName,
      &EventsListener);
  BufAddListener(kNotifyGlobal, kNoteBlockMerged, &MergeListener);
  BufQModelBuffer();
}

void BufShutdown() {
  if (!g_initialised) return;
  // Saving the current buffer back into its record lets Destroy free its strings through the
  // record.
  Switch(nullptr, true);
  PointGlobalAtDefaults();
  while (g_list != nullptr) Destroy(g_list);
  g_model = nullptr;
  g_listeners.clear();
  StrFree(g_globalBackup);
  g_globalBackup = nullptr;
  StrFree(g_defaultTabString);
  TabStopsFree(g_defaultStops);
  // The default chain is freed only after every buffer is gone.
  VmFreeBlock(g_defaultChain);
  g_defaultTabString = nullptr;
  g_defaultStops = nullptr;
  g_defaultChain = kNoBlock;
  g_cur = BufferState{};
  PosSetSource(TextSource{});
  g_initialised = false;
}

const char* GlobalBackupSpec() {
  return g_globalBackup;
}
void SetGlobalBackupSpec(const char* spec) {
  StrFree(g_globalBackup);
  g_globalBackup = (spec == nullptr || *spec == '\0') ? nullptr : StrNew(spec);
}

// --- The notification bus
// ---------------------------------------------------------------------------

void BufAddListener(int key, uint32_t mask, BufListener listener, bool first) {
  const Listener l{key, mask, listener};
  // With first set, this listener is called ahead of all others registered so far.
  if (first) {
    g_listeners.insert(g_listeners.begin(), l);
  } else {
    g_listeners.push_back(l);
  }
}

void BufRemoveListener(BufListener listener) {
  // Removes every registration of this function, whatever its key.
  for (Listener& l : g_listeners) {
    if (l.fn == listener) l.fn = nullptr;
  }
  if (g_broadcastDepth == 0) std::erase_if(g_listeners, [](const Listener& l) { return !l.fn; });
}

bool BufBroadcast(int key, uint32_t code, const void* data) {
  bool all = true;
  ++g_broadcastDepth;
  for (size_t i = 0; i < g_listeners.size(); ++i) {
    // Copied by value because a listener may add listeners and so reallocate the vector. The size
    // is read on each pass, so listeners added during this broadcast are called too.
    const Listener l = g_listeners[i];
    if (l.fn == nullptr || l.key != key || (l.mask & code) == 0) continue;
    // A refusal does not stop the later listeners from being called.
    if (l.fn(key, code, data) == 0) all = false;
  }
  if (--g_broadcastDepth == 0) std::erase_if(g_listeners, [](const Listener& l) { return !l.fn; });
  return all;
}

bool BufNotify(uint32_t code, HBUFFER buffer, int32_t a, int32_t b) {
  // Only buffer, a and b are filled; the position and text-change fields stay zero.
  BufNotice n;
  n.buffer = buffer;
  n.a = a;
  n.b = b;
  return BufBroadcast(kNotifyBuffer, code, &n);
}

int TriggerEvent(int event, intptr_t data) {
  return g_storeSeams.triggerEvent(event, data);
}

// --- Built-in event handlers
// ----------------------------------------------------------------------

void BufRegisterEventHandlers(BufEventRegistrar registrar) {
  registrar(EVENT_EOL_INSERTED, &bufAutoIndent);
  registrar(EVENT_READY_TO_WRITE, &bufBackup);
  registrar(EVENT_EDIT_READ_ONLY, &bufEditReadOnly);
  registrar(EVENT_INVALID_FILENAME, &bufInvalidFilename);
}

intptr_t bufEditReadOnly(uint32_t, intptr_t data) {
  // The beep comes before any check, so even an invalid handle beeps.
  g_storeSeams.beep();
  // The change is refused: say so, naming the buffer by its file (or its own name).
  auto* b = reinterpret_cast<HBUFFER>(data);
  if (b == nullptr || !BufQIsValidHandle(b) || !(StateOf(b).sysFlags & BUFFER_READ_ONLY)) return 0;
  // The file name is preferred when not empty, then the buffer's name, then an empty string.
  const char* name = b->fileName && *b->fileName ? b->fileName : b->name ? b->name : "";
  const std::string text = "\"" + std::string(name) + "\" is read-only.";
  ErrReportFailure(ReportKind::kMessage, nullptr, text.c_str());
  return 0;
}

// bufBackup and bufInvalidFilename live with file saving (file_buffers.cpp).

}  // namespace vq

using namespace vq;

// --- Creation, deletion, switching
// -------------------------------------------------------------------

HBUFFER BufCreate(const char* name, const char* fileName, int system) {
  WaitCursor wait;
  std::string file;
  if (fileName != nullptr && *fileName != '\0') {
    auto full = NormalizePath(fileName);
    // A path that cannot be normalized, or a file some buffer already holds, gives no buffer.
    if (!full || FileHeld(*full)) return nullptr;
    // Handlers may replace the file name in the list (freeing the old string with StrFree).
    BufReadArgs args{name, StrNew(full->c_str()), system};
    const int refused = TriggerEvent(EVENT_READY_TO_READ, reinterpret_cast<intptr_t>(&args));
    // The handler's string is copied before it is freed; a null from a handler becomes "".
    std::string replaced = args.fileName ? args.fileName : "";
    StrFree(args.fileName);
    if (refused != 0) return nullptr;
    // The replacement name is normalized and checked again only when it differs.
    if (replaced != *full) {
      full = NormalizePath(replaced);
      if (!full || FileHeld(*full)) return nullptr;
    }
    file = *full;
  }
  auto* b = new BufferRecord;
  b->kind = system ? kBufferSystem : kBufferOrdinary;
  b->name = name ? StrNew(name) : nullptr;
  b->fileName = StrNew(file.c_str());
  // An empty file name marks a buffer without a file.
  b->ownedStrings = 15;
  BufferState& s = b->state;
  s.owner = b;
  if (g_model != nullptr) {
    const BufferState& m = StateOf(g_model);
    // Flags start from the compiled-in defaults, then CopySettings brings in the model's low bits.
    // A model marked modified makes every new buffer read-only.
    s.sysFlags = kCompiledInDefaultFlags;
    CopySettings(m, g_model->backupSpec, b);
    if (m.sysFlags & BUFFER_MODIFIED) s.sysFlags |= BUFFER_READ_ONLY;
  } else {
    CompiledInSettings(s);
  }
  // Set for now and cleared below once the first block turns out to hold text.
  s.sysFlags |= BUFFER_PAST_EOLN;
  if (system) s.sysFlags |= BUFFER_SYSTEM;
  // The buffer is on the ring during the load, so a failed load can go through Destroy.
  InsertAfter(b, g_current ? g_current : g_list);

  BlockId first = kNoBlock;
  if (file.empty()) {
    first = VmNewBlock();
  } else {
    ErrActivation act;
    g_loading = b;
    // File-class errors and a full store are reported and unwound. first then stays kNoBlock, and
    // the buffer is destroyed.
    ErrTry(act, ERR_CLASS_FILE, ErrReportAndUnwind, [&] {
      ErrActivation full;  // no room for the file's blocks: no buffer, and the user is told
      ErrTry(full, ERR_STORE_FULL, ErrReportAndUnwind, [&] { first = files::LoadBufferFile(b); });
    });
    g_loading = nullptr;
  }
  if (first == kNoBlock) {
    Destroy(b);
    return nullptr;
  }
  s.firstBlock = first;
  s.position = MakeTextPos(first, 0);
  if (VmDesc(first).length > 0) s.sysFlags &= ~static_cast<uint32_t>(BUFFER_PAST_EOLN);
  // The bus listeners hear of the new buffer before the editor event is triggered.
  BufNotify(kNoteCreated, b);
  TriggerEvent(EVENT_BUFFER_CREATED, reinterpret_cast<intptr_t>(b));
  return b;
}

int BufDelBuffer(HBUFFER buffer) {
  // A null handle means the current buffer. Precious buffers, the model among them, are refused.
  if (buffer == nullptr) buffer = g_current;
  if (!IsOnRing(buffer)) return -1;
  if (StateOf(buffer).sysFlags & BUFFER_PRECIOUS) return -1;
  HBUFFER successor = nullptr;
  if (buffer == g_current) {
    // The successor is chosen while the buffer still exists. Being its own neighbour means it is
    // the only non-system buffer, so there is no successor.
    successor = BufQNext(0);
    if (successor == buffer) successor = nullptr;
  }
  // A handler can refuse the deletion, and it may also delete the buffer itself, hence the second
  // check.
  if (TriggerEvent(EVENT_BUFFER_DELETE, reinterpret_cast<intptr_t>(buffer)) != 0) return -1;
  if (!IsOnRing(buffer)) return -1;  // a handler deleted it meanwhile
  BufNotify(kNoteDeleted, buffer);
  Destroy(buffer);
  if (g_current == nullptr) {
    // The old state was destroyed, so nothing is saved. kNoteCurrent is sent even when no buffer
    // becomes current.
    if (successor != nullptr && IsOnRing(successor)) Switch(successor, false);
    BufNotify(kNoteCurrent, g_current);
    if (g_current != nullptr)
      TriggerEvent(EVENT_BUFFER_CURRENT, reinterpret_cast<intptr_t>(g_current));
  }
  return 0;
}

int BufSetCurrentBuffer(HBUFFER buffer) {
  // A null handle is allowed and leaves no buffer current.
  if (buffer != nullptr && !IsOnRing(buffer)) return -1;
  if (buffer == g_current) return 0;
  // A handler can refuse to let the current buffer go.
  if (g_current != nullptr &&
      TriggerEvent(EVENT_BUFFER_UNCURRENT, reinterpret_cast<intptr_t>(g_current)) != 0)
    return -1;
  if (buffer != nullptr && !IsOnRing(buffer)) return -1;  // deleted by a handler
  BufNotify(kNoteAboutToSwitch, g_current);
  Switch(buffer, true);
  // On ERR_OPEN_FILE the switch has already happened, but no notice or event follows.
  if (g_current != nullptr && files::CheckBufferFile(g_current, true) == ERR_OPEN_FILE) return -1;
  BufNotify(kNoteCurrent, g_current);
  if (g_current != nullptr)
    TriggerEvent(EVENT_BUFFER_CURRENT, reinterpret_cast<intptr_t>(g_current));
  return 0;
}

// Switches with no events or notices. An invalid handle leaves the current buffer as it is, and
// the previous buffer is returned either way.
HBUFFER BufSwitchBuffer(HBUFFER buffer) {
  HBUFFER previous = g_current;
  if (buffer == g_current) return previous;
  if (buffer == nullptr || IsOnRing(buffer)) Switch(buffer, true);
  return previous;
}

HBUFFER BufQCurrentBuffer() {
  return g_current;
}

HBUFFER BufQModelBuffer() {
  // Created on first request. Its kind and flags are set after BufCreate, and the precious flag
  // keeps BufDelBuffer from deleting it.
  if (g_model == nullptr && g_initialised) {
    HBUFFER m = BufCreate("<model>", nullptr, 1);
    if (m != nullptr) {
      m->kind = kBufferModel;
      m->state.sysFlags |= kModelFlags;
      g_model = m;
    }
  }
  return g_model;
}

HBUFFER BufQList() {
  return g_list;
}

int BufSetModelBuffer() {
  if (g_current == nullptr || g_model == nullptr || g_current == g_model) return 0;
  // Copies the current settings into the model, which new buffers then take over.
  CopySettings(g_cur, g_current->backupSpec, g_model);
  return 0;
}

int BufSetAttributes(HBUFFER buffer) {
  // Scrap buffers are refused.
  if (g_current == nullptr || !IsOnRing(buffer) || buffer->kind == kBufferScrap) return -1;
  CopySettings(g_cur, g_current->backupSpec, buffer);
  return 0;
}

// --- Ring queries
// ------------------------------------------------------------------------------------

namespace {
bool IsSystemBuffer(HBUFFER b) {
  return (StateOf(b).sysFlags & BUFFER_SYSTEM) != 0;
}

HBUFFER Neighbour(int all, bool forward) {
  if (g_current == nullptr) return nullptr;
  auto step = [&](HBUFFER b) { return forward ? b->next : b->prev; };
  // With all set, the adjacent buffer is returned even if it is a system buffer.
  if (all) return step(g_current);
  for (HBUFFER b = step(g_current);; b = step(b)) {
    // When the current buffer is the only non-system one, the walk comes back to it and returns
    // it. Null comes only when the current buffer is itself a system buffer.
    if (!IsSystemBuffer(b)) return b;
    if (b == g_current) return nullptr;
  }
}
}  // namespace

HBUFFER BufQNext(int all) {
  return Neighbour(all, true);
}
HBUFFER BufQPrev(int all) {
  return Neighbour(all, false);
}

int BufQIsValidHandle(HBUFFER buffer) {
  // Only a missing argument means the current buffer; an explicit null is invalid.
  if (!ArgGiven(0)) buffer = g_current;
  return IsOnRing(buffer) ? 1 : 0;
}

int BufQIsSystem(HBUFFER buffer) {
  if (buffer == nullptr) buffer = g_current;
  return IsOnRing(buffer) && IsSystemBuffer(buffer) ? 1 : 0;
}

int BufQBufferCount() {
  // Gives 0 whenever no buffer is current, even if the ring holds buffers.
  if (g_current == nullptr) return 0;
  int count = 0;
  HBUFFER b = g_list;
  do {
    if (!IsSystemBuffer(b)) ++count;
    b = b->next;
  } while (b != g_list);
  return count;
}

int BufQModifiedCount(int all) {
  if (g_list == nullptr) return 0;
  int count = 0;
  HBUFFER b = g_list;
  do {
    const bool modified = (StateOf(b).sysFlags & BUFFER_MODIFIED) != 0;
    // A modified system buffer counts only when all is set and it is the current one.
    if (modified && (!IsSystemBuffer(b) || (all && b == g_current))) ++count;
    b = b->next;
  } while (b != g_list);
  return count;
}

HBUFFER BufFindBuffer(const char* name, int byBufferName, int includeSystem) {
  // The search follows the ring from the current buffer, so the match nearest after it wins.
  HBUFFER start = g_current ? g_current : g_list;
  if (start == nullptr) return nullptr;
  std::string full;
  if (!byBufferName && name != nullptr) {
    if (auto normal = NormalizePath(name)) full = *normal;
  }
  HBUFFER b = start;
  do {
    if (includeSystem || !IsSystemBuffer(b)) {
      if (byBufferName) {
        // By buffer name, a null name matches a buffer that has no name.
        if (name == nullptr ? b->name == nullptr
                            : b->name != nullptr && std::strcmp(b->name, name) == 0)
          return b;
      } else if (name == nullptr) {
        return b;
      } else if (std::strcmp(b->fileName, name) == 0 || (!full.empty() && full == b->fileName)) {
        return b;
      }
    }
    b = b->next;
  } while (b != start);
  return nullptr;
}

int BufEnumerate(const char* command, BufEnumProc callback, int flags) {
  // A command string can only give a number, never a procedure: by name the command runs.
  if (g_storageSeams.argCount() >= 0) callback = nullptr;
  if (callback == nullptr && g_storageSeams.runCommand == StorageSeams::NoCommand)
    return 0;  // no command can run
  // Flag bit 1 starts at the current buffer, bit 2 includes system buffers, and bit 4 switches
  // without events or notices.
  HBUFFER start = (flags & 1) && g_current ? g_current : g_list;
  if (start == nullptr) return 1;
  // The callbacks may create and delete buffers: walk a snapshot and check each handle.
  std::vector<HBUFFER> ring;
  HBUFFER b = start;
  do {
    ring.push_back(b);
    b = b->next;
  } while (b != start);
  HBUFFER before = g_current;
  const bool bare = (flags & 4) != 0;
  for (HBUFFER each : ring) {
    if (!IsOnRing(each)) continue;
    if (each->kind == kBufferModel || each->kind == kBufferScrap) continue;
    if (IsSystemBuffer(each) && !(flags & 2)) continue;
    if (bare) {
      BufSwitchBuffer(each);
    } else {
      BufSetCurrentBuffer(each);
    }
    // A result of 0 from the callback or command stops the walk.
    const int result = callback ? callback(command) : g_storageSeams.runCommand(command);
    if (result == 0) break;
  }
  // The previous current buffer is restored unless it was deleted meanwhile. An enumeration begun
  // with none current switches back to none.
  if (before == nullptr || IsOnRing(before)) {
    if (bare) {
      BufSwitchBuffer(before);
    } else {
      BufSetCurrentBuffer(before);
    }
  }
  return 1;
}
