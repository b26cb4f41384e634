// The buffer registry: ring order and the next/previous rules, deletion, the switch rules for the
// global current state, the flag setters, tab stops, and the events made from notifications.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "storage/tab_stops.h"

namespace vq {
namespace {

using test::BufferFixture;

class RegistryTest : public BufferFixture {};

TEST_F(RegistryTest, NextAndPreviousSkipSystemBuffers) {
  // Ring after creation: model, test (current), then new buffers directly after the current one.
  HBUFFER sys1 = BufCreate("sys1", nullptr, 1);
  HBUFFER b = BufCreate("B", nullptr, 0);  // ring: model, test, B, sys1
  HBUFFER sys2 = BufCreate("sys2", nullptr, 1);
  ASSERT_TRUE(sys1 && b && sys2);
  // sys2 goes in directly after test, so the ring is model, test, sys2, B, sys1; with 1 system
  // buffers count and the next is sys2, with 0 they are skipped both ways, and walking back from
  // test wraps past model and sys1 to B.
  EXPECT_EQ(BufQNext(1), sys2);
  EXPECT_EQ(BufQNext(0), b);
  EXPECT_EQ(BufQPrev(0), b);
  ASSERT_EQ(BufSetCurrentBuffer(b), 0);
  EXPECT_EQ(BufQNext(0), buffer_);
  EXPECT_EQ(BufQPrev(0), buffer_);
  // Only the ordinary buffers are counted here, test and B; system buffers are left out.
  EXPECT_EQ(BufQBufferCount(), 2);
  EXPECT_EQ(BufQIsSystem(sys1), 1);
  EXPECT_EQ(BufQIsSystem(b), 0);

  // Only one ordinary buffer: itself.
  ASSERT_EQ(BufDelBuffer(b), 0);
  EXPECT_EQ(BufQCurrentBuffer(), buffer_);
  // With a single ordinary buffer left, next returns that same buffer rather than null.
  EXPECT_EQ(BufQNext(0), buffer_);
  // Only system buffers: none.
  ASSERT_EQ(BufSetCurrentBuffer(sys1), 0);
  // Deleting a buffer that is not current leaves sys1 current; no ordinary buffer remains, so
  // next, previous and the count all come back empty while the system handle stays valid.
  ASSERT_EQ(BufDelBuffer(buffer_), 0);
  EXPECT_EQ(BufQNext(0), nullptr);
  EXPECT_EQ(BufQPrev(0), nullptr);
  EXPECT_EQ(BufQBufferCount(), 0);
  EXPECT_EQ(BufQIsValidHandle(buffer_), 0);
  EXPECT_EQ(BufQIsValidHandle(sys2), 1);
}

TEST_F(RegistryTest, DeletingTheCurrentBufferMakesItsNextOrdinaryBufferCurrent) {
  HBUFFER b = BufCreate("B", nullptr, 0);
  BufCreate("sys", nullptr, 1);  // directly after the current buffer: skipped
  Forget();
  // A null handle deletes the current buffer; the delete event comes first and the current event
  // for the new buffer last.
  ASSERT_EQ(BufDelBuffer(nullptr), 0);
  EXPECT_EQ(BufQCurrentBuffer(), b);
  EXPECT_EQ(EventNumbers(), (std::vector<int>{EVENT_BUFFER_DELETE, EVENT_BUFFER_CURRENT}));
  EXPECT_EQ(notes_[0].code, kNoteDeleted);
  EXPECT_EQ(notes_.back().code, kNoteCurrent);

  // The last ordinary buffer: nothing is current afterwards and no current event is sent.
  Forget();
  // With no ordinary buffer left the queries fall back to an empty name and a tab answer of 0.
  ASSERT_EQ(BufDelBuffer(nullptr), 0);
  EXPECT_EQ(BufQCurrentBuffer(), nullptr);
  EXPECT_EQ(EventNumbers(), (std::vector<int>{EVENT_BUFFER_DELETE}));
  EXPECT_EQ(BufQName(), std::string());
  EXPECT_EQ(BufQNextTab(3), 0);
}

TEST_F(RegistryTest, DeletionIsRefusedForPreciousBuffersVetoesAndBadHandles) {
  EXPECT_EQ(BufDelBuffer(BufQModelBuffer()), -1);
  // The address of a fixture member is not a registered handle, so deletion refuses it.
  EXPECT_EQ(BufDelBuffer(reinterpret_cast<HBUFFER>(&notes_)), -1);
  // Any handler returning nonzero for the delete event vetoes it, because the fixture's hook ORs
  // every handler result.
  handlers_.emplace(EVENT_BUFFER_DELETE, [](uint32_t, intptr_t) -> intptr_t { return 1; });
  EXPECT_EQ(BufDelBuffer(buffer_), -1);
  EXPECT_EQ(BufQIsValidHandle(buffer_), 1);
}

TEST_F(RegistryTest, SwitchSavesTheCurrentStateAndRestoresTheOther) {
  HBUFFER b = BufCreate("B", nullptr, 0);
  // B was created without becoming current, so this text, the line and the tabs all belong to
  // test.
  BufInsertStr("hello\nworld");
  const int line = BufQCurrentLine();
  BufSetTabStr("3 7");
  Forget();
  ASSERT_EQ(BufSetCurrentBuffer(b), 0);
  EXPECT_EQ(EventNumbers(), (std::vector<int>{EVENT_BUFFER_UNCURRENT, EVENT_BUFFER_CURRENT}));
  ASSERT_EQ(notes_.size(), 2u);
  EXPECT_EQ(notes_[0].code, kNoteAboutToSwitch);
  EXPECT_EQ(notes_[1].code, kNoteCurrent);
  EXPECT_EQ(BufQCurrentLine(), 1);
  // B's tab string comes from the model settings, not from test.
  EXPECT_STREQ(BufQTabStr(), "5 9");
  EXPECT_EQ(BufQName(), std::string("B"));

  // The bare switch sends nothing and keeps the state of both.
  Forget();
  // Returns the buffer that was current before, here B, and sends no notification or event.
  EXPECT_EQ(BufSwitchBuffer(buffer_), b);
  EXPECT_TRUE(notes_.empty());
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(BufQCurrentLine(), line);
  EXPECT_STREQ(BufQTabStr(), "3 7");
  EXPECT_EQ(Text(), "hello\nworld");

  // A veto of the old buffer's handlers keeps it current.
  handlers_.emplace(EVENT_BUFFER_UNCURRENT, [](uint32_t, intptr_t) -> intptr_t { return 1; });
  EXPECT_EQ(BufSetCurrentBuffer(b), -1);
  EXPECT_EQ(BufQCurrentBuffer(), buffer_);
  // Switching to the buffer that is already current succeeds even with the veto handler
  // registered, so the uncurrent handlers do not run in that case.
  EXPECT_EQ(BufSetCurrentBuffer(buffer_), 0);  // already current
}

TEST_F(RegistryTest, NewBuffersCopyTheModelSettings) {
  HBUFFER model = BufQModelBuffer();
  EXPECT_EQ(BufQSysFlags() & 0xFFFF, 0x4CEu);  // compiled-in defaults
  BufSwitchBuffer(model);
  // The model buffer carries bits beyond the low sixteen that ordinary buffers show, including
  // BUFFER_PAST_EOLN.
  EXPECT_EQ(BufQSysFlags(), 0xC0000100u | 0x4CE | BUFFER_PAST_EOLN);
  BufSwitchBuffer(buffer_);
  BufSetTabStr("4 8");
  BufSetMaxTabCol(120);
  BufSetAutoIndentMode(2);
  BufSetReadOnly(1);
  BufSetSysFlags(BufQSysFlags() & ~static_cast<uint32_t>(BUFFER_UNIX_EOL));
  // The current buffer's settings become the model's, so buffer C created next starts with the tab
  // string, maximum tab column, auto-indent mode and cleared Unix EOL bit.
  BufSetModelBuffer();
  HBUFFER b = BufCreate("C", nullptr, 0);
  BufSetCurrentBuffer(b);
  EXPECT_STREQ(BufQTabStr(), "4 8");
  EXPECT_EQ(BufQMaxTabCol(), 120);
  EXPECT_EQ(BufQAutoIndentMode(), 2);
  EXPECT_EQ(BufQIsReadOnly(), 0);  // never copied
  EXPECT_EQ(BufQUnixEOL(), 0);
  // With stops "4 8", the next stop after column 5 is 8.
  EXPECT_EQ(BufQNextTab(5), 8);
}

TEST_F(RegistryTest, FileBuffersAreUniqueAndFoundByName) {
  const std::string path = files_.file("a.txt");
  test::WriteFile(path, "one\r\ntwo\n");
  HBUFFER a = BufCreate("a", path.c_str(), 0);
  ASSERT_NE(a, nullptr);
  // A second buffer on a path that already has one is refused.
  EXPECT_EQ(BufCreate("again", path.c_str(), 0), nullptr);
  // The second argument selects a search by buffer name instead of by path; the model is found by
  // name only when the third argument is 1.
  EXPECT_EQ(BufFindBuffer(path.c_str(), 0, 0), a);
  EXPECT_EQ(BufFindBuffer("a", 1, 0), a);
  EXPECT_EQ(BufFindBuffer("<model>", 1, 0), nullptr);
  EXPECT_EQ(BufFindBuffer("<model>", 1, 1), BufQModelBuffer());
  BufSetCurrentBuffer(a);
  EXPECT_EQ(Text(), "one\r\ntwo\n");
  EXPECT_EQ(BufQSysFlags() & BUFFER_PAST_EOLN, 0u);  // the first block is not empty
  EXPECT_STREQ(BufQFilename(), path.c_str());
  EXPECT_EQ(BufQUnixEOL(), 0);  // the file's first line ends with CR-LF
  const std::string unix = files_.file("u.txt");
  test::WriteFile(unix, "one\ntwo\r\n");
  BufSetCurrentBuffer(BufCreate("u", unix.c_str(), 0));
  EXPECT_EQ(BufQUnixEOL(), 1);
  // In a Unix EOL buffer a line end is a bare newline, inserted at the cursor, which is at the
  // start of the text.
  BufInsertEOL();
  EXPECT_EQ(Text(), "\none\ntwo\r\n");
}

TEST_F(RegistryTest, ANewFileBufferReadsWithItsOwnCtrlZSetting) {
  const std::string path = files_.file("z.txt");
  test::WriteFile(path, std::string("ab\x1A"
                                    "cd\n"));
  BufSetCtrlzEOF(1);  // the current buffer stops at Ctrl-Z; the new one (from the model) does not
  HBUFFER b = BufCreate("z", path.c_str(), 0);
  ASSERT_NE(b, nullptr);
  BufSetCurrentBuffer(b);
  EXPECT_EQ(BufQCtrlzEOF(), 0);
  // The Ctrl-Z byte and the text after it stay in the buffer because the new buffer does not stop
  // reading there.
  EXPECT_EQ(Text(), std::string("ab\x1A"
                                "cd\n"));
}

TEST_F(RegistryTest, ReadyToReadCanCancelCreation) {
  // A nonzero handler result for the ready-to-read event cancels the creation of a buffer with a
  // file.
  handlers_.emplace(EVENT_READY_TO_READ, [](uint32_t, intptr_t) -> intptr_t { return 1; });
  EXPECT_EQ(BufCreate("x", files_.file("x").c_str(), 0), nullptr);
  EXPECT_NE(BufCreate("y", nullptr, 0), nullptr);  // no file: no event
}

TEST_F(RegistryTest, SetSysFlagsTakesOnlyTheLowSixteenBits) {
  ASSERT_EQ(BufQSysFlags(), BUFFER_PAST_EOLN | 0x4CEu);
  const uint32_t result = BufSetSysFlags(BUFFER_HEX_BIN | BUFFER_USE_TABS);
  // Only the low sixteen bits of the argument are taken: HEX_BIN is dropped and PAST_EOLN, not
  // passed, is kept.
  EXPECT_EQ(result, BUFFER_PAST_EOLN | BUFFER_USE_TABS);
  EXPECT_EQ(BufQSysFlags(), result);
  ASSERT_EQ(undo_.size(), 1u);
  // The undo record holds the old flags and the XOR of the changed bits; the notification reports
  // the same XOR mask.
  EXPECT_EQ(undo_[0], (std::vector<int>{kUndoFlags, static_cast<int>(BUFFER_PAST_EOLN | 0x4CE),
                                        0x4CE ^ BUFFER_USE_TABS}));
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].code, kNoteSysFlags);
  EXPECT_EQ(notes_[0].a, 0x4CE ^ BUFFER_USE_TABS);
  // The high half of the toggle mask is ignored, so only the overtype bit flips.
  EXPECT_EQ(BufToggleSysFlags(0xFFFF0000u | BUFFER_OVERTYPE_MODE),
            BUFFER_PAST_EOLN | BUFFER_USE_TABS | BUFFER_OVERTYPE_MODE);

