// A fixture for the search tests: the editor's start-up with buffers, events, marks and the
// interpreter, one current buffer, and helpers that lay out its text (in chosen blocks, so that
// matches cross block edges) and read it back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ground/errors.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "store/block_store.h"
#include "support/started.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/util.h"

namespace vq::test {

class SearchFixture : public ::testing::Test {
 protected:
  SearchFixture() {
    buffer_ = BufCreate("test", nullptr, 0);
    BufSetCurrentBuffer(buffer_);
    BufSetTabStr("9 17");
  }

  // Replaces the text; the cursor goes to its start and the undo log is emptied.
  void Lay(const std::string& text) {
    BufClear();
    for (size_t at = 0; at < text.size(); at += 1 << 20) {
      const size_t n = std::min<size_t>(text.size() - at, 1 << 20);
      BufInsertStrN(text.data() + at, static_cast<int>(n));
    }
    CursorSetPos(MakeTextPos(CurState().firstBlock, 0), false);
    BufClearUndo();
  }

  // Replaces the text with these blocks (fewer than the chain summary's threshold).
  void LayBlocks(const std::vector<std::string>& blocks) {
    Lay("");
    BufferState& s = CurState();
    BlockId prev = kNoBlock;
    for (const std::string& text : blocks) {
      const BlockId id = prev == kNoBlock ? s.firstBlock : VmNewBlock();
      VmBlockForWrite(id);
      uint8_t* data = VmBlockData(id);
      std::copy(text.begin(), text.end(), data);
      VmDesc(id).length = static_cast<int16_t>(text.size());
      VmDesc(id).newlineCount = static_cast<int16_t>(std::count(text.begin(), text.end(), '\n'));
      if (prev != kNoBlock) {
        VmDesc(prev).next = id;
        VmDesc(id).prev = prev;
      }
      prev = id;
    }
    CursorSetPos(MakeTextPos(s.firstBlock, 0), false);
  }

  std::string Text() {
    std::string out;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) {
      const uint8_t* data = VmBlockData(b);
      out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(VmDesc(b).length));
    }
    return out;
  }

  void At(int offset) { CursorSetPos(PosFromOffset(offset), false); }
  int Offset() { return PosOffsetOf(CurState().position); }
  std::pair<int, int> Cursor() { return {BufQCurrentLine(), BufQCurrentCol()}; }

  std::string Take(char* s) {
    std::string out = s ? s : "<null>";
    StrFree(s);
    return out;
  }

  // The error code a call raised (unwinding quietly), 0 when none.
  template <class Body>
  int Raised(Body&& body) {
    ErrActivation self;
    return ErrTry(self, ERR_CLASS_COMMAND, ErrUnwindQuietly, body);
  }

  // Runs a command as the dispatcher does: one undo step.
  template <class Body>
  void Command(Body&& body) {
    UndoCommandScope step;
    body();
  }

  Started started_{kStartMarks | kStartEvents | kStartInterpreter};
  HBUFFER buffer_ = nullptr;
};

}  // namespace vq::test
