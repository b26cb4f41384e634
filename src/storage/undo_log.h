// The undo log's storage, shared by the recorder (undo_log.cpp) and the playback (undo_apply.cpp):
// the per-buffer log and text-store chains, the record framing, the attribute table, and walking
// records forward and backward.
//
// A record in the log:
//
//   byte 0   type (bits 0-5) | group bit (0x80)
//   byte 1   operand, or the payload length n for types with a payload
//   n bytes  payload                                          } types with a payload only
//   0/1      pad byte, so that the trailer starts even        }
//   2 bytes  trailer: type 2 | group bit, n + pad             }
//
// Every record starts at an even offset, so a block's unused tail is filled with pairs of filler
// bytes (type 1) when the next record does not fit; a record never spans two blocks.
#pragma once

#include <cstdint>
#include <string>

#include "storage/buffer.h"
#include "store/block_store.h"

namespace vq {

struct LogPos {
  BlockId block = kNoBlock;
  int offset = 0;
  bool operator==(const LogPos&) const = default;
};

// The bookkeeping of one buffer's undo history (the buffer record's `undo` field points at it).
struct UndoLog {
  BlockId logFirst = kNoBlock;
  int capacity = BLOCK_SIZE;
  LogPos end;   // behind the newest record
  LogPos undo;  // records before it are in force, records behind it have been undone
  BlockId storeFirst = kNoBlock;
  int storeCapacity = BLOCK_SIZE;
  LogPos storeEnd;
  bool hasSavePoint = false;
  LogPos savePoint;              // the newest save record
  bool beforeSavePoint = false;  // the buffer's text is not the one last saved
  uint8_t nextGroup = 0;         // group bit (0 or 0x80) that the next record will carry
};

// Record types.
enum : uint8_t {
  kRecFiller = 1,
  kRecTrailer = 2,
  kRecCursorBig = 3,
  kRecMark = 4,
  kRecSelection = 5,
  kRecMaxVirtual = 6,
  kRecFlags = 7,
  kRecUserFlags = 8,
  kRecTabString = 9,
  kRecMaxTabColumn = 10,
  kRecBoundary = 11,
  kRecOvertype = 12,
  kRecColour = 13,
  kRecViewMode = 14,
  kRecSave = 15,
  kRecLevelClosed = 16,
  kRecLevelOpened = 17,
  kRecCharDeleted = 18,
  kRecCharInserted = 19,
  kRecBytesDeleted = 20,
  kRecBytesInserted = 21,
  kRecTextDeleted = 22,
  kRecTextInserted = 23,
  kRecColumnsPlus = 24,
  kRecColumnsMinus = 25,
  kRecLinesPlus = 26,
  kRecLinesMinus = 27,
  kRecScrapInserted = 28,
  kRecScrapRemoved = 29,
  kRecStackPopped = 30,
  kRecStackPushed = 31,
  kRecSelRemoved = 32,
  kRecSelBegun = 33,
  kRecSelResumed = 34,
  kRecSelEnded = 35,
  kRecTyped = 36,
  kRecBackspaced = 37,
  kRecFilled = 38,
  kRecUnfilled = 39,
  kRecClipboard = 40,
  kRecClipboardEmpty = 41,
  kRecReplaced = 42,
  kRecReplacing = 43,
  kRecTypeCount = 44,
};

// Attribute bits per type.
enum : uint8_t {
  kAttrMerge = 0x01,
  kAttrInverse = 0x20,  // t and t ^ 1 undo each other
  kAttrStore = 0x40,    // the payload names a piece of the text store
  kAttrPayload = 0x80,
};
uint8_t RecordAttributes(int type);
// Payload length of a type with a fixed payload (0 for inline byte runs and types without one).
int RecordPayloadSize(int type);

inline constexpr uint8_t kGroupBit = 0x80;
inline constexpr int kTypeMask = 0x3F;

// One record read out of the log (the payload is copied, the log may move meanwhile).
struct Record {
  LogPos at;     // its first byte
  LogPos after;  // behind its trailer
  int type = 0;
  uint8_t group = 0;
  int operand = 0;  // byte 1
  int length = 0;   // payload bytes
  uint8_t payload[256] = {};
};

UndoLog* LogOf(HBUFFER buffer);
UndoLog* CurrentLog();

// Position behind the record just before `pos`, skipping fillers and block starts backward; and
// the position of the next record at or after `pos`, skipping fillers and block ends forward.
LogPos SkipBack(LogPos pos);
LogPos SkipForward(const UndoLog& log, LogPos pos);
// The record that ends at `pos` (after SkipBack) / starts at `pos` (after SkipForward); false at
// the start / end of the log.
bool RecordBefore(const UndoLog& log, LogPos pos, Record* out);
bool RecordAt(const UndoLog& log, LogPos pos, Record* out);
// Rewrites a record's type byte (the group bit is kept) and its payload in place.
void RewriteRecord(const Record& record, int type);
// Byte index of a log position counted from the start of the log.
int LogIndex(const UndoLog& log, LogPos pos);

// The text store: reading a piece, and replacing bytes of a piece in place.
std::string StoreRead(TextPos at, int count);
// The position `count` bytes further on in the text store.
TextPos StoreAdvance(TextPos at, int count);
void StoreWrite(TextPos at, const std::string& bytes);

// Payload fields (little-endian 32-bit values).
// A piece of the text store named by a payload: its position (8 bytes) and length (4 bytes).
inline constexpr int kPieceBytes = 12;
struct StorePiece {
  TextPos at = 0;
  int32_t length = 0;
};
StorePiece PieceOf(const Record& record, int n);
void SetPieceLength(Record& record, int n, int32_t length);
int32_t PayloadInt(const Record& record, int index);
void SetPayloadInt(Record& record, int index, int32_t value);

// Writes the record of one change into the current buffer's log (the body of UndoRecord).
struct UndoData;
void UndoRecordChange(int kind, const UndoData& data);

// State shared by recorder and playback.
bool& UndoInProgressFlag();

}  // namespace vq
