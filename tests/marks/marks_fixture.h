// A fixture for the marks subsystem's tests: the editor's own start-up with buffers, events and
// marks, one current buffer, and helpers that lay out its text and read it back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "support/started.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/util.h"

namespace vq::test {

class MarksFixture : public ::testing::Test {
 protected:
  MarksFixture() {
    buffer_ = BufCreate("test", nullptr, 0);
    BufSetCurrentBuffer(buffer_);
    BufSetSysFlags(BufQSysFlags() & ~static_cast<uint32_t>(BUFFER_USE_TABS));
    BufSetTabStr("9 17");  // tab stops every 8 columns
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

  std::string Text() {
    std::string out;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) {
      const uint8_t* data = VmBlockData(b);
      out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(VmDesc(b).length));
    }
    return out;
  }

  std::string Take(char* s) {
    std::string out = s ? s : "<null>";
    StrFree(s);
    return out;
  }

  // Runs a command as the dispatcher does: one undo step.
  template <class Body>
  void Command(Body&& body) {
    UndoCommandScope step;
    body();
  }

  std::pair<int, int> Cursor() { return {BufQCurrentLine(), BufQCurrentCol()}; }

  Started started_{kStartMarks | kStartEvents};
  HBUFFER buffer_ = nullptr;
};

}  // namespace vq::test
