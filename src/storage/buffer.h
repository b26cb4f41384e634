// The buffer registry's internal side: the buffer record and its state record, the global
// current-state copy and the change notification bus. What the registry asks of the subsystems
// built later (the interpreter's argument count, scrap, marks) goes through storage/seams.h.
#pragma once

#include <cstdint>

#include "storage/seams.h"
#include "store/block_store.h"
#include "store/seams.h"
#include "velquill/storage.h"

namespace vq {

// The editing state of one buffer. While the buffer is current the authoritative copy is the
// global current-state record (CurState()); the copy in its record is stale. The record is copied
// as a whole: the strings and arrays it points at are shared by both copies, never duplicated.
struct BufferState {
  HBUFFER owner = nullptr;
  void* selection = nullptr;
  int32_t line = 1;
  int32_t column = 1;
  TextPos position = 0;
  int32_t maxTabColumn = 200;
  char* tabString = nullptr;
  uint16_t* tabStops = nullptr;  // interval, last stop, the stops, 0
  uint32_t localKeymap = 0;      // the buffer's local keymap handle (0: none)
  BlockId firstBlock = kNoBlock;
  uint32_t sysFlags = 0;
  uint32_t userFlags = 0;
  int32_t linesPastEnd = 0;
  int32_t columnsPastEnd = 0;
  int32_t maxVirtualLines = 25;
  int32_t autoIndentMode = 0;
  char* tabExpString = nullptr;
  uint16_t* tabExpStops = nullptr;
};

enum BufferKind : int32_t {
  kBufferOrdinary = 0,
  kBufferSystem = 1,
  kBufferModel = 2,
  kBufferScrap = 3,
};

}  // namespace vq

// The buffer record; HBUFFER is its address. All live records are on one circular ring.
struct BufferRecord {
  BufferRecord* next = nullptr;
  BufferRecord* prev = nullptr;
  int32_t kind = vq::kBufferOrdinary;
  char* name = nullptr;        // may be null
  char* fileName = nullptr;    // full path; empty for a buffer without a file
  char* outputName = nullptr;  // null = none
  char* backupSpec = nullptr;  // null = the global one
  uint32_t ownedStrings = 0;   // every string above is allocated separately: always 15
  uint8_t fileSlot = 255;
  void* undo = nullptr;   // the undo log's bookkeeping
  void* marks = nullptr;  // the marks' bookkeeping
  vq::BufferState state;
};

