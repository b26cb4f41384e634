// The undo log's interface inside the editor: command grouping for the command dispatch and batch
// mode, macro playback levels for the keyboard layer, the save point for file saving, the recording
// switch for selection swaps, and the release of a buffer's history. Changes are recorded through
// UndoRecord (storage/undo_record.h); BufUndo and BufRedo play the log back.
//
// How a caller makes one undo step of one command:
//
//   UndoBeginCommand();      // before the command runs (key, menu, toolbar, batch line)
//   ... run the command ...  // every change it makes joins the same step
//   UndoEndCommand();        // after it, also when it failed or raised an error
//
// or, scoped: `UndoCommandScope step;` around the call. Commands nest (a command that runs other
// commands stays one step); only the outermost end closes the step. Changes made outside any
// command are each a step of their own.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "velquill/storage.h"

namespace vq {

// --- Command grouping -------------------------------------------------------------------------
void UndoBeginCommand();
void UndoEndCommand();
// The nesting depth of commands; -1 while grouping is switched off (UndoSetGroupDepth(-1)).
int UndoQGroupDepth();
void UndoSetGroupDepth(int depth);

struct UndoCommandScope {
  UndoCommandScope() { UndoBeginCommand(); }
  // While an error unwinds, closing the step must not raise a second one (that would end the
  // program): such an error is dropped, the first one goes on.
  ~UndoCommandScope() {
    if (std::uncaught_exceptions() == 0) {
      UndoEndCommand();
      return;
    }
    try {
      UndoEndCommand();
    } catch (...) {
    }
  }
  UndoCommandScope(const UndoCommandScope&) = delete;
  UndoCommandScope& operator=(const UndoCommandScope&) = delete;
};

// --- Macro playback ---------------------------------------------------------------------------
// A played-back keystroke macro opens a level before its first key and closes it after its last:
// everything it changed is then undone by one BufUndo. Levels nest up to 255.
void UndoPlaybackBegin();
void UndoPlaybackEnd();
int UndoQPlaybackLevel();

// --- Saving -----------------------------------------------------------------------------------
// After a successful save of the current buffer: with SYSFLAG_UNDO_PAST_SAVE a save point is
// recorded (undoing past it marks the buffer modified again, redoing back to it clean); without
// it the log is cleared.
void UndoBufferSaved();
// Records a save point in the current buffer's log regardless of the system flag.
void UndoRecordSavePoint();

// --- Recording switch -------------------------------------------------------------------------
// Off only around a cursor move whose state an earlier record already holds (selection swaps).
void UndoSetRecording(bool on);
bool UndoQRecording();

// Frees a buffer's log and text store (the buffer is being cleared, re-read or destroyed).
void UndoRelease(HBUFFER buffer);

// --- Inspection (tests) -----------------------------------------------------------------------
// The record types of the current buffer's log from its start up to its end, fillers and trailers
// skipped, with the group bit (0x80) kept; `undoIndex` receives how many lie before the undo
// position.
struct UndoLogDump {
  std::vector<uint8_t> types;
  std::vector<uint8_t> operands;  // byte 1 of each record
  int undoIndex = 0;
};
UndoLogDump UndoDumpLog();

}  // namespace vq
