// Undo and redo: a command is one step, the merging rules, redo and its loss after a new edit,
// save points and the modified flag, playback levels, the line mapping since the save, settings,
// and a long random edit session undone and redone against snapshots of the text.
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "buffer_fixture.h"
#include "ground/system_flags.h"
#include "storage/text_attributes.h"
#include "storage/undo.h"
#include "storage/undo_log.h"

namespace vq {
namespace {

using test::BufferFixture;

class UndoTest : public BufferFixture {
 protected:
  ~UndoTest() override {
    SetSystemFlags(0);
    while (UndoQGroupDepth() > 0) UndoEndCommand();
  }

  // Runs a command as the dispatcher does: one undo step.
  template <class Body>
  void Command(Body&& body) {
    UndoCommandScope step;
    body();
  }

  // Moves the cursor to a line and display column with a cursor record, as movement does.
  void GoTo(int line, int column) {
    BufferState& s = CurState();
    const int oldLine = s.line;
    const int oldColumn = s.column;
    PosSeek(MakeTextPos(s.firstBlock, 0));
    if (line > 1) _PosNextLine(line - 1);
    CursorSetPos(PosCurrent(), false);
    CursorToColumn(column);
    UndoRecord(kUndoCursor, {oldLine, oldColumn});
  }
  // Moves the cursor right by a number of columns (virtual space where the line is short).
  void Right(int columns) {
    BufferState& s = CurState();
    const int old = s.column;
    CursorToColumn(s.column + columns);
    UndoRecord(kUndoCursor, {s.line, old});
  }

  std::vector<std::pair<int, int>> Records() {
    const UndoLogDump d = UndoDumpLog();
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < d.types.size(); ++i) out.push_back({d.types[i] & 0x3F, d.operands[i]});
    return out;
  }

  std::tuple<int, int, int> Cursor() { return {BufQCurrentLine(), BufQCurrentCol(), Offset()}; }
};

TEST_F(UndoTest, OneCommandIsOneStepAndUndoRestoresTextCursorAndFlags) {
  Lay("first line\nsecond\n");
  At(6);
  Command([] {
    BufInsertStr("new ");
    BufInsertEOL();
    BufInsertStr("more");
  });
  const std::string afterOne = Text();
  const auto cursorOne = Cursor();
  Command([] {
    BufInsertChar('x');
    BufInsertChar('y');
  });
  EXPECT_EQ(Text(), "first new \nmorexyline\nsecond\n");
  EXPECT_EQ(BufQModified(), 1);

  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), afterOne);
  EXPECT_EQ(Cursor(), cursorOne);
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "first line\nsecond\n");
  EXPECT_EQ(Cursor(), std::make_tuple(1, 7, 6));
  EXPECT_EQ(BufQModified(), 0);
  EXPECT_EQ(BufQIsUndoAvailable(), 0);
  EXPECT_EQ(BufUndo(), -1);

  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Text(), afterOne);
  EXPECT_EQ(Cursor(), cursorOne);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Text(), "first new \nmorexyline\nsecond\n");
  EXPECT_EQ(BufQIsRedoAvailable(), 0);
  EXPECT_EQ(BufRedo(), -1);
}

TEST_F(UndoTest, ChangesOutsideAnyCommandAreStepsOfTheirOwn) {
  Lay("abc");
  BufInsertChar('1');
  BufInsertChar('2');
  EXPECT_EQ(Text(), "12abc");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "1abc");
}

TEST_F(UndoTest, CursorRecordsMergeWithinAStepButNotAcrossSteps) {
  Lay(std::string(600, 'a'));
  struct Case {
    std::vector<int> moves;
    std::vector<std::pair<int, int>> records;  // type, magnitude
  };
  const std::vector<Case> cases = {
      {{100, 100}, {{kRecColumnsMinus, 200}}},
      {{200, 100}, {{kRecColumnsMinus, 200}, {kRecColumnsMinus, 100}}},
      {{5, -5}, {}},
      {{5, -3}, {{kRecColumnsMinus, 2}}},
      {{3, -5}, {{kRecColumnsPlus, 2}}},
      {{300}, {{kRecCursorBig, 8}}},
  };
  for (const Case& c : cases) {
    BufClearUndo();
    At(50);
    Command([&] {
      for (int m : c.moves) Right(m);
    });
    EXPECT_EQ(Records(), c.records) << c.moves[0];
  }
  // Two commands are two steps, never merged.
  BufClearUndo();
  At(0);
  Command([&] { Right(1); });
  Command([&] { Right(1); });
  EXPECT_EQ(Records(),
            (std::vector<std::pair<int, int>>{{kRecColumnsMinus, 1}, {kRecColumnsMinus, 1}}));
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(BufQCurrentCol(), 2);
}

