// The registry's built-in handlers registered with the real event core: auto-indent runs as the
// handler of the line-end event, the read-only handler beeps, and handlers registered by others
// can veto or answer the buffer events.
#include <string>

#include "command/event.h"
#include "storage/buffer.h"
#include "storage/text_change.h"
#include "store/store_fixture.h"
#include "support/started.h"
#include "velquill/command.h"
#include "velquill/util.h"

namespace vq {
namespace {

class BufferEventsTest : public test::StoreFixture {
 protected:
  BufferEventsTest() { BufSetCurrentBuffer(BufCreate("events", nullptr, 0)); }
  test::Started started_{kStartBuffers | kStartEvents};
  std::string Line() {
    char* text = BufReadStr(0);
    std::string out = text;
    StrFree(text);
    return out;
  }
};

TEST_F(BufferEventsTest, AutoIndentRunsOnTheLineEndEvent) {
  BufSetAutoIndent(1);
  BufSetAutoIndentMode(AUTO_INDENT_SPACE);
  BufInsertStr("   x");
  BufInsertEOL();
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_EQ(BufQCurrentCol(), 4);
}

TEST_F(BufferEventsTest, ReadOnlyChangesBeepAndAHandlerMayAllowThem) {
  BufSetReadOnly(1);
  EXPECT_EQ(BufInsertStr("a"), -1);
  EXPECT_EQ(log_.beeps, 1);
  HEVENT allow = EventRegisterProc(EVENT_EDIT_READ_ONLY, EVENT_FIRST, [](uint32_t, intptr_t) {
    BufSetReadOnly(0);
    return intptr_t{0};
  });
  EXPECT_EQ(BufInsertStr("a"), 0);
  EventDeregister(allow);
}

TEST_F(BufferEventsTest, InsertCharHandlersCanConsumeTheCharacter) {
  HEVENT veto = EventRegisterProc(EVENT_INSERT_CHAR, EVENT_NORMAL,
                                  [](uint32_t, intptr_t c) { return intptr_t{c == 'q' ? 1 : 0}; });
  EXPECT_EQ(BufInsertChar('q'), 1);
  EXPECT_EQ(BufInsertChar('w'), 0);
  CursorSetPos(MakeTextPos(CurState().firstBlock, 0), false);
  EXPECT_EQ(Line(), "w");
  EventDeregister(veto);
}

}  // namespace
}  // namespace vq