namespace vq {

inline constexpr uint32_t kCompiledInDefaultFlags = BUFFER_VIRTUAL_LINES | BUFFER_USE_TABS |
                                                    BUFFER_AUTO_INDENT | BUFFER_UNIX_EOL |
                                                    BUFFER_BACKUP | BUFFER_UNDO;
inline constexpr uint32_t kModelFlags = BUFFER_SYSTEM | BUFFER_PRECIOUS | BUFFER_READ_ONLY;

// --- The registry
// --------------------------------------------------------------------------------- Starts the
// registry once: default current state, the model buffer "<model>", the global backup spec, the
// registry's listeners. The store must be running.
void BufInit();
// Destroys every buffer (the model included), removes every listener and forgets the built-in
// handler registration, so that BufInit can run again (tests, exit).
void BufShutdown();

BufferState& CurState();
HBUFFER CurBuffer();
bool HaveCurrent();
// The state of a buffer: the global copy while it is current, its record's otherwise.
BufferState& StateOf(HBUFFER buffer);
bool IsOnRing(HBUFFER buffer);
// Copies the settings of a state (flags but read-only and indent-pending, user flags, limits,
// auto-indent mode, tab strings re-parsed, backup spec) into a buffer.
void CopySettings(const BufferState& src, const char* srcBackup, HBUFFER dst);
// The global backup specification at start-up: the whole file name with ".bak" added, so that
// files that differ only in their extension (notes.txt, notes.md) never share a backup.
inline constexpr const char* kDefaultBackupSpec = "%b%e.bak";
// The global backup specification (kDefaultBackupSpec at start-up; null = none).
const char* GlobalBackupSpec();
void SetGlobalBackupSpec(const char* spec);
// Sets or clears bits of the current state's flags: with a current buffer, a change writes undo
// kind 4 (old flags, mask) and sends notification 32 with the mask.
void BufChangeFlags(uint32_t mask, bool on);
// Re-points the position iterator at the current state (after a switch or a tab change).
void SyncIteratorSource();

// --- The change notification bus -----------------------------------------------------------------
// Key 1 carries buffer changes, key 0 news that is not about one buffer.
enum : int { kNotifyGlobal = 0, kNotifyBuffer = 1 };
enum : uint32_t {
  kNoteCreated = 1,
  kNoteDeleted = 2,
  kNoteCurrent = 4,
  kNoteAboutToWrite = 8,
  kNoteTabs = 16,
  kNoteSysFlags = 32,
  kNoteVirtualLines = 64,
  kNoteName = 128,
  kNoteLinesChanged = 256,
  kNoteLinesInserted = 512,
  kNoteLinesDeleted = 1024,
  kNoteCleared = 2048,
  kNoteOutputName = 4096,
  kNoteReread = 0x4000,
  kNoteAboutToSwitch = 8192,
  kNoteTextChanged = 0x8000,
};
enum : uint32_t { kNoteBlockMerged = 1, kNoteCommandLoop = 2, kNoteIdle = 4 };

// Data of a key-1 notification. a, b: code 32 the changed bits; 256, 512, 1024 the first line and
// the number of lines. The text-change fields are filled for code 0x8000 only.
struct BufNotice {
  HBUFFER buffer = nullptr;
  int32_t a = 0;
  int32_t b = 0;
  TextPos position = 0;
  int32_t line = 0;
  int32_t column = 0;
  int32_t bytes = 0;     // positive inserted, negative deleted
  int32_t lineEnds = 0;  // line ends inserted or deleted
};
// Data of the key-0 block-merged notification: the absorbed block's text now starts at `offset`
// of the surviving block.
struct BlockMergeNotice {
  BlockId absorbed;
  BlockId survivor;
  int32_t offset;
};

// A listener answers non-zero to agree; `data` points at a BufNotice (key 1), a BlockMergeNotice
// (key 0, code 1) or nothing.
using BufListener = int (*)(int key, uint32_t code, const void* data);
void BufAddListener(int key, uint32_t mask, BufListener listener, bool first = false);
void BufRemoveListener(BufListener listener);
// Calls every listener of the key whose mask has a bit of code, in order; true only if all agree.
bool BufBroadcast(int key, uint32_t code, const void* data);
bool BufNotify(uint32_t code, HBUFFER buffer, int32_t a = 0, int32_t b = 0);

// Events are triggered through g_storeSeams.triggerEvent; the data of events with two values
// points at this pair.
struct EventLines {
  int32_t first;
  int32_t count;
};
int TriggerEvent(int event, intptr_t data);
// Data of EVENT_READY_TO_READ from BufCreate: a handler may replace fileName (a string from
// StrNew; it frees the old one with StrFree).
struct BufReadArgs {
  const char* name;
  char* fileName;
  int system;
};

// True when the current buffer's text ends at its first Ctrl-Z byte (BUFFER_CTRL_Z_EOF): what the
// store's seam currentBufferStopsAtCtrlZ is wired to.
bool BufStopsAtCtrlZ();

// The editor's own handlers of buffer events. The event system registers them at start-up by
// calling BufRegisterEventHandlers with its procedure-registration function.
using BufEventProc = intptr_t (*)(uint32_t event, intptr_t data);
using BufEventRegistrar = void (*)(uint32_t event, BufEventProc proc);
void BufRegisterEventHandlers(BufEventRegistrar registrar);
intptr_t bufAutoIndent(uint32_t event, intptr_t data);
intptr_t bufEditReadOnly(uint32_t event, intptr_t data);
intptr_t bufBackup(uint32_t event, intptr_t data);
intptr_t bufInvalidFilename(uint32_t event, intptr_t data);

}  // namespace vq