TEST_F(UndoTest, ACharacterTypedAndRemovedInOneCommandLeavesNoRecord) {
  Lay("abc");
  At(1);
  Command([] { BufInsertChar('z'); });  // sets the modified flags: a flags record
  const auto before = Records();
  Command([] {
    BufInsertChar('x');
    BufBackspace(1);
  });
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(Text(), "azbc");
}

TEST_F(UndoTest, AnEditAfterUndoDiscardsRedo) {
  Lay("base");
  At(4);
  Command([] { BufInsertStr(std::string(400, 'L').c_str()); });  // into the text store
  Command([] { BufInsertStr("tail"); });
  const int index = BufQUndoIndex();
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "base");
  EXPECT_LT(BufQUndoIndex(), index);
  EXPECT_EQ(BufQIsRedoAvailable(), 1);
  Command([] { BufInsertStr("!"); });
  EXPECT_EQ(BufQIsRedoAvailable(), 0);
  EXPECT_EQ(BufRedo(), -1);
  EXPECT_EQ(Text(), "base!");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "base");
  EXPECT_EQ(BufUndo(), -1);
}

TEST_F(UndoTest, SavePointMarksTheBufferModifiedAndCleanAgain) {
  SetSystemFlags(SYSFLAG_UNDO_PAST_SAVE);
  Lay("text");
  At(4);
  auto save = [] {
    CurState().sysFlags &= ~static_cast<uint32_t>(BUFFER_EDITED);  // what a save does
    UndoBufferSaved();
  };
  Command([] { BufInsertStr(" one"); });
  save();
  Command([] { BufInsertStr(" two"); });
  EXPECT_EQ(BufQModified(), 1);

  EXPECT_EQ(BufUndo(), 0);  // " two"
  EXPECT_EQ(Text(), "text one");
  EXPECT_EQ(BufQModified(), 0);
  EXPECT_EQ(BufUndo(), 0);  // the save point
  EXPECT_EQ(BufQModified(), 1);
  EXPECT_EQ(BufUndo(), 0);  // " one": the text is no longer the saved one
  EXPECT_EQ(Text(), "text");
  EXPECT_EQ(BufQModified(), 1);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(BufQModified(), 1);
  EXPECT_EQ(BufRedo(), 0);  // back at the save point
  EXPECT_EQ(Text(), "text one");
  EXPECT_EQ(BufQModified(), 0);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(BufQModified(), 1);

  // An edit made while the saved text lies ahead drops the save point; undoing further never
  // calls a text clean that differs from the saved one.
  BufUndo();
  BufUndo();
  BufUndo();
  EXPECT_EQ(Text(), "text");
  Command([] { BufInsertStr("!"); });
  while (BufUndo() == 0) {
  }
  EXPECT_EQ(Text(), "text");
  EXPECT_EQ(BufQModified(), 1);

  // Without the system flag a save clears the log.
  SetSystemFlags(0);
  Command([] { BufInsertStr("?"); });
  save();
  EXPECT_EQ(BufQIsUndoAvailable(), 0);
  EXPECT_EQ(BufUndo(), -1);
}

// Only the newest save is the save point: the record of an earlier save stands for nothing, and
// each undo or redo still takes back or makes one edit.
TEST_F(UndoTest, AnEarlierSaveIsNoStepOfItsOwn) {
  SetSystemFlags(SYSFLAG_UNDO_PAST_SAVE);
  Lay("text");
  At(4);
  Command([] { BufInsertStr(" one"); });
  Command([] { UndoBufferSaved(); });
  Command([] { BufInsertStr(" two"); });
  Command([] { UndoBufferSaved(); });
  EXPECT_EQ(BufUndo(), 0);  // the save point
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "text one");
  EXPECT_EQ(BufUndo(), 0);  // past the first save, " one" too
  EXPECT_EQ(Text(), "text");
  EXPECT_EQ(BufUndo(), -1);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Text(), "text one");
  EXPECT_EQ(BufRedo(), 0);  // past the first save, " two" too
  EXPECT_EQ(Text(), "text one two");
}

