// Regular expressions on strings: the syntax, its errors, and which match each pattern finds.
// A row gives the pattern, the flags, the subject and the expected result: "-" for no match,
// else "start,end" (byte offsets, end exclusive) followed by " g=start,end" for each group that
// recorded one and " c=offset" for a cursor marker.
#include <gtest/gtest.h>

#include <string>

#include "search/regex_search.h"
#include "velquill/search.h"

namespace vq::re {
namespace {

constexpr uint32_t F = kForward;
constexpr uint32_t I = kIgnoreCase;
constexpr uint32_t M = kMaximal;
constexpr uint32_t L = kLowAltPrecedence;

// The found end is the last place read, so Next of it gives the exclusive end; an empty match
// reports start,start. Slot pairs (1,2), (3,4), ... become groups 1, 2, ..., shown only when both
// sides are set, and slot 0 adds the cursor.
std::string Describe(const Found<StringText::Place>& f, std::string_view text) {
  if (!f.found) return "-";
  const StringText t{reinterpret_cast<const uint8_t*>(text.data()),
                     static_cast<int64_t>(text.size()), false};
  const int64_t end = f.empty ? f.start.off : t.Next(f.end).off;
  std::string s = std::to_string(f.start.off) + "," + std::to_string(end);
  for (size_t g = 1; g + 1 < f.slots.size(); g += 2) {
    if (!f.slots[g].set || !f.slots[g + 1].set) continue;
    s += " " + std::to_string((g + 1) / 2) + "=" + std::to_string(f.slots[g].at.off) + "," +
         std::to_string(f.slots[g + 1].at.off);
  }
  if (!f.slots.empty() && f.slots[0].set) s += " c=" + std::to_string(f.slots[0].at.off);
  return s;
}

// Every lookup also runs the scan that tries each place in turn and expects the same description,
// so each table row checks the fast scan against the slow one as well.
std::string Find(std::string_view pattern, uint32_t flags, std::string_view text,
                 int64_t from = 0) {
  CompileError error;
  auto program = CompileProgram(pattern, flags, &error);
  if (!program) return "error: " + error.detail;
  const auto fast = FindInString(*program, text, from);
  const auto slow = FindInStringEveryPlace(*program, text, from);
  EXPECT_EQ(Describe(fast, text), Describe(slow, text)) << pattern << " on " << text;
  return Describe(fast, text);
}

struct Row {
  const char* pattern;
  uint32_t flags;
  const char* text;
  const char* expected;
};

void RunTable(const std::vector<Row>& rows) {
  for (const Row& r : rows)
    EXPECT_EQ(Find(r.pattern, r.flags, r.text), r.expected)
        << "pattern \"" << r.pattern << "\" flags " << r.flags << " text \"" << r.text << "\"";
}

TEST(RegexSyntax, BadPatternsAreRejectedWithAReason) {
  const std::vector<Row> rows = {
      {"]", F, "", "error: \"]\" without \"[\""},
      {"[a", F, "", "error: \"[\" without \"]\""},
      {"[", F, "", "error: \"[\" without \"]\""},
      {"[z-a]", F, "", "error: range ends below its start"},
      {"a**", F, "", "error: \"*\" after a repeated item"},
      {"a+?", F, "", "error: \"?\" after a repeated item"},
      {"*", F, "", "error: nothing for \"*\" to repeat"},
      {"+a", F, "", "error: nothing for \"+\" to repeat"},
      {"()", F, "", "error: \")\" where an item is expected"},
      {"a|", F, "", "error: pattern ends where an item is expected"},
      {"|a", F, "", "error: \"|\" where an item is expected"},
      {"", F, "", "error: empty pattern"},
      {"(a", F, "", "error: \"(\" without \")\""},
      {"a)", F, "", "error: \")\" without \"(\""},
      {"a*|b", F | L, "", "error: \"|\" after a repeated item"},
      {"\\400", F, "", "error: escape value above 255"},
      {"[\\x100]", F, "", "error: escape value above 255"},
  };
  RunTable(rows);
  CompileError error;
  // The message form adds a fixed prefix and the pattern position to the detail shown in the
  // table.
  EXPECT_EQ(Compile("a**", F, &error), nullptr);
  EXPECT_EQ(error.Message(),
            "Invalid search definition format. \"*\" after a repeated item (at 3)");
}

TEST(RegexSyntax, LiteralsEscapesAndClasses) {
  // Rows on plain characters, escapes and classes, including how line ends of both kinds are read.
  const std::vector<Row> rows = {
      {"abc", F, "xxabcx", "2,5"},
      {"a.c", F, "a\nc abc", "4,7"},
      {"\\.", F, "a.b", "1,2"},
      {"a\\", F, "xa\\", "1,3"},  // a pattern ending in a backslash matches a backslash
      {"\\x", F, "ax", "1,2"},
      {"\\X", F, "aX x", "3,4"},
      {"\\101", F, "zA", "1,2"},
      {"\\x41\\x42", F, "ABAB", "0,2"},
      {"\\t\\b\\f\\r", F, "\t\b\f\r", "0,4"},
      {"[abc]+", F, "xxbcay", "2,3"},
      {"[abc]+", F | M, "xxbcay", "2,5"},
      {"[]a]", F, "x]", "1,2"},
      {"[^]a]", F, "]ab", "2,3"},
      {"[a-]", F, "x-", "1,2"},
      {"[-a]", F, "x-", "1,2"},
      {"[a-c-e]", F, "-xe", "0,1"},  // "-" after a range is a character of its own
      {"[[-a]", F, "\\", "0,1"},
      {"[\\]]", F, "a]", "1,2"},
      {"[\\x41-\\x43]", F, "xB", "1,2"},
      {"[^x]", F, "x\nx", "1,2"},  // a negated class matches a line end
      {"[^\\n]", F, "\n\nb", "2,3"},
      {".", F, "\n\r\na", "3,4"},
      {"[a]", F, "\n", "-"},
      {"[\\n]", F, "a\r\nb", "1,3"},
      {"[\\n]", F, "a\nb", "1,2"},
      {"a\\nb", F, "a\r\nb", "0,4"},
      {"\\n", F, "abc", "-"},  // the end of the text is not a line feed
      {"{}", F, "a{}", "1,3"},
  };
  RunTable(rows);
}

TEST(RegexSyntax, AnchorsGroupsAndTheCursorMarker) {
  const std::vector<Row> rows = {
      {"^a", F, "ba\na", "3,4"},
      {"^a", F, "a", "0,1"},
      {"a$", F, "ab a\r\n", "3,4"},
      {"a$", F, "ba", "1,2"},
      {"^$", F, "a\n\nb", "2,2"},
      {"\\n^b", F, "a\nb", "1,3"},
      {"(a)(b)", F, "xab", "1,3 1=1,2 2=2,3"},
      {"(a)+", F, "aaa", "0,1 1=0,1"},
      {"(a)+", F | M, "aaa", "0,3 1=0,1"},
      {"(a|b)*c", F | M, "abc", "0,3 1=1,2"},
      {"x(a*)y", F, "xy", "0,2 1=1,1"},
      {"(a)|b", F, "b", "0,1"},  // a group outside the matching path records nothing
      {"(a)x|(a)y", F, "ay", "0,2 2=0,1"},
      {"ab\\ccd", F, "xabcd", "1,5 c=3"},
      {"a\\c*", F, "aaa", "0,1"},  // the way out of a closure comes first
      {"a\\c*", F | M, "aaa", "0,1 c=1"},
  };
  RunTable(rows);
  // A 25th group compiles and matches but records nothing.
  const std::string deep = std::string(25, '(') + "a" + std::string(25, ')');
  std::string expected = "0,1";
  for (int g = 1; g <= 24; ++g) expected += " " + std::to_string(g) + "=0,1";
  EXPECT_EQ(Find(deep, F, "a"), expected);
}

TEST(RegexMatching, MinimalMaximalAlternationAndCase) {
  // Without M each closure takes the shortest match; with it, the longest.
  const std::vector<Row> rows = {
      {"a*", F, "aaa", "0,0"},
      {"a*", F | M, "aaa", "0,3"},
      {"a+", F, "baaa", "1,2"},
      {"a+", F | M, "baaa", "1,4"},
      {"a?b", F, "ab", "0,2"},
      {"<.*>", F, "<a><b>", "0,3"},
      {"<.*>", F | M, "<a><b>", "0,6"},
      {"ab|cd", F, "xcd", "1,3"},
      {"ab|cd", F | L, "ab abd acd", "3,6"},
      {"ab|cd", F | L, "acd", "0,3"},
      {"a|b|c", F | L, "c", "0,1"},
      {"a|ab", F, "ab", "0,2"},  // without the maximal bit later alternatives come first
      {"a|ab", F | M, "ab", "0,1"},
      {"ABC", F | I, "xaBc", "1,4"},
      {"abc", F | I, "xABC", "1,4"},
      {"[A-C]+", F | I | M, "xbCa", "1,4"},
      {"[^A]", F | I, "aAb", "2,3"},
      {"\\x41", F | I, "a", "0,1"},
      {"[z-a]", F | I, "", "error: range ends below its start"},
  };
  RunTable(rows);
}

TEST(RegexMatching, BackwardScansFindTheSameMatchesTheOtherWay) {
  // Forward from 0 and backward from the end see the same matches of these patterns.
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"abc", "xxabcxxabc"}, {"[0-9]+", "a12b345c"}, {"^x", "x\nax\nx"},
      {"b$", "ab\nb\r\nbb"}, {"(a|b)c", "acxbc"},    {"a.*b", "ab\nab"},
  };
  // Each pattern is scanned forward with F|M and backward with M only, and both lists of matches
  // must agree.
  for (const auto& [pattern, text] : rows) {
    std::vector<std::string> forwardMatches, backwardMatches;
    auto fwd = CompileProgram(pattern, F | M);
    auto bwd = CompileProgram(pattern, M);
    ASSERT_TRUE(fwd && bwd) << pattern;
    const std::string_view t(text);
    for (int64_t from = 0;;) {
      const auto f = FindInString(*fwd, t, from);
      if (!f.found) break;
      forwardMatches.push_back(Describe(f, t));
      // f.end is the last character read, so the next forward scan starts just past the match.
      from = f.end.off + 1;
    }
    for (int64_t from = static_cast<int64_t>(t.size()); from >= 0;) {
      const auto f = FindInString(*bwd, t, from);
      if (!f.found) break;
      // Backward matches arrive last first; inserting each at the front keeps the list in text
      // order, and the next scan starts just before the match.
      backwardMatches.insert(backwardMatches.begin(), Describe(f, t));
      from = f.start.off - 1;
    }
    EXPECT_EQ(forwardMatches, backwardMatches) << pattern << " on " << text;
  }
}

