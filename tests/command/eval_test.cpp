// The expression evaluator and its variables: a table of expressions with their values or error
// codes, the preset constants loaded from the constant-table resource, and variable references.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "command/eval.h"
#include "resources/builtins.h"
#include "support/test_support.h"
#include "velquill/command.h"

namespace vq {
namespace {

struct Case {
  const char* text;
  int code;
  int32_t value;
};

constexpr int32_t kMin = INT32_MIN;

const Case kCases[] = {
    // Numbers: decimal, escape notation, quoted words.
    {"0", 0, 0},
    {"42", 0, 42},
    {"017", 0, 17},  // digits only: decimal
    {"0x1F", 0, 31},
    {"0XfF", 0, 255},
    {"\\x41", 0, 65},
    {"\\101", 0, 65},
    {"\\t", 0, 9},
    {"\\b", 0, 8},
    {"0b", 0, 8},
    {"\\f", 0, 12},
    {"\\n", 0, 10},
    {"\\r", 0, 13},
    {"\\a", 0, 97},
    {"\\x", 0, 'x'},
    {"\\0", 0, 0},
    {"'\\+'", 0, '+'},   // quoted, so the operator character belongs to the word
    {"\"017\"", 0, 15},  // a quoted word is never plain decimal: octal escape
    {"'0x10' + 1", 0, 17},
    {"\"MARK_GLOBAL\"", 0, 0x2000},
    {"'\\t", 0, 9},  // the quote may run to the end of the text
    {"4294967295", 0, -1},
    {"4294967296", 0, 0},
    {"0xFFFFFFFFF", 0, -1},
    // Names.
    {"MARK_GLOBAL|3", 0, 0x2003},
    {"TRUE + TRUE", 0, 2},
    {"x1", 0, 0},
    {"_undefined", 0, 0},
    {"true", 0, 0},  // names are case-sensitive
    {"EVENT_SHELL_EXEC == EVENT_BUFFER_SAVE_REOPENED", 0, 1},
    {"BUFFER_SYSTEM", 0, kMin},
    {"IDM_PROJ_CONFIGURE", 0, 0x1A0A},
    // Unary operators and precedence.
    {"-1", 0, -1},
    {"2--1", 0, 3},
    {"-(1+2)*3", 0, -9},
    {"- -3", 0, 3},
    {"~0", 0, -1},
    {"!0", 0, 1},
    {"!7", 0, 0},
    {"!!7", 0, 1},
    {"-2*3", 0, -6},
    {"1+2*3", 0, 7},
    {"(1+2)*3", 0, 9},
    {"10-4-3", 0, 3},  // left-associative
    {"64/4/2", 0, 8},
    {"2*3%4", 0, 2},
    {"1+2<<3", 0, 24},
    {"1<<2+3", 0, 32},
    {"1<2==1", 0, 1},
    {"3>2>1", 0, 0},
    {"6&3^1|8", 0, 11},  // ((6&3)^1)|8  // & before ^ before |
    {"1|2&&0", 0, 0},
    {"0&&1||1", 0, 1},
    {"1||0&&0", 0, 1},
    {"(4)-1", 0, 3},  // a minus after ')' is binary
    {" \t\r\n\v\f7 \n", 0, 7},
    // Operators.
    {"7/2", 0, 3},
    {"-7/2", 0, -3},
    {"-7%3", 0, -1},
    {"5/0", 0, 0},
    {"5%0", 0, 0},
    {"2<=2", 0, 1},
    {"2>=3", 0, 0},
    {"2!=3", 0, 1},
    {"5&&2", 0, 1},
    {"0||0", 0, 0},
    {"-8>>1", 0, -4},
    {"1<<33", 0, 2},
    {"1<<-1", 0, kMin},
    // Wrapping arithmetic.
    {"2147483647+1", 0, kMin},
    {"-2147483647-2", 0, 2147483647},
    {"65536*65536", 0, 0},
    {"-(0x80000000)", 0, kMin},
    {"0x80000000/-1", 0, kMin},
    {"0x80000000%-1", 0, 0},
    // Errors.
    {"", 3, 0},
    {"   ", 3, 0},
    {"1 2", 2, 0},
    {"(1", 4, 0},
    {"1)", 4, 0},
    {"((1)", 4, 0},
    {"(1))", 4, 0},
    {")(", 4, 0},
    {"()", 3, 0},
    {"a=1", 1, 0},
    {"1x", 1, 0},
    {"0x1G", 1, 0},
    {"0x", 0, 'x'},  // no hexadecimal digits: the single character x
    {"08a", 1, 0},
    {"\\ab", 1, 0},
    {"\\", 1, 0},
    {"''", 1, 0},
    {"'12'", 1, 0},
    {"1 $ 2", 1, 0},
    {"1 +", 3, 0},
    {"*2", 3, 0},
    {"-", 3, 0},
    {"1 ! 2", 2, 0},
};

class EvalTest : public test::TrapFixture {};

TEST_F(EvalTest, Expressions) {
  for (const Case& c : kCases) {
    int32_t result = 12345;
    EXPECT_EQ(EvalExpression(c.text, &result), c.code) << "expression: " << c.text;
    EXPECT_EQ(result, c.code == 0 ? c.value : 0) << "expression: " << c.text;
  }
}

TEST_F(EvalTest, ComplexityLimits) {
  auto sum = [](int terms) {
    std::string s = "1";
    for (int i = 1; i < terms; ++i) s += "+1";
    return s;
  };
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  auto chain = [](int operands) {  // right-nested: every operand waits
    std::string s;
    for (int i = 1; i < operands; ++i) s += "1+(";
    return s + "1" + std::string(operands - 1, ')');
  };
  int32_t r;
  EXPECT_EQ(EvalExpression(sum(1000).c_str(), &r), 0);
  EXPECT_EQ(r, 1000);
  EXPECT_EQ(EvalExpression(nested(100).c_str(), &r), 0);
  EXPECT_EQ(EvalExpression(nested(101).c_str(), &r), EVAL_TOO_COMPLEX);
  EXPECT_EQ(EvalExpression(chain(51).c_str(), &r), 0);  // 100 operators waiting
  EXPECT_EQ(r, 51);
  EXPECT_EQ(EvalExpression(chain(52).c_str(), &r), EVAL_TOO_COMPLEX);
  std::string operands;
  for (int i = 0; i < 100; ++i) operands += "1 ";
  EXPECT_EQ(EvalExpression(operands.c_str(), &r), EVAL_EXTRA_OPERAND);
  EXPECT_EQ(EvalExpression((operands + "1").c_str(), &r), EVAL_TOO_COMPLEX);
}

TEST_F(EvalTest, NullArguments) {
  int32_t r = 9;
  EXPECT_EQ(EvalExpression(nullptr, &r), EVAL_NULL_ARGUMENT);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(EvalExpression("1", nullptr), EVAL_NULL_ARGUMENT);
  EXPECT_EQ(EvalStrAdd(nullptr, 1), 0);
  EXPECT_EQ(EvalStrDel(nullptr), 0);
  EXPECT_EQ(EvalQStrValue(nullptr), 0);
  EXPECT_EQ(EvalQStrDefined(nullptr), 0);
}

TEST_F(EvalTest, VariablesAreReferenceCounted) {
  EXPECT_EQ(EvalStrAdd("myVar", 5), 1);
  EXPECT_EQ(EvalStrAdd("myVar", 7), 1);  // overwrites, second reference
  int32_t r;
  EXPECT_EQ(EvalExpression("myVar*2", &r), 0);
  EXPECT_EQ(r, 14);
  EXPECT_EQ(EvalQStrDefined("myvar"), 0);  // case-sensitive
  EXPECT_EQ(EvalStrDel("myVar"), 1);
  EXPECT_EQ(EvalQStrDefined("myVar"), 1);
  EXPECT_EQ(EvalQStrValue("myVar"), 7);
  EXPECT_EQ(EvalStrDel("myVar"), 1);
  EXPECT_EQ(EvalQStrDefined("myVar"), 0);
  EXPECT_EQ(EvalStrDel("myVar"), 0);
  EXPECT_EQ(EvalQStrValue("myVar"), 0);
  // The name ends at white space.
  EXPECT_EQ(EvalStrAdd("spaced name", 3), 1);
  EXPECT_EQ(EvalQStrValue("spaced"), 3);
  EXPECT_EQ(EvalQStrValue("spaced other words"), 3);
  EXPECT_EQ(EvalStrDel("spaced\tx"), 1);
  EXPECT_EQ(EvalQStrDefined("spaced"), 0);
  // Redefining a preset constant and removing it again.
  EXPECT_EQ(EvalStrAdd("TRUE", 2), 1);
  EXPECT_EQ(EvalQStrValue("TRUE"), 2);
  EXPECT_EQ(EvalStrDel("TRUE"), 1);
  EXPECT_EQ(EvalQStrValue("TRUE"), 2);  // the preset reference remains
  EvalInit();                           // a fresh start restores the preset value
  EXPECT_EQ(EvalQStrValue("TRUE"), 1);
}

TEST_F(EvalTest, ConstantTableResource) {
  using resources::kConstantTable;
  using resources::kConstantTableSize;
  EXPECT_EQ(resources::kConstantCount, 418u);
  // Walk the bytes as the layout prescribes: every name NUL-terminated, six zero bytes at the end.
  size_t at = 0, count = 0;
  for (;;) {
    ASSERT_LE(at + 6, kConstantTableSize);
    const unsigned length = kConstantTable[at + 4] | kConstantTable[at + 5] << 8;
    if (length == 0) {
      for (int i = 0; i < 6; ++i) EXPECT_EQ(kConstantTable[at + i], 0);
      break;
    }
    ASSERT_EQ(kConstantTable[at + 6 + length], 0);
    at += 6 + length + 1;
    ++count;
  }
  EXPECT_EQ(at + 6, kConstantTableSize);
  EXPECT_EQ(count, 418u);
  // The first entry, FALSE = 0, and a value with both halves set.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kConstantTable + 6)), "FALSE");
  EvalInit();
  struct Named {
    const char* name;
    uint32_t value;
  } const kSamples[] = {
      {"BUFFER_EDITED", 0x30000000},
      {"WINDOW_RW_MASK", 0xFFFFE},
      {"FILE_MENU", 0x1000},
      {"IDM_FILE_MERGE", 0x1010},
      {"EDIT_MENU", 0x1100},
      {"BUFFER_SETTINGS_MENU", 0x140B},
      {"WINDOW_FONT_MENU", 0x1513},
      {"IDM_UTILITY_ALTERNATE2", 0x1712},
      {"IDM_OPTIONS_FILE_SORT_MODE", 0x180F},
      {"PROJECT_MENU", 0x1A00},
      {"DEFAULT_COLOR_ALTERNATE_9", 0x2C},
      {"DEFAULT_BUFFER_EXP_TABS", 0x2D},
      {"SEARCH_RETAIN_HIGHLIGHT", 0x4000},
      {"ATTR_DOESNT_EXIST", 0x80000000},
      {"ID_ONESTRING", 15},
      {"MOUSE_RIGHT_DBL_CLICK", 12},
      {"RIGHT_DOWN_MASK", 4},
      {"SYSFLAG_NON_DOS_FILENAMES", 0x20000000},
  };
  for (const Named& n : kSamples)
    EXPECT_EQ(static_cast<uint32_t>(EvalQStrValue(n.name)), n.value) << n.name;
}

TEST_F(EvalTest, LoaderStopsAtTruncatedEntries) {
  EvalShutdown();
  // {value 0x00010002, "AB"}, then an entry whose name runs past the end.
  const unsigned char bytes[] = {1, 0, 2, 0, 2, 0, 'A', 'B', 0, 0, 0, 5, 0, 9, 0, 'C', 'D'};
  EXPECT_EQ(EvalLoadConstants(bytes, sizeof bytes), 1u);
  EXPECT_EQ(EvalQStrValue("AB"), 0x10002);
  EXPECT_EQ(EvalLoadConstants(nullptr, 10), 0u);
  EvalInit();
}

}  // namespace
}  // namespace vq
