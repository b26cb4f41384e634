// Replacing in the current buffer: replacement texts that change the length, insert line ends,
// refer to groups; empty matches; every answer to the prompt; undo of a global replace; aborting
// a run; and the string functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/event.h"
#include "ground/system_flags.h"
#include "search/seams.h"
#include "search_fixture.h"
#include "velquill/command.h"
#include "velquill/search.h"

namespace vq::test {
namespace {

using Replace = SearchFixture;

constexpr uint32_t kGlobal = SEARCH_FORWARD | SEARCH_GLOBAL;
constexpr uint32_t kRegexGlobal = kGlobal | SEARCH_REGEX;

TEST_F(Replace, ReplacementTexts) {
  const struct {
    const char* text;
    const char* pattern;
    const char* replacement;
    uint32_t flags;
    bool unixEol;
    const char* expected;
    int count;
  } cases[] = {
      {"ab ab", "(a)(b)", "\\2&\\1", kRegexGlobal, true, "baba baba", 2},
      {"one two", "o", "<oo>", kGlobal, true, "<oo>ne tw<oo>", 2},
      {"one two", "one ", "", kGlobal, true, "two", 1},
      {"a,b,c", ",", "\\n", kRegexGlobal, true, "a\nb\nc", 2},
      {"a,b,c", ",", "\\n", kRegexGlobal, false, "a\r\nb\r\nc", 2},
      {"x1\r\ny2\r\n", "([a-z])([0-9])\\n", "\\2\\1;\\n", kRegexGlobal, false, "1x;\r\n2y;\r\n", 2},
      {"x1\r\ny2", "1\\n", "[&]", kRegexGlobal, false, "x[1\r\n]y2", 1},  // a whole CR-LF
      {"a&b", "&", "\\&\\\\\\t", kRegexGlobal, true, "a&\\\tb", 1},
      {"abc", "x*", "-", kRegexGlobal, true, "-a-b-c", 3},  // empty matches move on
      {"abc", "x*", "", kRegexGlobal, true, "abc", 3},
      {"aaa", "a", "b", SEARCH_FORWARD | SEARCH_ONCE | SEARCH_GLOBAL, true, "baa", 1},
      {"aaa", "a", "b", SEARCH_FORWARD, true, "baa", 1},
      {"a.a", ".", "-", kGlobal, true, "a-a", 1},  // plain: "." is a dot
      {"a.a", ".", "-", kRegexGlobal, true, "---", 3},
      {"aXbx", "x", "y", kGlobal | SEARCH_IGCASE, true, "ayby", 2},
      {"abcabc", "b", "", SEARCH_GLOBAL, true, "acac", 2},  // backward
      {"abc", "zz", "y", kGlobal, true, "abc", -1},
      {"ab\nab\n", "^a", "x", kRegexGlobal, true, "xb\nxb\n", 2},
  };
  for (const auto& c : cases) {
    Lay(c.text);
    BufSetUnixEOL(c.unixEol);
    if (!(c.flags & SEARCH_FORWARD)) At(static_cast<int>(std::string(c.text).size()));
    EXPECT_EQ(SrchTranslate(c.pattern, c.replacement, c.flags, nullptr), c.count) << c.pattern;
    EXPECT_EQ(Text(), c.expected) << c.pattern << " -> " << c.replacement;
  }
}

TEST_F(Replace, GlobalReplaceIsOneUndoStepOverManyBlocks) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " holds word\r\n";
  Lay(text);
  MovAbs(1, 1);
  static int runEnds = 0;
  runEnds = 0;
  EventRegisterProc(EVENT_REPLACE_RUN_END, EVENT_NORMAL, [](uint32_t, intptr_t) -> intptr_t {
    ++runEnds;
    return 0;
  });
  int32_t length = 0;
  EXPECT_EQ(SrchTranslate("word", "longer words", kGlobal, &length), 3000);
  EXPECT_EQ(length, 12);
  EXPECT_EQ(runEnds, 1);  // the run that went on without asking told its end, once
  EXPECT_EQ(QInternalSystemFlags() & INTERNAL_FLAG_REPLACING, 0u);
  const std::string replaced = Text();
  EXPECT_EQ(replaced.find("word\r"), std::string::npos);
  BufUndo();
  EXPECT_TRUE(Text() == text) << Text().substr(Text().size() - 100);
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  BufRedo();
  EXPECT_TRUE(Text() == replaced);
}

TEST_F(Replace, WrapReplacesEachMatchOnce) {
  Lay("a\na\na\na\n");
  MovAbs(3, 1);
  EXPECT_EQ(SrchTranslate("a", "aa", kGlobal | SEARCH_WRAP, nullptr), 4);
  EXPECT_EQ(Text(), "aa\naa\naa\naa\n");
  MovAbs(2, 2);
  EXPECT_EQ(SrchTranslate("aa", "b", SEARCH_GLOBAL | SEARCH_WRAP, nullptr), 4);
  EXPECT_EQ(Text(), "b\nb\nb\nb\n");
}

TEST_F(Replace, ColumnSelectionLimitsTheReplacement) {
  Lay("aaaa\naaaa\naaaa\n");
  MovAbs(1, 2);
  MarkBeginSel(SELECTION_COLUMN);
  MovAbs(2, 3);
  MarkEndSel();
  EXPECT_EQ(SrchTranslate("a", "b", kGlobal | SEARCH_SELECTION, nullptr), 4);
  EXPECT_EQ(Text(), "abba\nabba\naaaa\n");
}

std::string g_answers;
std::vector<std::string> g_asked;

int Answer(const char* pattern) {
  g_asked.push_back(pattern);
  if (g_answers.empty()) return 27;
  const int key = static_cast<unsigned char>(g_answers[0]);
  g_answers.erase(0, 1);
  return key;
}

TEST_F(Replace, EveryAnswerToThePrompt) {
  g_searchSeams.askReplace = Answer;
  const struct {
    const char* answers;
    const char* expected;
    int result;
  } cases[] = {
      {"yyyyy", "bbbbb", 5},  {"nnnnn", "aaaaa", 0}, {"\rnNnn", "aaaaa", 0},  // Enter is No
      {"ynYn?y", "babab", 3},  // an unknown key asks again
      {"nO", "abaaa", 1},      // once: replace and stop
      {"ng", "abbbb", 4},      // global: the rest without asking
      {"yR", "baaaa", 1},      // stop quietly
      {"y\x1b", "baaaa", 0},   // cancelled: the result is 0
  };
  for (const auto& c : cases) {
    Lay("aaaaa");
    g_answers = c.answers;
    g_asked.clear();
    EXPECT_EQ(SrchTranslate("a", "b", SEARCH_FORWARD | SEARCH_PROMPT, nullptr), c.result)
        << c.answers;
    EXPECT_EQ(Text(), c.expected) << c.answers;
    EXPECT_EQ(MarkQSelCount(), 0) << c.answers;  // the match is no longer selected
  }
  // The prompt's question sees the match selected, and the event hears of it with 1.
  static std::string selected;
  static intptr_t eventData = -1;
  g_searchSeams.askReplace = [](const char*) -> int {
    selected = [] {
      char* s = MarkGetSelStr(nullptr, nullptr);
      std::string out = s ? s : "";
      StrFree(s);
      return out;
    }();
    return 'o';
  };
  Lay("xx needle xx");
  EXPECT_EQ(SrchTranslate("needle", "pin", SEARCH_FORWARD | SEARCH_PROMPT, nullptr), 1);
  EXPECT_EQ(selected, "needle");
  EventRegisterProc(EVENT_SEARCH_MATCH, EVENT_NORMAL, [](uint32_t, intptr_t data) -> intptr_t {
    eventData = data;
    return 0;
  });
  Lay("xx needle xx");
  EXPECT_EQ(SrchTranslate("needle", "pin", SEARCH_FORWARD | SEARCH_PROMPT, nullptr), 1);
  EXPECT_EQ(eventData, 1);
}

TEST_F(Replace, AbortLeavesCompletedReplacementsAsOneUndoStep) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "ab\n";
  static int polls = 0;
  static bool sawFlags = false;
  // The progress hook stops the run; what was done stays, and undo gives the original back.
  g_searchSeams.progress = [](int replaced, int permille) {
    sawFlags = (QInternalSystemFlags() & INTERNAL_FLAG_REPLACING) == INTERNAL_FLAG_REPLACING;
    EXPECT_GT(permille, 0);
    return replaced >= 514;
  };
  Lay(text);
  int result = 0;
  EXPECT_EQ(Raised([&] { Command([&] { result = SrchTranslate("b", "cd", kGlobal, nullptr); }); }),
            ERR_SEARCH_ABORTED);
  EXPECT_TRUE(sawFlags);
  EXPECT_EQ(QInternalSystemFlags() & INTERNAL_FLAG_REPLACING, 0u);
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += i < 514 ? "acd\n" : "ab\n";
  EXPECT_TRUE(Text() == expected);
  BufUndo();
  EXPECT_TRUE(Text() == text) << Text().substr(0, 40);
  // The abort key, polled as the scan reads the text, ends a search the same way.
  g_searchSeams.progress = [](int, int) { return false; };
  polls = 0;
  g_searchSeams.abortPressed = [] { return ++polls > 3; };
  Lay(std::string(100000, 'x') + "needle");
  EXPECT_EQ(Raised([&] { SrchFind("needle", SEARCH_FORWARD, nullptr); }), ERR_SEARCH_ABORTED);
  EXPECT_EQ(Offset(), 0);
}