TEST_F(UndoTest, NewLineMapsSavedLineNumbersThroughInsertedAndDeletedLines) {
  SetSystemFlags(SYSFLAG_UNDO_PAST_SAVE);
  Lay("l1\nl2\nl3\nl4\nl5\n");
  Command([] { UndoBufferSaved(); });
  Command([&] {
    GoTo(2, 1);
    BufInsertStr("a\nb\n");
  });  // l1 a b l2 l3 l4 l5
  EXPECT_EQ(BufQNewLine(1), 1);
  EXPECT_EQ(BufQNewLine(2), 4);
  EXPECT_EQ(BufQNewLine(5), 7);
  Command([&] {
    GoTo(5, 1);
    BufDelLine(2);
  });  // l1 a b l2 l5
  EXPECT_EQ(Text(), "l1\na\nb\nl2\nl5\n");
  EXPECT_EQ(BufQNewLine(2), 4);
  EXPECT_EQ(BufQNewLine(3), 5);  // deleted: where its text was
  EXPECT_EQ(BufQNewLine(4), 5);
  EXPECT_EQ(BufQNewLine(5), 5);
  EXPECT_EQ(BufQNewLine(0), -1);
  // Undone records are not part of the present text.
  BufUndo();
  EXPECT_EQ(BufQNewLine(5), 7);
}

TEST_F(UndoTest, SettingsAreUndoneAndRedone) {
  Lay("x");
  const std::string tabs = BufQTabStr();
  Command([] {
    BufSetTabStr("3 7 11 15 19 23 27 31");
    BufSetMaxTabCol(50);
    BufSetUserFlags(5);
    BufSetMaxVirtualLines(7);
    BufSetUnixEOL(0);
  });
  Command([] { BufSetTabStr("4"); });
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_STREQ(BufQTabStr(), "3 7 11 15 19 23 27 31");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(BufQTabStr(), tabs);
  EXPECT_EQ(BufQNextTab(1), 5);
  EXPECT_EQ(BufQMaxTabCol(), 200);
  EXPECT_EQ(BufQUserFlags(), 0u);
  EXPECT_EQ(BufQMaxVirtualLines(), 25);
  EXPECT_EQ(BufQUnixEOL(), 1);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_STREQ(BufQTabStr(), "3 7 11 15 19 23 27 31");
  EXPECT_EQ(BufQNextTab(1), 3);
  EXPECT_EQ(BufQMaxTabCol(), 50);
  EXPECT_EQ(BufQUserFlags(), 5u);
  EXPECT_EQ(BufQMaxVirtualLines(), 7);
  EXPECT_EQ(BufQUnixEOL(), 0);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_STREQ(BufQTabStr(), "4");
}

TEST_F(UndoTest, OvertypingAndVirtualSpaceAreUndoneInPlace) {
  Lay("abcd\nxy\n");
  Command([] {
    BufSetInsertMode(0);
    BufInsertChar('X');
    BufInsertChar('Y');
  });
  EXPECT_EQ(Text(), "XYcd\nxy\n");
  Command([&] {
    GoTo(2, 6);  // past the end of "xy"
    BufSetInsertMode(1);
    BufInsertChar('!');
  });
  EXPECT_EQ(Text(), "XYcd\nxy\t !\n");  // the virtual space filled with a tab and a blank
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "XYcd\nxy\n");
  EXPECT_EQ(Cursor(), std::make_tuple(1, 3, 2));
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "abcd\nxy\n");
  EXPECT_EQ(Cursor(), std::make_tuple(1, 1, 0));
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Text(), "XYcd\nxy\t !\n");
  EXPECT_EQ(Cursor(), std::make_tuple(2, 7, 10));
}

