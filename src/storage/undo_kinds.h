// The seam through which subsystems built above the undo log (marks, the position stack,
// selections, scraps, the clipboard, colours) keep their own records in a buffer's log: they write
// records of their types at the end of the current step, and register the function that applies a
// record of their type when a step is undone or redone. The undo code never looks inside their
// payloads; a record of a type nobody registered is passed over by the walk.
//
// An apply function works like the built-in ones: it changes the editor's state as the record
// says and rewrites the record in place into what the opposite direction must apply (a stored old
// value swapped with the present one). For a self-inverting pair of types (t and t ^ 1, attribute
// 0x20) the walk flips the type itself after a successful apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "store/block_store.h"

namespace vq {

// One record during a walk. `type` is its type before the walk flips it; payload and operand may
// be rewritten by the apply function and are written back into the log.
struct UndoEntry {
  int type = 0;
  int operand = 0;
  uint8_t* payload = nullptr;
  int length = 0;
  bool redo = false;
};

enum class UndoApplied {
  kApplied,  // the record changed something and was turned around
  kPassed,   // nothing to do: the walk goes on over it
  kStop,     // the record cannot be applied here: the step ends before it
};
using UndoApplyFn = UndoApplied (*)(UndoEntry& entry);

// Registers (or, with nullptr, removes) the apply function of a record type. Types that the undo
// log applies itself (text, cursor, flags, settings, levels) cannot be taken over; false then.
bool UndoRegisterApply(int type, UndoApplyFn apply);
UndoApplyFn UndoQApply(int type);

// True when a record written now would be kept: recording is on, no undo runs, and the current
// buffer has BUFFER_UNDO.
bool UndoQRecordable();

// Writes a record of `type` at the end of the current step of the current buffer's log (undone
// records behind the undo position are discarded first). A type with a payload takes `length`
// bytes of `payload` (its fixed size when it has one); other types take the operand byte.
// Nothing happens when UndoQRecordable() is false.
void UndoPutRecord(int type, int operand, const void* payload = nullptr, int length = 0);

// Collects the bytes of one text-store piece while a store record is being written.
class UndoStoreWriter {
 public:
  virtual void Append(const void* bytes, size_t count) = 0;

 protected:
  ~UndoStoreWriter() = default;
};
// Writes a record whose payload names a piece of the text store: `fill` appends the piece's bytes
// (in as many calls as it likes, so a long text never needs one allocation), and the payload
// becomes the piece (its 64-bit position, its 32-bit length: 12 bytes) followed by the extra
// 32-bit values (UndoPayloadInt indexes 3, 4, ...).
void UndoPutStoreRecord(int type, const std::function<void(UndoStoreWriter&)>& fill,
                        std::initializer_list<int32_t> extra = {});

// Hands a text-store piece to `sink` block by block.
void UndoStoreReadChunks(TextPos at, int count,
                         const std::function<void(const uint8_t* bytes, int count)>& sink);

// The text-store piece at the start of a store record's payload.
struct UndoPiece {
  TextPos at = 0;
  int32_t length = 0;
};
UndoPiece UndoPayloadPiece(const UndoEntry& entry);

// The 32-bit little-endian values of a payload.
int32_t UndoPayloadInt(const UndoEntry& entry, int index);
void UndoSetPayloadInt(UndoEntry& entry, int index, int32_t value);

}  // namespace vq