TEST_F(Replace, ReadOnlyBufferEndsTheRun) {
  Lay("aaa");
  BufSetReadOnly(1);
  EXPECT_EQ(SrchTranslate("a", "b", kGlobal, nullptr), 0);
  EXPECT_EQ(Text(), "aaa");
}

TEST_F(Replace, StringFunctions) {
  int32_t length = -1;
  EXPECT_EQ(StrMatch("b+", "aabbbc", SEARCH_REGEX, &length), 3);
  EXPECT_EQ(length, 1);  // closures are shortest first
  EXPECT_EQ(StrMatch("b+", "aabbbc", SEARCH_REGEX | SEARCH_MAXIMAL, &length), 3);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(StrMatch("b\\cb", "aabbbc", SEARCH_REGEX, &length), 4);
  EXPECT_EQ(StrMatch("B", "aabbbc", SEARCH_IGCASE, &length), 3);
  EXPECT_EQ(StrMatch("x", "aabbbc", 0, &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(StrMatch("x", nullptr, 0, &length), 0);
  EXPECT_EQ(StrMatch("c\\n", "abc\r\nd", SEARCH_REGEX, &length), 3);
  EXPECT_EQ(length, 3);

  const struct {
    const char* pattern;
    const char* replacement;
    const char* subject;
    bool global;
    const char* expected;
  } cases[] = {
      {"(a)(b)", "\\2&\\1", "ab", false, "baba"},
      {"o", "0", "foo boo", false, "f0o boo"},
      {"o", "0", "foo boo", true, "f00 b00"},
      {"\\n", "|", "a\nb\r\nc\n", true, "a|b|c|"},
      {"$", ";", "a\nb", true, "a;\nb"},  // no attempt at the end of the text
      {"^", "> ", "a\nb\r\nc", true, "> a\n> b\r\n> c"},
      {",", "\\n", "a,b", true, "a\r\nb"},
      {"x*", "-", "abc", true, "-a-b-c"},
      {"zz", "y", "abc", true, "abc"},
      {"b", "", "", true, ""},
  };
  for (const auto& c : cases) {
    char* out = (c.global ? StrGSub : StrSub)(c.pattern, c.replacement, c.subject, 0);
    EXPECT_EQ(Take(out), c.expected) << c.pattern;
  }
  EXPECT_EQ(StrGSub("a", "b", nullptr, 0), nullptr);
  // The result stays below 64 KiB however often an empty match repeats.
  const std::string big(40000, 'a');
  char* out = StrGSub("x*", "yy", big.c_str(), 0);
  EXPECT_LE(std::string(out).size(), 65535u + 40000u);
  EXPECT_EQ(std::string(out).find("yyayya"), 0u);
  StrFree(out);
  // By name: the length argument is a number, never written through.
  EXPECT_EQ(LibFunctionExec("StrMatch \"b\" \"abc\" 0 4096"), 2);
  EXPECT_EQ(Raised([] { StrMatch("(", "abc", SEARCH_REGEX, nullptr); }), ERR_BAD_PATTERN);
}

}  // namespace
}  // namespace vq::test
