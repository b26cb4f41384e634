// The command-string tokenizer and parser: every quoting, comma and parenthesis rule as a row of
// a table, the library-prefix grammar, and the reference-counted command cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/eval.h"
#include "command/interpreter.h"
#include "support/started.h"
#include "support/test_support.h"

namespace vq {
namespace {

struct TokenRow {
  const char* text;
  int mode;
  int kind;
  const char* token;  // null: no token expected
  const char* rest;
};

// Each row runs one CmdToken call on a writable copy of `text`.
const TokenRow kTokenRows[] = {
    // White space and empty input.
    {"", kTokenArgument, kTokenNone, nullptr, ""},
    {" \t\r\n\v\f", kTokenList, kTokenNone, nullptr, " \t\r\n\v\f"},
    {"  abc  def", kTokenList, kTokenPlain, "abc", "def"},
    // Name mode: ends at blank, tab, '(' or '='; commas and ')' fail; quotes are plain.
    {"MovDown 3", kTokenName, kTokenPlain, "MovDown", "3"},
    {"MovDown(3)", kTokenName, kTokenPlain, "MovDown", "3)"},
    {"MovDown=3", kTokenName, kTokenPlain, "MovDown", "3"},
    {"MovDown\t  (3)", kTokenName, kTokenPlain, "MovDown", "(3)"},
    {"Mov,Down", kTokenName, kTokenNone, nullptr, "Mov,Down"},
    {"Mov)", kTokenName, kTokenNone, nullptr, "Mov)"},
    {"\"Name\" x", kTokenName, kTokenPlain, "\"Name\"", "x"},
    {"Decl(int)", kTokenDeclName, kTokenPlain, "Decl", "int)"},
    // Argument mode: commas end tokens, '(' and '=' fail, ')' closes a non-empty last token.
    {"1, 2", kTokenArgument, kTokenPlain, "1", "2"},
    {"1 , 2", kTokenArgument, kTokenPlain, "1", ", 2"},
    {", 2", kTokenArgument, kTokenPlain, "", "2"},
    {"3)", kTokenArgument, kTokenPlain, "3", ""},
    {"3)  ", kTokenArgument, kTokenPlain, "3", ""},
    {"3) 4", kTokenArgument, kTokenNone, nullptr, "3) 4"},
    {")", kTokenArgument, kTokenNone, nullptr, ")"},
    {"(3)", kTokenArgument, kTokenNone, nullptr, "(3)"},
    {"a=b", kTokenArgument, kTokenNone, nullptr, "a=b"},
    {"3)", kTokenList, kTokenNone, nullptr, "3)"},
    // Backslashes in plain tokens stay, and protect the next character.
    {"a\\ b c", kTokenArgument, kTokenPlain, "a\\ b", "c"},
    {"a\\,b,c", kTokenArgument, kTokenPlain, "a\\,b", "c"},
    {"x\\", kTokenArgument, kTokenPlain, "x\\", ""},
    // Quoted tokens: either quote, escapes of the quote and of the backslash only.
    {"\"a b, c\" next", kTokenArgument, kTokenQuoted, "a b, c", "next"},
    {"'it''s'", kTokenArgument, kTokenQuoted, "it", "'s'"},
    {"\"say \\\"hi\\\"\"", kTokenArgument, kTokenQuoted, "say \"hi\"", ""},
    {"\"a\\\\b\"", kTokenArgument, kTokenQuoted, "a\\b", ""},
    {"\"a\\nb\"", kTokenArgument, kTokenQuoted, "a\\nb", ""},
    {"'x\\'y'", kTokenList, kTokenQuoted, "x'y", ""},
    {"\"a\"  ,  b", kTokenList, kTokenQuoted, "a", "b"},
    {"\"\"", kTokenArgument, kTokenQuoted, "", ""},
    {"\"", kTokenArgument, kTokenNone, nullptr, "\""},
};

class TokenizerTest : public test::TrapFixture {};

TEST_F(TokenizerTest, EveryRuleOfTheTable) {
  for (const TokenRow& row : kTokenRows) {
    SCOPED_TRACE(std::string("text [") + row.text + "] mode " + std::to_string(row.mode));
    std::vector<char> buffer(row.text, row.text + std::strlen(row.text) + 1);
    char* token = nullptr;
    char* rest = nullptr;
    const int kind = CmdToken(buffer.data(), row.mode, &token, &rest);
    EXPECT_EQ(kind, row.kind);
    if (row.token) {
      ASSERT_NE(token, nullptr);
      EXPECT_STREQ(token, row.token);
    }
    EXPECT_STREQ(rest, row.rest);
  }
  EXPECT_TRUE(reporter_.reports().empty());
}

TEST_F(TokenizerTest, UnclosedQuoteRaises1028AndKeepsTheTextToTheEnd) {
  char text[] = "\"open text";
  char* token = nullptr;
  char* rest = nullptr;
  ErrActivation self;
  int kind = -1;
  const int caught = ErrTry(self, ERR_UNCLOSED_QUOTE, ErrUnwindQuietly,
                            [&] { kind = CmdToken(text, kTokenArgument, &token, &rest); });
  EXPECT_EQ(caught, ERR_UNCLOSED_QUOTE);
  EXPECT_EQ(kind, -1);

  // A trap that lets the raise return: the token runs to the end.
  char again[] = "'open text";
  ErrTry(self, ERR_UNCLOSED_QUOTE, ErrIgnore,
         [&] { kind = CmdToken(again, kTokenArgument, &token, &rest); });
  EXPECT_EQ(kind, kTokenQuoted);
  EXPECT_STREQ(token, "open text");
}

struct ParseRow {
  const char* command;
  const char* name;     // null: no record
  const char* argText;  // null: no argument text
};

const ParseRow kParseRows[] = {
    {"BufInsertChar 48", "BufInsertChar", "48"},
    {"  bufinsertchar   48 ", "bufinsertchar", "48 "},
    {"MovDown", "MovDown", nullptr},
    {"MovDown(3)", "MovDown", "3)"},
    {"MovDown=3", "MovDown", "3"},
    {"MovDown (3)", "MovDown", "(3)"},
    {"Func 1 , 2", "Func", "1 , 2"},
    {"KmapAssign \"<Ctrl-x>\", \"BufInsertChar 'a'\"", "KmapAssign",
     "\"<Ctrl-x>\", \"BufInsertChar 'a'\""},
    {"", nullptr, nullptr},
    {"   ", nullptr, nullptr},
    {",Func", nullptr, nullptr},
    {"(3)", "", "3)"},
    // A library prefix naming no library file: no record, nothing shown.
    {"nolib:Func 1", nullptr, nullptr},
    {"nolib : Func", nullptr, nullptr},
};

class ParserTest : public test::TrapFixture {
 protected:
  test::Started started_{kStartInterpreter};
};

TEST_F(ParserTest, CommandStringsParseByTheGrammar) {
  for (const ParseRow& row : kParseRows) {
    SCOPED_TRACE(std::string("command [") + row.command + "]");
    CmdRecord* rec = CmdParse(row.command);
    if (!row.name) {
      EXPECT_EQ(rec, nullptr);
      continue;
    }
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->name, row.name);
    if (row.argText) {
      ASSERT_NE(rec->argText, nullptr);
      EXPECT_STREQ(rec->argText, row.argText);
    } else {
      EXPECT_EQ(rec->argText, nullptr);
    }
    EXPECT_EQ(rec->library, -1);
    CmdRelease(rec);
  }
  EXPECT_EQ(CmdCacheSize(), 0u);
  EXPECT_TRUE(reporter_.reports().empty());
}

TEST_F(ParserTest, TheCacheCountsReferencesPerExactString) {
  CmdRecord* a = CmdParse("MovDown 3");
  CmdRecord* b = CmdParse("MovDown 3");
  CmdRecord* other = CmdParse("movdown 3");  // keyed by the exact string
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  EXPECT_EQ(CmdReferences(a), 2u);
  EXPECT_EQ(CmdCacheSize(), 2u);
  CmdRelease(a);
  EXPECT_EQ(CmdCacheSize(), 2u);
  CmdRelease(b);
  CmdRelease(other);
  EXPECT_EQ(CmdCacheSize(), 0u);
  CmdRelease(nullptr);  // harmless

  // Executions keep one reference between them, however many there are.
  for (int i = 0; i < 3; ++i) ParseKept("EvalQStrValue TRUE");
  CmdRecord* kept = CmdParse("EvalQStrValue TRUE");
  EXPECT_EQ(CmdReferences(kept), 2u);
  CmdRelease(kept);
}

TEST_F(ParserTest, DeclarationTypeNamesIgnoreCase) {
  const std::pair<const char*, int> rows[] = {
      {"void", 0},     {"VOID", 0},     {"BOOL", 7},    {"boolean", 7},    {"DWORD", 1},
      {"LPSTR", 2},    {"string", 2},   {"LPSTR*", 3},  {"WORD", 4},       {"LPVOID", 5},
      {"long", 6},     {"int", 7},      {"short", 8},   {"HKEYMAP", 9},    {"LPLONG", 10},
      {"HWINDOW", 11}, {"hbuffer", 12}, {"ERRCODE", 7}, {"onestring", 15}, {"HINSTANCE", 7},
      {"UINT", 7},     {"HWND", 7},     {"HMENU", 7},   {"HANDLE", 7},     {"HFONT", 7},
      {"char", -1},    {"", -1},
  };
  for (const auto& [name, code] : rows) EXPECT_EQ(CmdDeclTypeCode(name), code) << name;
}

}  // namespace
}  // namespace vq
