// The one entry point through which every change of a buffer is recorded for undo. Editing and
// the property setters call UndoRecord with the kind of change and its data; the undo log fills
// the body in. Until then a recorder may be installed (tests observe the records through it).
#pragma once

#include <cstdint>

#include "storage/block_store.h"

namespace vq {

enum UndoKind : int {
  kUndoCursor = 1,         // a, b: old line and column
  kUndoDelete = 2,         // a, b: start and end of the range about to be deleted
  kUndoInsert = 3,         // a, b: start and end of the inserted text (after the insertion)
  kUndoFlags = 4,          // a: old flags word, b: the mask
  kUndoUserFlags = 5,      // a: old value, b: the changed bits
  kUndoMaxVirtual = 6,     // a: old value
  kUndoTabString = 7,      // s1: old string, s2: new string
  kUndoChar = 18,          // a: the byte
  kUndoBackspace = 19,     // a: the byte
  kUndoFill = 21,          // a, b: start and end of the inserted white space
  kUndoMaxTabColumn = 22,  // a: old value
  kUndoReplace = 25,       // a, b: start and end of the inserted text, c: end of the text to delete
  kUndoOvertype = 27,      // a: the old byte
};

struct UndoData {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  const char* s1 = nullptr;
  const char* s2 = nullptr;
};

void UndoRecord(int kind, const UndoData& data);

// Observer called with every record (null = none).
using UndoObserver = void (*)(int kind, const UndoData& data);
void UndoSetObserver(UndoObserver observer);

}  // namespace vq