// Each row is checked like any other table row, fast scan against slow included.
TEST(RegexMatching, CasesOfAPublicTestSuite) {
  // Henry Spencer's regular-expression tests, in their greedy reading (the maximal bit), where
  // the syntax means the same here. Rows marked "differs" keep our reading: "]" alone and an
  // empty group or alternative are errors, "\\1" is an octal escape, a group repeated by "+"
  // keeps the record of its first pass, and a scan does not try the place at the very end.
  const std::vector<Row> rows = {
      {"abc", F | M, "abc", "0,3"},
      {"abc", F | M, "xbc", "-"},
      {"abc", F | M, "axc", "-"},
      {"abc", F | M, "abx", "-"},
      {"abc", F | M, "xabcy", "1,4"},
      {"abc", F | M, "ababc", "2,5"},
      {"ab*c", F | M, "abc", "0,3"},
      {"ab*bc", F | M, "abbbbc", "0,6"},
      {"ab+bc", F | M, "abbc", "0,4"},
      {"ab+bc", F | M, "abc", "-"},
      {"ab+bc", F | M, "abq", "-"},
      {"ab?bc", F | M, "abbc", "0,4"},
      {"ab?bc", F | M, "abc", "0,3"},
      {"ab?c", F | M, "abc", "0,3"},
      {"^abc$", F | M, "abc", "0,3"},
      {"^abc$", F | M, "abcc", "-"},
      {"^abc", F | M, "abcc", "0,3"},
      {"^abc$", F | M, "aabc", "-"},
      {"abc$", F | M, "aabc", "1,4"},
      {"^", F | M, "abc", "0,0"},
      {"$", F | M, "abc", "-"},  // differs: the end of the text is not tried
      {"a.c", F | M, "axc", "0,3"},
      {"a.*c", F | M, "axyzc", "0,5"},
      {"a.*c", F | M, "axyzd", "-"},
      {"a[bc]d", F | M, "abd", "0,3"},
      {"a[b-d]e", F | M, "ace", "0,3"},
      {"a[b-d]", F | M, "aac", "1,3"},
      {"a[-b]", F | M, "a-", "0,2"},
      {"a[b-]", F | M, "a-", "0,2"},
      {"a]", F | M, "a]", "error: \"]\" without \"[\""},  // differs
      {"a[]]b", F | M, "a]b", "0,3"},
      {"a[^bc]d", F | M, "aed", "0,3"},
      {"a[^bc]d", F | M, "abd", "-"},
      {"a[^-b]c", F | M, "adc", "0,3"},
      {"a[^]b]c", F | M, "adc", "0,3"},
      {"ab|cd", F | M, "abcd", "0,2"},
      {"()ef", F | M, "def", "error: \")\" where an item is expected"},  // differs
      {"$b", F | M, "b", "-"},
      {"a\\(b", F | M, "a(b", "0,3"},
      {"a\\\\b", F | M, "a\\b", "0,3"},
      {"(a)b(c)", F | M, "abc", "0,3 1=0,1 2=2,3"},
      {"a+b+c", F | M, "aabbabc", "4,7"},
      {"(a+|b)*", F | M, "ab", "0,2 1=1,2"},
      {"(a+|b)+", F | M, "ab", "0,2 1=0,1"},  // differs: "+" records its group's first pass
      {"[^ab]*", F | M, "cde", "0,3"},
      {"([abc])*d", F | M, "abbbcd", "0,6 1=4,5"},
      {"a|b|c|d|e", F | M, "e", "0,1"},
      {"(a|b|c|d|e)f", F | M, "ef", "0,2 1=0,1"},
      {"abcd*efg", F | M, "abcdefg", "0,7"},
      {"(ab|cd)e", F | M, "abcde", "2,5 1=2,4"},
      {"[abhgefdc]ij", F | M, "hij", "0,3"},
      {"(abc|)ef", F | M, "abcdef", "error: \")\" where an item is expected"},  // differs
      {"(a|b)c*d", F | M, "abcd", "1,4 1=1,2"},
      {"(ab|ab*)bc", F | M, "abc", "0,3 1=0,1"},
      {"a([bc]*)c*", F | M, "abc", "0,3 1=1,3"},
      {"a([bc]*)(c*d)", F | M, "abcd", "0,4 1=1,3 2=3,4"},
      {"((a)(b)c)(d)", F | M, "abcd", "0,4 1=0,3 2=0,1 3=1,2 4=3,4"},
      {"[a-zA-Z_][a-zA-Z0-9_]*", F | M, "alpha", "0,5"},
      {"^a(bc+|b[eh])g|.h$", F | M, "abh", "1,3"},
      {"multiple words", F | M, "multiple words, yeah", "0,14"},
      {"(.*)c(.*)", F | M, "abcde", "0,5 1=0,2 2=3,5"},
      {"\\((.*), ", F | M, "(a, b)", "0,4 1=1,2"},
      {"[k]", F | M, "ab", "-"},
      {"a[-]?c", F | M, "ac", "0,2"},
      {"(abc)\\1", F | M, "abc\001", "0,4 1=0,3"},  // differs: an octal escape
  };
  RunTable(rows);
}