TEST_F(UndoTest, TheCompactViewUndoesUntilTheCursorStandsOnShownText) {
  for (const bool compact : {false, true}) {
    Lay("aaaa\nbbbb\n");
    BufClearUndo();
    AttrSetRange(CurState().firstBlock, 0, 5, kAttrVisibility, 1);  // only the first line is shown
    if (compact) CurState().sysFlags |= BUFFER_COMPACT;
    Command([] { BufInsertChar('x'); });
    Command([&] { GoTo(2, 1); });
    Command([] { BufInsertChar('y'); });  // hidden like the text it joins
    EXPECT_EQ(BufUndo(), 0);
    EXPECT_EQ(Text(), "xaaaa\nbbbb\n");
    EXPECT_EQ(BufQCurrentLine(), compact ? 1 : 2) << compact;
    EXPECT_EQ(BufQSysFlags() & BUFFER_COMPACT, compact ? BUFFER_COMPACT : 0);
    CurState().sysFlags &= ~static_cast<uint32_t>(BUFFER_COMPACT);
  }
}

TEST_F(UndoTest, APlayedBackMacroIsOneStep) {
  Lay("m");
  At(1);
  UndoPlaybackBegin();
  Command([] { BufInsertStr("1"); });
  Command([] { BufInsertStr("2"); });
  // An undo run by the macro cannot reach back past the start of the playback.
  Command([] { EXPECT_EQ(BufUndo(), 0); });
  Command([] { EXPECT_EQ(BufUndo(), 0); });
  Command([] { EXPECT_EQ(BufUndo(), -1); });
  Command([] { BufInsertStr("3"); });
  UndoPlaybackEnd();
  EXPECT_EQ(UndoQPlaybackLevel(), 0);
  Command([] { BufInsertStr("4"); });
  EXPECT_EQ(Text(), "m34");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "m");
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Text(), "m3");
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Text(), "m34");

  // A playback that changed nothing leaves nothing in the log.
  const auto before = Records();
  UndoPlaybackBegin();
  Command([] {});
  UndoPlaybackEnd();
  EXPECT_EQ(Records(), before);
}

TEST_F(UndoTest, EachBufferKeepsItsOwnStepsAcrossASwitch) {
  Lay("A");
  HBUFFER other = BufCreate("other", nullptr, 0);
  Command([&] {
    BufInsertStr("a");
    BufSwitchBuffer(other);
    BufInsertStr("b");
    BufSwitchBuffer(buffer_);
  });
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "A");
  BufSwitchBuffer(other);
  EXPECT_EQ(Text(), "b");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "");
  BufSwitchBuffer(buffer_);
}

TEST_F(UndoTest, UnrecordableChangesLeaveTheLogAlone) {
  Lay("t");
  Command([] { BufInsertStr("u"); });
  const int index = BufQUndoIndex();
  const std::string longTabs(8189, '9');
  UndoRecord(31, {});
  UndoRecord(kUndoTabString, {0, 0, 0, longTabs.c_str(), "5 9"});
  UndoRecord(kUndoTabString, {0, 0, 0, "5 9", longTabs.c_str()});
  UndoSetRecording(false);
  BufInsertStr("v");
  UndoSetRecording(true);
  EXPECT_EQ(BufQUndoIndex(), index);
  UndoRecord(kUndoTabString, {0, 0, 0, longTabs.substr(1).c_str(), "5 9"});  // 8188 bytes: kept
  EXPECT_GT(BufQUndoIndex(), index);
}

TEST_F(UndoTest, NothingIsRecordedWithoutUndoOrWhileUndoRuns) {
  Lay("q");
  BufSetSysFlags(BufQSysFlags() & ~BUFFER_UNDO);
  const int index = BufQUndoIndex();
  Command([] { BufInsertStr("w"); });
  EXPECT_EQ(Text(), "wq");
  EXPECT_EQ(BufQUndoIndex(), index);
  EXPECT_EQ(BufClearUndo(), -1);

  BufSetSysFlags(BufQSysFlags() | BUFFER_UNDO);
  Command([] { BufInsertStr("e"); });
  static std::vector<int> during;
  during.clear();
  BufAddListener(kNotifyBuffer, kNoteTextChanged, [](int, uint32_t, const void*) {
    during.push_back(BufQIsUndoInProgress());
    return 1;
  });
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(during, std::vector<int>{1});
  EXPECT_EQ(BufQIsUndoInProgress(), 0);
  EXPECT_EQ(BufQIsRedoAvailable(), 1);  // the undo itself wrote nothing
  BufClear();
  EXPECT_EQ(BufQIsUndoAvailable(), 0);
  EXPECT_EQ(BufQIsRedoAvailable(), 0);
}

