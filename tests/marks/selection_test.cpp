// Selections: the conversions between the exclusive and inclusive forms, the text each type
// selects over CR-LF text, tabs, wide characters and virtual space, deleting and writing the
// selected text, and undo and redo of every selection operation.
#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ground/system_flags.h"
#include "marks_fixture.h"
#include "support/test_support.h"
#include "velquill/files.h"

namespace vq {
namespace {

using test::MarksFixture;
class SelectionTest : public MarksFixture {
 protected:
  // A selection of `type` from one place to another, open (the cursor is its end) or ended.
  void Select(int type, std::pair<int, int> from, std::pair<int, int> to, bool end = true) {
    MovAbs(from.first, from.second);
    ASSERT_EQ(MarkBeginSel(type), 0);
    MovAbs(to.first, to.second);
    if (end) {
      ASSERT_EQ(MarkEndSel(), 0);
    }
  }
};

using Place = std::pair<int, int>;

TEST_F(SelectionTest, ConversionsToTheExclusiveAndInclusiveForms) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += "line " + std::to_string(i) + " abcdefghij\n";
  struct Case {
    int type;
    Place from, to;
    int form;
    SelInfo want;  // buffer left out
  };
  const Case cases[] = {
      {SELECTION_INCLUSIVE, {3, 5}, {3, 9}, 0, {nullptr, SELECTION_EXCLUSIVE, 3, 5, 3, 10}},
      {SELECTION_INCLUSIVE, {4, 9}, {2, 3}, 0, {nullptr, SELECTION_EXCLUSIVE, 2, 3, 4, 10}},
      {SELECTION_EXCLUSIVE, {3, 5}, {3, 5}, 1, {nullptr, SELECTION_NONE, 0, 0, 0, 0}},
      {SELECTION_EXCLUSIVE, {2, 3}, {4, 1}, 1, {nullptr, SELECTION_INCLUSIVE, 2, 3, 3, INT_MAX}},
      {SELECTION_EXCLUSIVE, {2, 3}, {4, 6}, 1, {nullptr, SELECTION_INCLUSIVE, 2, 3, 4, 5}},
      {SELECTION_LINE, {7, 4}, {5, 2}, 0, {nullptr, SELECTION_LINE, 5, 1, 8, 1}},
      {SELECTION_LINE, {5, 2}, {7, 4}, 1, {nullptr, SELECTION_LINE, 5, 1, 7, INT_MAX}},
      {SELECTION_COLUMN, {2, 10}, {4, 6}, 0, {nullptr, SELECTION_COLUMN, 2, 6, 4, 11}},
      {SELECTION_COLUMN, {4, 6}, {2, 10}, 1, {nullptr, SELECTION_COLUMN, 2, 6, 4, 10}},
  };
  Lay(text);
  for (const Case& c : cases) {
    for (bool ended : {false, true}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << c.from.first << ","
                                      << c.from.second << " form " << c.form << " ended " << ended);
      Select(c.type, c.from, c.to, ended);
      if (ended) MovAbs(1, 1);  // an ended selection no longer follows the cursor
      SelInfo info{};
      EXPECT_EQ(MarkGetSelInfo(&info, c.form), c.want.type);
      EXPECT_EQ(
          std::tie(info.type, info.firstLine, info.firstColumn, info.lastLine, info.lastColumn),
          std::tie(c.want.type, c.want.firstLine, c.want.firstColumn, c.want.lastLine,
                   c.want.lastColumn));
      EXPECT_EQ(info.buffer, c.want.type == SELECTION_NONE ? nullptr : buffer_);
      EXPECT_EQ(MarkRemoveSel(), 0);
    }
  }
  EXPECT_EQ(MarkGetSelInfo(nullptr, 0), 0);
  EXPECT_EQ(MarkBeginSel(5), -1);
  EXPECT_EQ(MarkBeginSel(0), -1);
  EXPECT_EQ(MarkEndSel(), -1);
  EXPECT_EQ(MarkRemoveSel(), -1);
}

