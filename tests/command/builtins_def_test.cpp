// The built-in definition reader and the resource layouts made from it: constant entries, the
// sorted name table and the parameter table, and the errors that stop the build.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "resources/builtins.h"
#include "tools/builtins_def.h"

namespace vq::gen {
namespace {

using Bytes = std::vector<unsigned char>;

// Wraps the text in a stream under the name test.def, which is why every refused message below
// begins with "test.def:" and the line number.
Definition Parse(const std::string& text) {
  std::istringstream in(text);
  return ParseDefinition(in, "test.def");
}

TEST(BuiltinsDefTest, ConstantLayout) {
  // The comment line, the blank line and the leading spaces are all skipped. Each entry is the
  // value, the name length without its NUL as a low-byte-first 16-bit count, then the name and a
  // NUL. The value is stored high half first, each half low byte first: 0x12345678 becomes 34 12
  // 78 56, and 7 becomes 0 0 7 0. Six zero bytes close the table.
  const Definition def = Parse("# comment\n\n  const A 0x12345678\nconst Bc -1\nconst Z 7\n");
  ASSERT_EQ(def.constants.size(), 3u);
  EXPECT_EQ(ConstantTable(def.constants), (Bytes{0x34, 0x12, 0x78, 0x56, 1, 0, 'A', 0,       //
                                                 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 'B', 'c', 0,  //
                                                 0,    0,    7,    0,    1, 0, 'Z', 0,       //
                                                 0,    0,    0,    0,    0, 0}));
}

TEST(BuiltinsDefTest, CodeConstantsStayOutOfTheConstantTable) {
  // A code entry goes to its own list; the constant table sees only A.
  const Definition def = Parse("const A 1\ncode B 0x10\n");
  ASSERT_EQ(def.constants.size(), 1u);
  ASSERT_EQ(def.codeConstants.size(), 1u);
  EXPECT_EQ(def.codeConstants[0].name, "B");
  EXPECT_EQ(def.codeConstants[0].value, 0x10u);
}

TEST(BuiltinsDefTest, NameAndParameterTables) {
  // Four functions are defined out of alphabetical order, so both tables show that they are laid
  // out in sorted lower-case name order.
  const Definition def = Parse(
      "func MovDown int int\n"
      "func KmapAssign int string string\n"
      "func BufInsertChar void int\n"
      "func SysQuit errcode\n");
  // Name order: bufinsertchar, kmapassign, movdown, sysquit.
  Bytes names{4, 0, 0, 0, 0, 0, 14, 0, 25, 0, 33, 0};
  for (const char* n : {"bufinsertchar", "kmapassign", "movdown", "sysquit"}) {
    names.insert(names.end(), n, n + std::string(n).size());
    names.push_back(0);
  }
  // The area is 14 + 11 + 8 + 8 = 41 bytes, which fits in the low byte, so the high byte stays 0.
  names[2] = static_cast<unsigned char>(names.size() - 12);  // string-area size
  EXPECT_EQ(NameTable(def.functions), names);
  // The offsets 0, 4, 9 and 13 give entry sizes of 4, 5, 4 and 2, totalling the 15 in the header.
  // Each entry starts with the result code, and the entries follow the name table's sorted order.
  EXPECT_EQ(ParmTable(def.functions),
            (Bytes{4,  0, 15, 0, 0, 0, 4, 0, 9, 0, 13, 0,  // count, size, offsets
                   0,  1, 7,  0,                           // BufInsertChar: void (int)
                   7,  2, 2,  2, 0,                        // KmapAssign: int (string, string)
                   7,  1, 7,  0,                           // MovDown: int (int)
                   14, 0}));                               // SysQuit: errcode, no parameters
  // With no functions, only the zero count and the zero string-area size remain.
  const Bytes empty = NameTable({});
  EXPECT_EQ(empty, (Bytes{0, 0, 0, 0}));
}

// A definition text and the start of the message that refuses it.
struct Refused {
  const char* text;
  // This is only a prefix: the real message may go on with more detail.
  const char* message;
};

// Each text must throw std::runtime_error. rfind(message, 0) == 0 tests that what() starts with
// the expected prefix. A text that parses is reported as accepted; any other exception type
// escapes and fails the test.
template <size_t N>
void ExpectRefused(const Refused (&cases)[N]) {
  for (const Refused& c : cases) {
    try {
      Parse(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(BuiltinsDefTest, MalformedLinesNameTheirLine) {
  const Refused cases[] = {
      {"const A\n", "test.def:1: expected: const NAME VALUE"},
      {"\nconst 1A 2\n", "test.def:2: bad name '1A'"},
      {"const A 0x100000000\n", "test.def:1: bad 32-bit value"},
      {"const A 12z\n", "test.def:1: bad 32-bit value"},
      {"const A 1\nconst A 2\n", "test.def:2: duplicate constant A"},
      {"const A 1 extra\n", "test.def:1: expected: const NAME VALUE"},
      {"func Foo\n", "test.def:1: expected: func NAME RESULT PARAM..."},
      {"func Foo_Bar int\n", "test.def:1: bad function name"},
      {"func Abcdefghijklmnopqrstuvwxyz1 int\n", "test.def:1: bad function name"},
      {"func Foo int\nfunc FOO int\n", "test.def:2: duplicate function FOO"},
      {"func Foo integer\n", "test.def:1: unknown result type 'integer'"},
      {"func Foo int void\n", "test.def:1: bad parameter type 'void'"},
      {"function Foo int\n", "test.def:1: unknown entry kind 'function'"},
      {"code A\n", "test.def:1: expected: code NAME VALUE"},
      {"const A 1\ncode A 2\n", "test.def:2: duplicate constant A"},
  };
  ExpectRefused(cases);
}

TEST(BuiltinsDefTest, HelpLinesNameParametersAndGroupFunctions) {
  // A help line attaches to the func line just above it. Its names label the parameters, and
  // everything after "| " becomes the text, later bars included. A comment line sets the group for
  // the functions that follow it; in these examples the dashes and the final period are dropped.
  const Definition def = Parse(
      "# ---- Keys ----\n"
      "func KmapAssign int string string\n"
      "help keys command | Binds KEYS to \"COMMAND\" | more.\n"
      "func KeyFlush void\n"
      "help | Empties the queue.\n"
      "\n# Selections.\n"
      "func MarkQSelType int\n");
  ASSERT_EQ(def.functions.size(), 3u);
  const Function& assign = def.functions[0];
  EXPECT_EQ(assign.paramNames, (std::vector<std::string>{"keys", "command"}));
  EXPECT_EQ(assign.help, "Binds KEYS to \"COMMAND\" | more.");
  EXPECT_EQ(assign.group, "Keys");
  EXPECT_TRUE(def.functions[1].hasHelp);
  EXPECT_TRUE(def.functions[1].paramNames.empty());
  EXPECT_EQ(def.functions[1].group, "Keys");
  EXPECT_FALSE(def.functions[2].hasHelp);
  EXPECT_EQ(def.functions[2].group, "Selections");
  // The result points to each function that has no help line, here only the one under Selections.
  const auto missing = MissingHelp(def);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0]->name, "MarkQSelType");
}

TEST(BuiltinsDefTest, MalformedHelpLinesNameTheirLine) {
  // A help line must name exactly as many parameters as the function has. The names are lower case
  // and each may appear once. The bar must be followed by a space and non-empty text free of
  // control characters. The help line must come directly after its func line, and only once.
  const Refused cases[] = {
      {"func F int int\nhelp a b | Two names.\n", "test.def:2: help line names 2 parameters"},
      {"func F int int int\nhelp a | One name.\n", "test.def:2: help line names 1 parameters"},
      {"func F int\nhelp a | A name.\n", "test.def:2: help line names 1 parameters, F has 0"},
      {"func F int int\nhelp a Text without a bar.\n", "test.def:2: expected: help NAME..."},
      {"func F int int\nhelp a |Text.\n", "test.def:2: expected: help NAME..."},
      {"func F int int\nhelp Key | Text.\n", "test.def:2: bad parameter name 'Key'"},
      {"func F int int int\nhelp a a | Text.\n", "test.def:2: parameter name 'a' given twice"},
      {"func F int int\nhelp a | \n", "test.def:2: help line for F has no text"},
      {"func F int int\nhelp a | Text.\nhelp a | Again.\n", "test.def:3: second help line"},
      {"func F int int\n\nhelp a | Text.\n", "test.def:3: help line not directly after"},
      {"help | Text.\n", "test.def:1: help line not directly after"},
      {"func F int\nhelp | Tab\there.\n", "test.def:2: help text for F has a control"},
  };
  ExpectRefused(cases);
}

TEST(BuiltinsDefTest, GeneratedResourcesMatchTheDefinition) {
  EXPECT_EQ(resources::kConstantCount, 418u);
  // Name and parameter tables agree on the count and have consistent sizes.
  const auto u16 = [](const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; };
  EXPECT_EQ(u16(resources::kBuiltInNameTable), resources::kBuiltInCount);
  EXPECT_EQ(u16(resources::kBuiltInParmTable), resources::kBuiltInCount);
  // Each table's size is the 4-byte header, one 2-byte offset per function, and the string or
  // entry area whose size is stored at byte 2.
  EXPECT_EQ(resources::kBuiltInNameTableSize,
            4 + 2 * resources::kBuiltInCount + u16(resources::kBuiltInNameTable + 2));
  EXPECT_EQ(resources::kBuiltInParmTableSize,
            4 + 2 * resources::kBuiltInCount + u16(resources::kBuiltInParmTable + 2));
  // The help table follows the name table's order, entry for entry.
  ASSERT_EQ(resources::kBuiltInHelpCount, resources::kBuiltInCount);
  const unsigned char* names = resources::kBuiltInNameTable;
  // The string area starts after the header and the offsets, and each offset is relative to it.
  const unsigned char* area = names + 4 + 2 * resources::kBuiltInCount;
  for (size_t i = 0; i < resources::kBuiltInCount; ++i)
    EXPECT_EQ(Lower(resources::kBuiltInHelp[i].name),
              reinterpret_cast<const char*>(area + u16(names + 4 + 2 * i)));
}

}  // namespace
}  // namespace vq::gen