  // The one-bit setters: undo kind 4 and notification 32 only when the bit changes.
  Forget();
  BufSetReadOnly(1);
  // The repeated call changes nothing and so adds neither an undo record nor a notification.
  BufSetReadOnly(1);
  BufSetInsertMode(1);  // clears overtype
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoFlags, kUndoFlags}));
  EXPECT_EQ(notes_.size(), 2u);
  EXPECT_EQ(BufQIsReadOnly(), 1);
  EXPECT_EQ(BufQInsertMode(), 1);
  BufSetSaved(0);
  EXPECT_EQ(BufQSaved(), 0);
  EXPECT_EQ(notes_.size(), 2u);  // no notification for the saved state
}

TEST_F(RegistryTest, UserFlagsAndLimits) {
  EXPECT_EQ(BufSetUserFlags(5), 0u);
  // Setting returns the previous user flags, 5 here, while the toggle returns the new value, 6 XOR
  // 2 = 4.
  EXPECT_EQ(BufSetUserFlags(6), 5u);
  EXPECT_EQ(BufToggleUserFlags(2), 4u);
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoUserFlags, kUndoUserFlags}));
  // Mode 5 is refused with -1 while 0x104 is accepted and read back unchanged.
  EXPECT_EQ(BufSetAutoIndentMode(5), -1);
  EXPECT_EQ(BufSetAutoIndentMode(0x104), 0);
  EXPECT_EQ(BufQAutoIndentMode(), 0x104);
  EXPECT_EQ(BufSetMaxTabCol(200), 200);  // unchanged
  // Past the maximum tab column of 200 every column is a stop, so next and previous move by one.
  EXPECT_EQ(BufQNextTab(250), 251);
  EXPECT_EQ(BufQPrevTab(250), 249);
  Forget();
  BufSetMaxVirtualLines(3);
  EXPECT_EQ(BufQMaxVirtualLines(), 3);
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoMaxVirtual}));
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].code, kNoteVirtualLines);
}

