// The one entry point through which every change of a buffer is recorded for undo. Editing and
// the property setters call UndoRecord with the kind of change and its data; the undo log fills
// the body in. Until then a recorder may be installed (tests observe the records through it).
#pragma once

#include <cstdint>

#include "store/block_store.h"

namespace vq {

enum UndoKind : int {
  kUndoLevelOpened = 0,    // a: the new playback level
  kUndoCursor = 1,         // a, b: old line and column
  kUndoDelete = 2,         // a, b: start and end of the range about to be deleted
  kUndoInsert = 3,         // a, b: start and end of the inserted text (after the insertion)
  kUndoFlags = 4,          // a: old flags word, b: the mask
  kUndoUserFlags = 5,      // a: old value, b: the changed bits
  kUndoMaxVirtual = 6,     // a: old value
  kUndoTabString = 7,      // s1: old string, s2: new string
  kUndoScrapRemoved = 8,   // a piece removed from a scrap
  kUndoScrapAdded = 9,     // a piece added to a scrap
  kUndoMark = 10,          // a mark or position-stack entry changed
  kUndoStackPopped = 11,   // a position-stack entry popped or dropped
  kUndoStackPushed = 12,   // a position-stack entry pushed
  kUndoSelRemoved = 13,    // selection removed
  kUndoSelResumed = 14,    // selection resumed
  kUndoSelEnded = 15,      // selection ended
  kUndoSelBegun = 16,      // selection begun
  kUndoSelChanged = 17,    // selection adjusted, normalised or swapped
  kUndoChar = 18,          // a: the byte
  kUndoBackspace = 19,     // a: the byte
  kUndoUnfill = 20,        // a, b: start and end of the white space about to be removed
  kUndoFill = 21,          // a, b: start and end of the inserted white space
  kUndoMaxTabColumn = 22,  // a: old value
  kUndoClipboard = 23,     // clipboard text taken over or emptied
  kUndoClipboardEmpty = 24,
  kUndoReplace = 25,   // a, b: start and end of the inserted text, c: end of the text to delete
  kUndoBoundary = 26,  // macro playback boundary
  kUndoOvertype = 27,  // a: the old byte
  kUndoColour = 28,    // a colour attribute replaced
  kUndoViewMode = 29,  // the hex view's low-nibble mode toggled by a window change
  kUndoSavePoint = 30,
  kUndoLevelClosed = 0x7FFF,  // a: the playback level closed
};

// a, b and c hold positions for the range kinds, so they are as wide as a TextPos.
struct UndoData {
  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;
  const char* s1 = nullptr;
  const char* s2 = nullptr;
};

void UndoRecord(int kind, const UndoData& data);

// Observer called with every record (null = none).
using UndoObserver = void (*)(int kind, const UndoData& data);
void UndoSetObserver(UndoObserver observer);

}  // namespace vq
