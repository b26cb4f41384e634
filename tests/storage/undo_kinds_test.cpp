// The undo log's seam for record types owned by other subsystems: a stand-in subsystem registers
// its apply functions from outside the undo code, writes its records through the seam, and a step
// holding them together with a text change is undone and redone.
#include <string>

#include "buffer_fixture.h"
#include "storage/undo.h"
#include "storage/undo_kinds.h"
#include "storage/undo_log.h"

namespace vq {
namespace {

// The stand-in subsystem: one value whose old state a fixed payload keeps, a switch that a pair of
// self-inverting types turns, and a text kept in the text store.
int32_t g_value = 0;
bool g_on = false;
std::string g_text;

UndoApplied SwapValue(UndoEntry& e) {
  const int32_t stored = UndoPayloadInt(e, 0);
  UndoSetPayloadInt(e, 0, g_value);
  g_value = stored;
  return UndoApplied::kApplied;
}
UndoApplied Toggle(UndoEntry& e) {
  g_on = e.type == kRecSelResumed;  // undoing "ended" (35) opens, undoing "resumed" (34) ends
  return UndoApplied::kApplied;
}
UndoApplied SwapText(UndoEntry& e) {
  std::string stored;
  const UndoPiece piece = UndoPayloadPiece(e);
  UndoStoreReadChunks(piece.at, piece.length, [&](const uint8_t* p, int n) {
    stored.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  });
  if (stored.size() != g_text.size()) return UndoApplied::kStop;  // this stand-in keeps lengths
  StoreWrite(piece.at, g_text.substr(0, std::min<size_t>(g_text.size(), 8192)));
  g_text = stored;
  return UndoApplied::kApplied;
}

class UndoKindsTest : public test::BufferFixture {
 protected:
  UndoKindsTest() {
    for (int t : kTypes) saved_[t] = UndoQApply(t);
    UndoRegisterApply(kRecColour, &SwapValue);
    UndoRegisterApply(kRecSelResumed, &Toggle);
    UndoRegisterApply(kRecSelEnded, &Toggle);
    UndoRegisterApply(kRecClipboard, &SwapText);
    UndoRegisterApply(kRecClipboardEmpty, &SwapText);
  }
  ~UndoKindsTest() override {
    for (int t : kTypes) UndoRegisterApply(t, saved_[t]);
  }
  static constexpr int kTypes[] = {kRecColour,    kRecSelResumed,     kRecSelEnded,
                                   kRecClipboard, kRecClipboardEmpty, kRecSelection};
  UndoApplyFn saved_[kRecTypeCount] = {};
};

TEST_F(UndoKindsTest, RegisteredKindsAreUndoneAndRedoneWithTheTextOfTheirStep) {
  Lay("abc");
  UndoRegisterApply(kRecSelection, nullptr);
  g_value = 7;
  g_on = false;
  g_text = std::string(5000, 'x');
  {
    UndoCommandScope step;
    const int32_t old = g_value;
    g_value = 9;
    UndoPutRecord(kRecColour, 0, &old, 4);
    g_on = true;
    UndoPutRecord(kRecSelEnded, 0);
    UndoPutStoreRecord(kRecClipboard, [](UndoStoreWriter& w) {
      w.Append(g_text.data(), 3000);
      w.Append(g_text.data() + 3000, 2000);
    });
    g_text = std::string(5000, 'y');
    UndoPutRecord(kRecSelection, 0, "", 0);  // registered by nobody: passed over
    BufInsertStr("12");
  }
  EXPECT_EQ(Text(), "12abc");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(g_value, 7);
  EXPECT_FALSE(g_on);
  EXPECT_TRUE(g_text == std::string(5000, 'x'));
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Text(), "12abc");
  EXPECT_EQ(g_value, 9);
  EXPECT_TRUE(g_on);
  EXPECT_TRUE(g_text == std::string(5000, 'y'));
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(g_value, 7);
  EXPECT_FALSE(g_on);
}

TEST_F(UndoKindsTest, NothingIsWrittenWithoutUndoAndBuiltInTypesCannotBeTakenOver) {
  EXPECT_FALSE(UndoRegisterApply(kRecCharInserted, &SwapValue));
  EXPECT_FALSE(UndoRegisterApply(kRecTypeCount, &SwapValue));
  BufSetSysFlags(BufQSysFlags() & ~BUFFER_UNDO);
  EXPECT_FALSE(UndoQRecordable());
  const int32_t old = 1;
  UndoPutRecord(kRecColour, 0, &old, 4);
  for (uint8_t type : UndoDumpLog().types) EXPECT_NE(type & 0x3F, kRecColour);
}

}  // namespace
}  // namespace vq