TEST_F(SelectionTest, SelectedTextOverCrLfTabsWideCharactersAndVirtualSpace) {
  // Tab stops every 8 columns. Line 1: a b, tab over columns 3-8, c at 9, d at 10.
  const std::string crlf = "ab\tcd\r\nefghijkl\r\nxy\r\n";
  struct Case {
    std::string text;
    int type;
    Place from, to;
    std::string want;  // MarkGetSelStr with ";" and "."
    int chars;         // MarkQSelSize 0 (a CR LF pair counts once)
  };
  const Case cases[] = {
      {crlf, SELECTION_EXCLUSIVE, {1, 2}, {2, 3}, "b\tcd\r\nef", 7},
      {crlf, SELECTION_INCLUSIVE, {1, 2}, {2, 3}, "b\tcd\r\nefg", 8},
      {crlf, SELECTION_EXCLUSIVE, {2, 3}, {1, 2}, "b\tcd\r\nef", 7},  // made backwards
      {crlf, SELECTION_LINE, {1, 5}, {2, 1}, "ab\tcd\r\nefghijkl\r\n", 15},
      {crlf, SELECTION_COLUMN, {1, 2}, {3, 9}, "b\tc;fghijkl;y.", 11},
      // An edge inside a tab keeps the tab on the side where it starts: none of it here.
      {crlf, SELECTION_COLUMN, {1, 5}, {2, 6}, ";ij.", 2},
      // The last line has no line end: a line selection adds the buffer's own.
      {"one\nlast", SELECTION_LINE, {2, 3}, {2, 1}, "last\n", 5},
      // A wide character cut by an edge belongs to the side of its first cell.
      {"a\xE4\xB8\xAD"
       "b\n",
       SELECTION_COLUMN,
       {1, 3},
       {1, 4},
       "b.",
       1},
      {"a\xE4\xB8\xAD"
       "b\n",
       SELECTION_COLUMN,
       {1, 2},
       {1, 2},
       "\xE4\xB8\xAD.",
       3},
      // Short lines give nothing to a column block and are not padded.
      {"ab\ncdefghijklmn\n", SELECTION_COLUMN, {1, 5}, {2, 12}, ";ghijklmn.", 8},
      // From virtual space: the selection starts at the line end.
      {"ab\ncd\n", SELECTION_EXCLUSIVE, {1, 6}, {2, 2}, "\nc", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << c.from.first << ","
                                    << c.from.second << " in " << c.text);
    Lay(c.text);
    BufSetSysFlags(BufQSysFlags() | BUFFER_UNIX_EOL);
    Select(c.type, c.from, c.to);
    EXPECT_EQ(Take(MarkGetSelStr(";", ".")), c.want);
    EXPECT_EQ(MarkQSelSize(0), c.chars);
    const int separators = c.type == SELECTION_COLUMN ? c.to.first - c.from.first + 1 : 0;
    EXPECT_EQ(MarkQSelSize(1), static_cast<int>(c.want.size()) - separators);
    MarkRemoveAllSel();
  }
}