TEST_F(RegistryTest, TabStopParsingAndTheNextAndPreviousRules) {
  struct Case {
    const char* text;
    bool valid;
    // Stops repeat at the spacing of the last two: "5 9" continues 13, 17, and a single stop "4"
    // repeats every 3 columns, measured from column 1, giving 7, 10.
    std::vector<int> next;  // next stop after columns 1, 2, ...
  } cases[] = {
      {"5 9", true, {5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13, 17}},
      {"5,9", true, {5, 5, 5, 5, 9}},
      {" 3\t6 ", true, {3, 3, 6, 6, 6, 9, 9, 9, 12}},
      {"4", true, {4, 4, 4, 7, 7, 7, 10}},
      {"5,,9", false, {}},
      {"8 4", false, {}},
      {"1 4", false, {}},
      {"5 x", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint16_t* stops = TabStopsParse(c.text);
    EXPECT_EQ(stops != nullptr, c.valid);
    for (size_t i = 0; i < c.next.size(); ++i) {
      EXPECT_EQ(TabNext(stops, 200, static_cast<int>(i) + 1), c.next[i]) << "column " << i + 1;
    }
    TabStopsFree(stops);
  }
  uint16_t* s = TabStopsParse("5 9");
  struct Prev {
    int column, prev;
  } prevs[] = {{1, 1}, {5, 1}, {6, 5}, {9, 5}, {10, 9}, {13, 9}, {14, 13}, {17, 13}, {201, 200}};
  for (const Prev& p : prevs) EXPECT_EQ(TabPrev(s, 200, p.column), p.prev) << p.column;
  // The next stop after 199 would be 201, but it is capped at the maximum tab column of 200.
  EXPECT_EQ(TabNext(s, 200, 199), 200);  // capped at the maximum tab column
  EXPECT_EQ(TabNext(s, 200, 200), 201);
  TabStopsFree(s);
}

TEST_F(RegistryTest, InvalidTabStringsAreStoredAsTheDefault) {
  // An invalid string is stored as the default "9 17"; resetting to "5 9" makes each bad string
  // start from the same state.
  for (const char* bad : {"5,,9", "8 4"}) {
    BufSetTabStr(bad);
    EXPECT_STREQ(BufQTabStr(), "9 17");
    EXPECT_EQ(BufQNextTab(2), 9);
    BufSetTabStr("5 9");
  }
  Forget();
  BufSetTabStr("5 9");  // equal: nothing
  EXPECT_TRUE(notes_.empty());
  BufSetTabStr("3 6");
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoTabString}));
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].code, kNoteTabs);
  // The iterator uses the new stops for columns.
  BufInsertStr("\tx");
  // With stops "3 6" the tab moves column 1 to 3, x sits at column 3, and the cursor ends at
  // column 4.
  EXPECT_EQ(BufQCurrentCol(), 4);
}