// Thousands of random commands across block boundaries; undone to the original bytes and redone to
// the final ones, compared with snapshots taken after sampled commands.
TEST_F(UndoTest, LongRandomSessionUndoesAndRedoesExactly) {
  std::mt19937 rng(20261212);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto randomText = [&](int n) {
    static const char alphabet[] = "abcdefghij \t\n\nxyz";
    std::string s;
    for (int i = 0; i < n; ++i) s += alphabet[pick(0, sizeof alphabet - 2)];
    return s;
  };
  std::vector<std::string> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(randomText(pick(3000, 8192)));
  LayBlocks(blocks);
  BufSetAutoIndent(0);
  BufClearUndo();

  struct Sample {
    int steps;
    std::string text;
    std::tuple<int, int, int> cursor;
  };
  std::vector<Sample> samples = {{0, Text(), Cursor()}};
  const int kCommands = 3000;
  int taken = 0;  // commands that left records: the undo steps
  for (int i = 1; i <= kCommands; ++i) {
    const int index = BufQUndoIndex();
    const std::string before = Text();
    const auto cursorBefore = Cursor();
    const int lines = std::max(1, PosLineOf(EndOfText()));
    Command([&] {
      GoTo(pick(1, lines), pick(1, 90));
      switch (pick(0, 10)) {
        case 0:
        case 1:
          BufInsertStr(randomText(pick(1, pick(0, 20) == 0 ? 10000 : 300)).c_str());
          break;
        case 2:
          BufDelChar(pick(1, 400));
          break;
        case 3:
          BufBackspace(pick(1, 30));
          break;
        case 4: {
          const std::string t = randomText(pick(0, 600));
          BufReplace(pick(0, 700), 1, t.data(), static_cast<int>(t.size()));
          break;
        }
        case 5:
          for (int k = pick(1, 12); k > 0; --k) BufInsertChar(pick('a', 'z'));
          break;
        case 6:
          BufInsertEOL();
          break;
        case 7:
          BufDelLine(pick(1, 3));
          break;
        case 8:
          BufDelToEOL();
          break;
        case 9:
          BufInsertChar('\t');
          BufBackspace(1);
          break;
        default:  // overtype
          BufSetInsertMode(0);
          for (int k = pick(1, 12); k > 0; --k) BufInsertChar(pick('a', 'z'));
          BufBackspace(pick(1, 4));
          BufSetInsertMode(1);
          break;
      }
    });
    const bool step = BufQUndoIndex() != index;
    if (step) ++taken;
    if (step && pick(0, 14) == 0) {
      // Undone at once: the next command discards it, with its text-store pieces.
      ASSERT_EQ(BufUndo(), 0);
      ASSERT_EQ(Text(), before) << "undoing command " << i;
      ASSERT_EQ(Cursor(), cursorBefore) << "undoing command " << i;
      --taken;
      std::erase_if(samples, [&](const Sample& sample) { return sample.steps > taken; });
    }
    if (i % 97 == 0 || i == kCommands) samples.push_back({taken, Text(), Cursor()});
  }
  ExpectChainConsistent();
  // Undo to the start, checking each sample on the way.
  int steps = taken;
  for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
    while (steps > it->steps) {
      ASSERT_EQ(BufUndo(), 0) << steps;
      --steps;
    }
    ASSERT_EQ(Text(), it->text) << "after undoing to " << steps;
    ASSERT_EQ(Cursor(), it->cursor) << "after undoing to " << steps;
  }
  EXPECT_EQ(BufUndo(), -1);
  ExpectChainConsistent();
  for (const Sample& sample : samples) {
    while (steps < sample.steps) {
      ASSERT_EQ(BufRedo(), 0) << steps;
      ++steps;
    }
    ASSERT_EQ(Text(), sample.text) << "after redoing to " << steps;
    ASSERT_EQ(Cursor(), sample.cursor) << "after redoing to " << steps;
  }
  EXPECT_EQ(BufRedo(), -1);
}

}  // namespace
}  // namespace vq