TEST(RegexExports, CompileAndFree) {
  // A null pattern and a bad one both return null, and freeing null is accepted.
  HREGEX r = ReCompile("a(b)\\c", SEARCH_MAXIMAL);
  ASSERT_NE(r, nullptr);
  ReFree(r);
  EXPECT_EQ(ReCompile("[", 0), nullptr);
  EXPECT_EQ(ReCompile(nullptr, 0), nullptr);
  ReFree(nullptr);
}

}  // namespace
}  // namespace vq::re

namespace vq::re {
namespace {

TEST(RegexLimits, HostilePatternsFinishWithBoundedWork) {
  const std::string as(3000, 'a');
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "abcab\r\n";
  struct Case {
    std::string pattern;
    uint32_t flags;
    std::string text;
    const char* expected;
  };
  // Thirty optional a's followed by thirty required a's; the required a's take all thirty
  // characters, so every "a?" has to match empty.
  const std::string optionals = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "a?";
    return s + std::string(30, 'a');
  }();
  const std::vector<Case> cases = {
      {"(a*)*b", F, as, "-"},
      {"(a*)*b", F | M, as, "-"},
      {"(a|a)*b", F, as, "-"},
      {"(a|aa)*c", F | M, as, "-"},
      {"((a*)*)*b", F, as, "-"},
      {"(a*b*)*c", F | M, as, "-"},
      {optionals, F | M, std::string(30, 'a'), "0,30"},
      {"(^)*x", F, "yyy", "-"},
      {"($)*x", F | M, "yyy", "-"},
      {"(^|$)*x", F, "y\ny", "-"},
      {"(\\c)*x", F | M, "yyx", "2,3 1=2,2 c=2"},
      {"(.*)*x", F | M, lines, "-"},
      {"([^x]*)*y", F, lines, "-"},
      {"(a|b|c|\\n)*z", F | M, lines, "-"},
      {"(a*)*b", 0, as, "-"},
  };
  // Backward cases start from the end of the text, forward ones from offset 0.
  for (const Case& c : cases)
    EXPECT_EQ(Find(c.pattern, c.flags, c.text, (c.flags & kForward) ? 0 : c.text.size()),
              c.expected)
        << c.pattern;
  // Three hundred nested groups are refused for depth, and a 40000-character pattern for size,
  // before any matching is tried.
  EXPECT_EQ(Find(std::string(300, '(') + "a" + std::string(300, ')'), F, "a"),
            "error: groups nested too deep");
  EXPECT_EQ(Find(std::string(40000, 'a'), F, "a"), "error: pattern too large");
}

TEST(RegexLimits, AFullChoiceStackIsReported) {
  // Every character read leaves a choice point behind; past the limit the newest one is replaced.
  std::string text;
  // The text is 401 characters long with "c" at offset 400, and the end reported is that last
  // character read.
  for (int i = 0; i < 200; ++i) text += "ab";
  text += "c";
  auto program = CompileProgram("(a|b)*c", F);
  ASSERT_TRUE(program);
  const auto found = FindInString(*program, text, 0);
  EXPECT_TRUE(found.found);
  EXPECT_TRUE(found.overflow);
  EXPECT_EQ(found.end.off, 400);
  // Three characters leave too few choice points to reach the limit, so no overflow is reported.
  const auto small = FindInString(*program, "abc", 0);
  EXPECT_TRUE(small.found);
  EXPECT_FALSE(small.overflow);
}

}  // namespace
}  // namespace vq::re