TEST_F(RegistryTest, LineNotificationsBecomeEvents) {
  BufInsertStr("a\nb\nc");
  events_.clear();
  eventLines_.clear();
  // The two numbers pass through as the first line and the count of the event's EventLines, which
  // the fixture records.
  BufNotify(kNoteLinesInserted, buffer_, 2, 3);
  BufNotify(kNoteLinesDeleted, buffer_, 4, 1);
  BufNotify(kNoteLinesChanged, buffer_, 7, 1);
  BufNotify(kNoteCleared, buffer_);
  BufNotify(kNoteOutputName, buffer_);
  BufNotify(kNoteName, buffer_);  // no event
  EXPECT_EQ(EventNumbers(),
            (std::vector<int>{EVENT_LINES_INSERTED, EVENT_LINES_DELETED, EVENT_LINES_CHANGED,
                              EVENT_BUFFER_CLEARED, EVENT_FILENAME_CHANGED}));
  EXPECT_EQ(eventLines_, (std::vector<std::vector<int>>{{EVENT_LINES_INSERTED, 2, 3},
                                                        {EVENT_LINES_DELETED, 4, 1},
                                                        {EVENT_LINES_CHANGED, 7, 1}}));
}

TEST_F(RegistryTest, ListenersRegisteredFirstRunFirstAndAllMustAgree) {
  static std::vector<int> order;
  order.clear();
  BufAddListener(kNotifyBuffer, kNoteAboutToWrite, [](int, uint32_t, const void*) {
    order.push_back(2);
    return 0;
  });
  BufAddListener(
      kNotifyBuffer, kNoteAboutToWrite,
      [](int, uint32_t, const void*) {
        order.push_back(1);
        return 1;
      },
      true);
  // Notify returns false when any listener returns 0; every listener must return nonzero to agree.
  EXPECT_FALSE(BufNotify(kNoteAboutToWrite, buffer_));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(BufNotify(kNoteName, buffer_));
}