TEST_F(SelectionTest, DeletingAndWritingTheSelectionAndUndoingIt) {
  const std::string crlf = "ab\tcd\r\nefghijkl\r\nxy\r\n";
  struct Case {
    int type;
    Place from, to;
    std::string after;
    std::string written;
  };
  const Case cases[] = {
      {SELECTION_EXCLUSIVE, {1, 2}, {2, 3}, "aghijkl\r\nxy\r\n", "b\tcd\r\nef"},
      {SELECTION_LINE, {1, 5}, {2, 1}, "xy\r\n", "ab\tcd\r\nefghijkl\r\n"},
      {SELECTION_COLUMN, {1, 2}, {3, 9}, "ad\r\ne\r\nx\r\n", "b\tc\r\nfghijkl\r\ny\r\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    Lay(crlf);
    BufSetSysFlags(BufQSysFlags() & ~static_cast<uint32_t>(BUFFER_UNIX_EOL));
    Select(c.type, c.from, c.to);
    const std::string file = dir.file("sel");
    EXPECT_EQ(BufWriteSelection(file.c_str()), 0);
    EXPECT_EQ(test::ReadFile(file), c.written);
    Command([] { EXPECT_EQ(BufDelSelection(), 0); });
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(MarkQSelCount(), 0);
    EXPECT_EQ(BufUndo(), 0);
    EXPECT_EQ(Text(), crlf);
    EXPECT_EQ(MarkQSelCount(), 1);  // the selection comes back with its text
    EXPECT_EQ(BufRedo(), 0);
    EXPECT_EQ(Text(), c.after);
  }
  // Directories are made on the way when the system flags ask for it.
  Lay(crlf);
  Select(SELECTION_LINE, {3, 1}, {3, 1});
  const std::string nested = dir.file("new/dir/sel");
  EXPECT_EQ(BufWriteSelection(nested.c_str()), -1);
  SetSystemFlags(QSystemFlags() | SYSFLAG_CREATE_DIRS);
  EXPECT_EQ(BufWriteSelection(nested.c_str()), 0);
  EXPECT_EQ(test::ReadFile(nested), "xy\r\n");
  SetSystemFlags(QSystemFlags() & ~static_cast<uint32_t>(SYSFLAG_CREATE_DIRS));
  Lay(crlf);
  EXPECT_EQ(BufDelSelection(), -1);
  EXPECT_EQ(BufWriteSelection(dir.file("none").c_str()), -1);
}

// Everything that can be seen of the selections and the cursor.
using Snapshot = std::vector<int>;
Snapshot Snap() {
  Snapshot s = {MarkQSelCount(), MarkQSelType(), MarkQIsSelOpen(), BufQCurrentLine(),
                BufQCurrentCol()};
  for (int i = 0; i < 2 * MarkQSelCount(); ++i) {
    s.push_back(MarkQLine(MARK_SELECTION | i));
    s.push_back(MarkQColumn(MARK_SELECTION | i));
  }
  SelInfo info{};
  s.push_back(MarkGetSelInfo(&info, 0));
  s.insert(s.end(), {info.firstLine, info.firstColumn, info.lastLine, info.lastColumn});
  return s;
}

TEST_F(SelectionTest, EveryOperationIsUndoneAndRedoneStepByStep) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += "line " + std::to_string(i) + " abcdefghij\n";
  Lay(text);
  std::vector<std::function<void()>> steps = {
      [] { MovAbs(4, 5); },
      [] { EXPECT_EQ(MarkBeginSel(SELECTION_INCLUSIVE), 0); },
      [] { MovAbs(2, 3); },
      [] { EXPECT_EQ(MarkSwapSel(), 0); },  // the cursor goes to (4, 5), the begin to (2, 3)
      [] { MovAbs(1, 2); },
      [] { EXPECT_EQ(MarkNormalizeSel(), 0); },  // open and backwards: swapped again
      [] { EXPECT_EQ(MarkEndSel(), 0); },
      [] { EXPECT_EQ(MarkBeginSel(SELECTION_COLUMN), 0); },  // a second one on top
      [] { MovAbs(6, 9); },
      [] { EXPECT_EQ(MarkResumeSel(), -1); },
      [] { EXPECT_EQ(MarkEndSel(), 0); },
      [] { EXPECT_EQ(MarkRemoveSel(), 0); },  // the first is current again
      [] { EXPECT_EQ(MarkResumeSel(), 0); },
      [] { MovAbs(5, 7); },
      [] { EXPECT_EQ(MarkAdjustSel(), 0); },
      [] { EXPECT_EQ(MarkAdjustSel(), -1); },
      [] { EXPECT_EQ(MarkNormalizeSel(), 0); },
      [] { EXPECT_EQ(MarkRemoveAllSel(), 1); },
  };
  std::vector<Snapshot> seen = {Snap()};
  for (auto& step : steps) {
    Command(step);
    seen.push_back(Snap());
  }
  // After the swap the cursor is where the selection's begin was, the begin where the cursor was.
  EXPECT_EQ(seen[4][3], 4);
  EXPECT_EQ(seen[4][4], 5);
  EXPECT_EQ(seen[4][5], 2);
  // Normalising an open backwards selection swaps the begin and the cursor.
  EXPECT_EQ(std::make_pair(seen[6][5], seen[6][6]), std::make_pair(1, 2));
  EXPECT_EQ(std::make_pair(seen[6][3], seen[6][4]), std::make_pair(2, 3));
  EXPECT_EQ(std::make_pair(seen[6][7], seen[6][8]), std::make_pair(2, 3));  // the open end
  // The adjusted selection is exclusive with its last column past the inclusive end.
  EXPECT_EQ(seen[15][1], SELECTION_EXCLUSIVE);
  for (size_t i = seen.size() - 1; i > 0; --i) {
    if (seen[i] == seen[i - 1]) continue;  // a step that changed nothing left no record
    ASSERT_EQ(BufUndo(), 0) << i;
    ASSERT_EQ(Snap(), seen[i - 1]) << "undoing step " << i;
  }
  while (BufUndo() == 0) {
  }
  EXPECT_EQ(Snap(), seen.front());
  while (BufRedo() == 0) {
  }
  EXPECT_EQ(Snap(), seen.back());
}

}  // namespace
}  // namespace vq
