// Finding in the current buffer: the flags word and its setters, SrchFind in both directions at
// block edges and the ends of the text, inside selections of every type, wrapping round, and the
// highlight with its event.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "command/event.h"
#include "search/seams.h"
#include "search/search_engine.h"
#include "search_fixture.h"
#include "storage/text_attributes.h"
#include "velquill/command.h"
#include "velquill/search.h"

namespace vq::test {
namespace {

using Search = SearchFixture;

TEST_F(Search, EachSetterFlipsItsBitAndAnswersThePreviousState) {
  EXPECT_EQ(SrchQFlags(), static_cast<uint32_t>(SEARCH_FORWARD));
  const struct {
    int (*set)(int);
    uint32_t bit;
  } setters[] = {{SrchSetCase, SEARCH_IGCASE},   {SrchSetFwd, SEARCH_FORWARD},
                 {SrchSetGlobal, SEARCH_GLOBAL}, {SrchSetPrompt, SEARCH_PROMPT},
                 {SrchSetRegex, SEARCH_REGEX},   {SrchSetSelection, SEARCH_SELECTION},
                 {SrchSetWrap, SEARCH_WRAP}};
  for (const auto& s : setters) {
    SrchSetFlags(0);
    EXPECT_EQ(s.set(1), 0);
    EXPECT_EQ(SrchQFlags(), s.bit);
    EXPECT_EQ(s.set(7), 1);
    EXPECT_EQ(s.set(0), 1);
    EXPECT_EQ(SrchQFlags(), 0u);
  }
  // By name without an argument a setter only reports; SrchSetFlags answers the word.
  EXPECT_EQ(LibFunctionExec("SrchSetFlags 0x42"), 0x42);
  EXPECT_EQ(LibFunctionExec("SrchSetWrap"), 1);
  EXPECT_EQ(LibFunctionExec("SrchSetFlags"), 0x42);
  EXPECT_EQ(LibFunctionExec("SrchSetWrap 0"), 1);
  EXPECT_EQ(SrchQFlags(), 0x2u);
}

// Plain and regular finds from every place of a text cut into small blocks (CR-LF pairs split
// between blocks among them) land where a search of the same text as a string does.
TEST_F(Search, FindsFromEveryPlaceAcrossBlockEdgesInBothDirections) {
  const std::string text = "ab\r\nabc\nxab\r\n\r\nab";
  std::mt19937 random(5);
  std::vector<std::vector<std::string>> cuts;
  for (size_t size : {1u, 2u, 3u}) {
    std::vector<std::string> blocks;
    for (size_t i = 0; i < text.size(); i += size) blocks.push_back(text.substr(i, size));
    cuts.push_back(blocks);
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> blocks;
    for (size_t i = 0; i < text.size();) {
      const size_t n = 1 + random() % 4;
      blocks.push_back(text.substr(i, n));
      i += n;
    }
    cuts.push_back(blocks);
  }
  const struct {
    const char* pattern;
    uint32_t flags;
  } cases[] = {{"ab", 0},
               {"b\nx", 0},
               {"\n", 0},
               {"b\n", SEARCH_MAXIMAL},
               {"AB", SEARCH_IGCASE},
               {"a[bc]+", SEARCH_REGEX},
               {"b$", SEARCH_REGEX},
               {".b", 0}};
  for (const auto& blocks : cuts) {
    for (const auto& c : cases) {
      for (bool forward : {true, false}) {
        const uint32_t flags = c.flags | (forward ? SEARCH_FORWARD : 0);
        std::string reference = text;
        auto program = search::ProgramFor(search::StringSearchRecord(), c.pattern, flags);
        ASSERT_TRUE(program);
        for (int from = 0; from <= static_cast<int>(text.size()); ++from) {
          LayBlocks(blocks);
          At(from);
          const auto expected = re::FindInString(*program, reference, from);
          int32_t length = -1;
          const int result = SrchFind(c.pattern, flags, &length);
          const std::string where = std::string(c.pattern) + (forward ? " fwd" : " back") +
                                    " from " + std::to_string(from);
          ASSERT_EQ(result != 0, expected.found) << where;
          if (!expected.found) {
            EXPECT_EQ(Offset(), from) << where;
            EXPECT_EQ(length, 0);
            continue;
          }
          EXPECT_EQ(Offset(), expected.start.off) << where;
          // The cursor is at the match's start: the result counts the match's characters.
          EXPECT_EQ(result, expected.empty ? 1 : length) << where;
          EXPECT_EQ(length == 0, expected.empty) << where;
        }
      }
    }
  }
}

TEST_F(Search, EndsOfTheTextAndWhatFindReturns) {
  Lay("one two\r\nthree");
  At(0);
  int32_t length = 0;
  EXPECT_EQ(SrchFind("one", SEARCH_FORWARD, &length), 3);  // found at the cursor
  EXPECT_EQ(length, 3);
  EXPECT_EQ(SrchFind("two\r\nth", SEARCH_FORWARD, &length), 6);  // the line end counts one
  EXPECT_EQ(length, 6);
  EXPECT_EQ(Offset(), 4);
  // A plain pattern ending in a line end matches at the end of a text that has none.
  EXPECT_EQ(SrchFind("three\n", SEARCH_FORWARD, &length), 5);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(Offset(), 9);
  At(14);
  EXPECT_EQ(SrchFind("e", SEARCH_FORWARD, &length), 0);  // at the end: nothing after
  EXPECT_EQ(SrchFind("e", 0, &length), 1);               // backward: the last character
  EXPECT_EQ(Offset(), 13);
  At(0);
  EXPECT_EQ(SrchFind("o", 0, &length), 1);  // backward at the start: its first character
  EXPECT_EQ(SrchFind("on", 0, &length), 0);
  // A regular expression with the cursor marker places the cursor inside the match.
  EXPECT_EQ(SrchFind("tw\\co", SEARCH_FORWARD | SEARCH_REGEX, &length), 1);
  EXPECT_EQ(Offset(), 6);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(SrchFind("x*", SEARCH_FORWARD | SEARCH_REGEX, &length), 1);  // empty match
  EXPECT_EQ(length, 0);
  // A bad pattern raises 1034 and moves nothing.
  At(3);
  EXPECT_EQ(Raised([] { SrchFind("a**", SEARCH_FORWARD | SEARCH_REGEX, nullptr); }),
            ERR_BAD_PATTERN);
  EXPECT_EQ(Offset(), 3);
  EXPECT_EQ(SrchFind("", SEARCH_FORWARD, nullptr), 0);
  EXPECT_EQ(SrchFind(nullptr, SEARCH_FORWARD, nullptr), 0);
}

TEST_F(Search, ACursorInVirtualSpaceStandsAfterItsCharacter) {
  Lay("ab\ncd\n");
  MovAbs(1, 6);  // beyond the end of line 1
  ASSERT_EQ(BufQVirtualSpace() != 0 || BufQPastEOL() != 0, true);
  EXPECT_NE(SrchFind("\n", SEARCH_FORWARD, nullptr), 0);
  EXPECT_EQ(Offset(), 5);  // the line end under the cursor is passed over
  // Not with SEARCH_LOW_ALT_PRECEDENCE in the current flags word.
  SrchSetFlags(SEARCH_FORWARD | SEARCH_LOW_ALT_PRECEDENCE);
  MovAbs(1, 6);
  EXPECT_NE(SrchFind("\n", SEARCH_FORWARD, nullptr), 0);
  EXPECT_EQ(Offset(), 2);
}

TEST_F(Search, WrapGoesRoundOnceUpToTheStartingLine) {
  std::string text;
  for (int i = 1; i <= 20; ++i)
    text += "line " + std::to_string(i) + (i == 3 ? " mark" : "") + "\n";
  Lay(text);
  MovToLine(10);
  EXPECT_EQ(SrchFind("mark", SEARCH_FORWARD, nullptr), 0);
  EXPECT_EQ(SrchFind("mark", SEARCH_FORWARD | SEARCH_WRAP, nullptr), 4);
  EXPECT_EQ(BufQCurrentLine(), 3);
  // Backward from line 2: nothing above, then from the end down to line 2.
  MovToLine(2);
  EXPECT_EQ(SrchFind("line 17", SEARCH_WRAP, nullptr), 7);
  EXPECT_EQ(BufQCurrentLine(), 17);
  // Found on the starting line before the cursor only by wrapping; not found when absent.
  MovAbs(5, 5);
  EXPECT_EQ(SrchFind("line 5", SEARCH_FORWARD | SEARCH_WRAP, nullptr), 6);
  EXPECT_EQ(BufQCurrentLine(), 5);
  EXPECT_EQ(BufQCurrentCol(), 1);
  EXPECT_EQ(SrchFind("absent", SEARCH_FORWARD | SEARCH_WRAP, nullptr), 0);
  EXPECT_EQ(BufQCurrentLine(), 5);
}

// Three lines of "aXa bXb": each selection type, and matches inside, across and outside it.
TEST_F(Search, SelectionsLimitTheSearch) {
  const std::string text = "aXa bXb\naXa bXb\naXa bXb\n";
  const struct {
    int type;
    int fromLine, fromColumn, toLine, toColumn;  // where the selection begins and ends
    const char* pattern;
    uint32_t more;
    int line, column;  // where the match is; 0 for none
  } cases[] = {
      {SELECTION_COLUMN, 1, 5, 3, 8, "X", SEARCH_FORWARD, 1, 6},
      {SELECTION_COLUMN, 1, 5, 3, 8, "X", 0, 3, 6},
      {SELECTION_COLUMN, 1, 5, 3, 8, "a", SEARCH_FORWARD, 0, 0},     // only outside the columns
      {SELECTION_COLUMN, 1, 5, 3, 8, "b\na", SEARCH_FORWARD, 0, 0},  // crosses the columns
      {SELECTION_COLUMN, 2, 1, 3, 4, "Xa", SEARCH_FORWARD, 2, 2},    // passes over nothing
      {SELECTION_INCLUSIVE, 1, 3, 2, 2, "X", SEARCH_FORWARD, 1, 6},
      {SELECTION_INCLUSIVE, 1, 3, 2, 2, "X", 0, 2, 2},
      {SELECTION_INCLUSIVE, 1, 3, 2, 2, "a b", SEARCH_FORWARD, 1, 3},
      {SELECTION_INCLUSIVE, 1, 3, 2, 2, "aXa b", SEARCH_FORWARD, 0, 0},  // begins before it
      {SELECTION_EXCLUSIVE, 1, 1, 2, 3, "Xa", SEARCH_FORWARD, 1, 2},
      {SELECTION_EXCLUSIVE, 1, 1, 2, 3, "Xa ", 0, 1, 2},  // the one on line 2 ends after it
      {SELECTION_LINE, 2, 4, 2, 4, "X", SEARCH_FORWARD, 2, 2},
      {SELECTION_LINE, 2, 4, 2, 4, "b\naXa", SEARCH_FORWARD, 0, 0},  // ends on line 3
      {SELECTION_LINE, 2, 4, 2, 4, "X", 0, 2, 6},
      {SELECTION_LINE, 2, 4, 3, 1, "bXb\n", SEARCH_FORWARD, 2, 5},
  };
  for (const auto& c : cases) {
    Lay(text);
    MovAbs(c.fromLine, c.fromColumn);
    MarkBeginSel(c.type);
    MovAbs(c.toLine, c.toColumn);
    MarkEndSel();
    MovAbs(3, 8);
    const int result = SrchFind(c.pattern, SEARCH_SELECTION | c.more, nullptr);
    const std::string where = std::string(c.pattern) + " type " + std::to_string(c.type) +
                              ((c.more & SEARCH_FORWARD) ? " fwd" : " back");
    if (c.line == 0) {
      EXPECT_EQ(result, 0) << where;
      EXPECT_EQ(Cursor(), std::make_pair(3, 8)) << where;
    } else {
      EXPECT_NE(result, 0) << where;
      EXPECT_EQ(Cursor(), std::make_pair(c.line, c.column)) << where;
    }
  }
  // From the cursor (0x400) the search goes on inside the selection, and wraps round inside it.
  Lay(text);
  MovAbs(1, 5);
  MarkBeginSel(SELECTION_COLUMN);
  MovAbs(3, 8);
  MarkEndSel();
  MovAbs(2, 7);
  EXPECT_NE(SrchFind("X", SEARCH_FORWARD | SEARCH_SELECTION | 0x400, nullptr), 0);
  EXPECT_EQ(Cursor(), std::make_pair(3, 6));
  MovAbs(3, 7);
  EXPECT_EQ(SrchFind("X", SEARCH_FORWARD | SEARCH_SELECTION | 0x400, nullptr), 0);
  EXPECT_NE(SrchFind("X", SEARCH_FORWARD | SEARCH_SELECTION | SEARCH_WRAP | 0x400, nullptr), 0);
  EXPECT_EQ(Cursor(), std::make_pair(1, 6));
  // Without a selection the flag is dropped.
  MarkRemoveSel();
  MovAbs(1, 1);
  EXPECT_NE(SrchFind("b", SEARCH_FORWARD | SEARCH_SELECTION, nullptr), 0);
  EXPECT_EQ(Cursor(), std::make_pair(1, 5));
}

TEST_F(Search, CompactViewPassesOverHiddenMatches) {
  Lay("one hidden two shown one");
  // Shown: "two shown" and the last "one"; the rest is hidden.
  const BlockId b = CurState().firstBlock;
  AttrSetRange(b, 11, 9, kAttrVisibility, 1);
  AttrSetRange(b, 21, 3, kAttrVisibility, 1);
  CurState().sysFlags |= BUFFER_COMPACT;  // the view mode a window sets
  EXPECT_EQ(SrchFind("one", SEARCH_FORWARD, nullptr), 3);
  EXPECT_EQ(Offset(), 21);
  EXPECT_EQ(SrchFind("hidden", SEARCH_FORWARD | SEARCH_WRAP, nullptr), 0);
  At(23);
  EXPECT_EQ(SrchFind("o", 0, nullptr), 1);  // backward past the hidden "o" of "one"
  EXPECT_EQ(Offset(), 21);
  At(20);
  EXPECT_EQ(SrchFind("o", 0, nullptr), 1);
  EXPECT_EQ(Offset(), 17);
  CurState().sysFlags &= ~static_cast<uint32_t>(BUFFER_COMPACT);
  At(0);
  EXPECT_EQ(SrchFind("one", SEARCH_FORWARD, nullptr), 3);
  EXPECT_EQ(Offset(), 0);
}

intptr_t g_matchEvent = -1;

TEST_F(Search, HighlightSelectsTheMatchAndTellsTheEvent) {
  Lay("find the needle here\n");
  static int flashes = 0;
  flashes = 0;
  g_searchSeams.flashMatch = [] { ++flashes; };
  // Flashed: selected while the screen shows it, then the selection goes.
  EXPECT_EQ(SrchFind("needle", SEARCH_FORWARD | SEARCH_HIGHLIGHT, nullptr), 6);
  EXPECT_EQ(flashes, 1);
  EXPECT_EQ(MarkQSelType(), 0);
  EXPECT_EQ(Offset(), 9);
  // Retained: the match stays selected, and replaces the selection there was.
  MovAbs(1, 1);
  MarkBeginSel(SELECTION_LINE);
  MarkEndSel();
  EXPECT_EQ(SrchFind("here", SEARCH_FORWARD | SEARCH_HIGHLIGHT | SEARCH_RETAIN_HIGHLIGHT, nullptr),
            4);
  EXPECT_EQ(MarkQSelCount(), 1);
  EXPECT_EQ(Take(MarkGetSelStr(nullptr, nullptr)), "here");
  EXPECT_EQ(Offset(), 16);
  MarkRemoveAllSel();
  // A handler of EVENT_SEARCH_MATCH hears of the match (argument 0 for a find).
  g_matchEvent = -1;
  EventRegisterProc(EVENT_SEARCH_MATCH, EVENT_NORMAL, [](uint32_t, intptr_t data) -> intptr_t {
    g_matchEvent = data;
    return 0;
  });
  MovAbs(1, 1);
  EXPECT_NE(SrchFind("the", SEARCH_FORWARD | SEARCH_HIGHLIGHT, nullptr), 0);
  EXPECT_EQ(g_matchEvent, 0);
  g_matchEvent = -1;
  EXPECT_NE(SrchFind("the", SEARCH_FORWARD, nullptr), 0);  // no highlight: no event
  EXPECT_EQ(g_matchEvent, -1);
}

}  // namespace
}  // namespace vq::test
