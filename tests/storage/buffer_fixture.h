// A fixture for buffer and editing tests: a fresh store and registry, the registry's built-in
// event handlers dispatched by a stand-in event hook that also records every event, a listener
// that records every notification, an undo observer, and helpers that lay out a buffer's text
// block by block and read it back.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo_record.h"
#include "store/store_fixture.h"

namespace vq::test {

struct Note {
  int key;
  uint32_t code;
  int32_t a, b;                           // key 1: values; key 0: absorbed, survivor
  int32_t line, column, bytes, lineEnds;  // code 0x8000
  bool operator==(const Note&) const = default;
};

struct EventCall {
  int event;
  intptr_t data;
};

class BufferFixture : public StoreFixture {
 protected:
  BufferFixture() {
    g_self = this;
    g_storeSeams.triggerEvent = [](int event, intptr_t data) -> int {
      g_self->events_.push_back({event, data});
      if (event == EVENT_LINES_INSERTED || event == EVENT_LINES_DELETED ||
          event == EVENT_LINES_CHANGED) {
        const auto* lines = reinterpret_cast<const EventLines*>(data);
        g_self->eventLines_.push_back({event, lines->first, lines->count});
      }
      int result = 0;
      auto range = g_self->handlers_.equal_range(event);
      std::vector<BufEventProc> procs;
      for (auto it = range.first; it != range.second; ++it) procs.push_back(it->second);
      for (BufEventProc proc : procs) result |= static_cast<int>(proc(event, data));
      return result;
    };
    buffers_.emplace(kStartBuffers);
    BufRegisterEventHandlers([](uint32_t event, BufEventProc proc) {
      g_self->handlers_.emplace(static_cast<int>(event), proc);
    });
    BufAddListener(kNotifyBuffer, 0xFFFFFFFF, &RecordNote);
    BufAddListener(kNotifyGlobal, 0xFFFFFFFF, &RecordNote);
    UndoSetObserver([](int kind, const UndoData& d) {
      g_self->undo_.push_back({kind, static_cast<int>(d.a), static_cast<int>(d.b)});
    });
    buffer_ = BufCreate("test", nullptr, 0);
    BufSetCurrentBuffer(buffer_);
    Forget();
  }
  ~BufferFixture() override {
    UndoSetObserver(nullptr);
    buffers_.reset();
    g_self = nullptr;
  }

  static int RecordNote(int key, uint32_t code, const void* data) {
    Note n{key, code, 0, 0, 0, 0, 0, 0};
    if (key == kNotifyBuffer) {
      const auto* b = static_cast<const BufNotice*>(data);
      n.a = b->a;
      n.b = b->b;
      if (code == kNoteTextChanged) {
        n.line = b->line;
        n.column = b->column;
        n.bytes = b->bytes;
        n.lineEnds = b->lineEnds;
      }
    } else if (key == kNotifyGlobal && code == kNoteBlockMerged) {
      const auto* m = static_cast<const BlockMergeNotice*>(data);
      n.a = m->absorbed;
      n.b = m->survivor;
      n.bytes = m->offset;
    }
    g_self->notes_.push_back(n);
    return 1;
  }

  void Forget() {
    notes_.clear();
    events_.clear();
    eventLines_.clear();
    undo_.clear();
  }

  // The notifications of key 1 other than 0x8000, as (code, a, b).
  std::vector<std::vector<int>> LineNotes() const {
    std::vector<std::vector<int>> out;
    for (const Note& n : notes_) {
      if (n.key == kNotifyBuffer && n.code != kNoteTextChanged && n.code != kNoteSysFlags)
        out.push_back({static_cast<int>(n.code), n.a, n.b});
    }
    return out;
  }
  // The 0x8000 notifications as (line, column, bytes, line ends).
  std::vector<std::vector<int>> TextNotes() const {
    std::vector<std::vector<int>> out;
    for (const Note& n : notes_) {
      if (n.key == kNotifyBuffer && n.code == kNoteTextChanged)
        out.push_back({n.line, n.column, n.bytes, n.lineEnds});
    }
    return out;
  }
  std::vector<int> UndoKinds() const {
    std::vector<int> out;
    for (const auto& u : undo_) out.push_back(u[0]);
    return out;
  }
  std::vector<int> EventNumbers() const {
    std::vector<int> out;
    for (const auto& e : events_) out.push_back(e.event);
    return out;
  }

  // The whole text of the current buffer.
  std::string Text() {
    std::string out;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) {
      const uint8_t* data = VmBlockData(b);
      out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(VmDesc(b).length));
    }
    return out;
  }
  std::vector<int> BlockLengths() {
    std::vector<int> out;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) {
      VmBlockData(b);
      out.push_back(VmDesc(b).length);
    }
    return out;
  }
  std::vector<BlockId> Blocks() {
    std::vector<BlockId> out;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) out.push_back(b);
    return out;
  }
  // Checks every block's newline count and the prev links.
  void ExpectChainConsistent() {
    BlockId prev = kNoBlock;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) {
      const uint8_t* data = VmBlockData(b);
      const int length = VmDesc(b).length;
      ASSERT_EQ(VmDesc(b).prev, prev);
      ASSERT_EQ(VmDesc(b).newlineCount, std::count(data, data + length, '\n'));
      ASSERT_LE(length, BLOCK_SIZE);
      prev = b;
    }
  }

  // Replaces the current buffer's text with these blocks; the cursor goes to the start.
  void LayBlocks(const std::vector<std::string>& blocks) {
    BufferState& s = CurState();
    TextClearChain(s.firstBlock);
    BlockId prev = kNoBlock;
    for (const std::string& text : blocks) {
      const BlockId id = prev == kNoBlock ? s.firstBlock : VmNewBlock();
      SetBlockText(id, text);
      if (prev != kNoBlock) {
        VmDesc(prev).next = id;
        VmDesc(id).prev = prev;
      }
      prev = id;
    }
    CursorSetPos(MakeTextPos(s.firstBlock, 0), false);
    Forget();
  }
  void Lay(const std::string& text) { LayBlocks(std::vector<std::string>{text}); }

  // Puts the cursor at an absolute offset (recomputing line and column).
  void At(int offset) {
    CursorSetPos(PosFromOffset(offset), false);
    Forget();
  }
  int Offset() { return PosOffsetOf(CurState().position); }

  static inline BufferFixture* g_self = nullptr;
  HBUFFER buffer_ = nullptr;
  std::vector<Note> notes_;
  std::vector<EventCall> events_;
  std::vector<std::vector<int>> eventLines_;
  std::vector<std::vector<int>> undo_;  // kind, a, b
  std::multimap<int, BufEventProc> handlers_;
  std::optional<Started> buffers_;
};

}  // namespace vq::test