TEST_F(RegistryTest, NamesAndOutputNames) {
  EXPECT_EQ(BufSetName("renamed"), 0);
  EXPECT_STREQ(BufQName(), "renamed");
  // Renaming to the same name sends no second name notification, as the code list below shows.
  EXPECT_EQ(BufSetName("renamed"), 0);
  EXPECT_EQ(BufSetOutputName("out.txt"), 0);
  // An empty output name clears it to null and still sends an output-name notification.
  EXPECT_EQ(BufSetOutputName(""), 0);
  EXPECT_EQ(BufQOutputName(), nullptr);
  std::vector<uint32_t> codes;
  for (const auto& n : notes_) codes.push_back(n.code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{kNoteName, kNoteOutputName, kNoteOutputName}));
  EXPECT_STREQ(BufQGlobalBackupSpec(), "%b%e.bak");
  BufSetBackupSpec("%b.old");
  EXPECT_STREQ(BufQBackupSpec(), "%b.old");
  BufSwitchBuffer(BufQModelBuffer());
  // The model buffer refuses an output name.
  EXPECT_EQ(BufSetOutputName("x"), -1);
}

TEST_F(RegistryTest, EnumerateVisitsOrdinaryBuffersAndRestoresTheCurrentOne) {
  BufCreate("B", nullptr, 0);
  BufCreate("S", nullptr, 1);
  static std::vector<std::string> seen;
  seen.clear();
  auto visit = [](const char* command) {
    seen.push_back(BufQName());
    EXPECT_STREQ(command, "cmd");
    return 1;
  };
  // Flag 4 visits the ordinary buffers in ring order; S was inserted directly after test, so with
  // 2 added it comes between test and B.
  EXPECT_EQ(BufEnumerate("cmd", visit, 4), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"test", "B"}));
  EXPECT_EQ(BufQCurrentBuffer(), buffer_);
  seen.clear();
  BufEnumerate("cmd", visit, 2 | 4);
  EXPECT_EQ(seen, (std::vector<std::string>{"test", "S", "B"}));
  // A callback that deletes buffers does not break the walk.
  seen.clear();
  BufEnumerate(
      "cmd",
      [](const char*) {
        seen.push_back(BufQName());
        BufDelBuffer(BufFindBuffer("B", 1, 0));
        return 1;
      },
      0);
  // B is deleted during the first visit, so only test is seen, and the buffer that was current is
  // still restored.
  EXPECT_EQ(seen, (std::vector<std::string>{"test"}));
  EXPECT_EQ(BufQCurrentBuffer(), buffer_);
  // With no callback the enumeration returns 0.
  EXPECT_EQ(BufEnumerate("no interpreter", nullptr, 0), 0);
}

}  // namespace
}  // namespace vq
