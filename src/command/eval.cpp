// The expression evaluator: integer expressions with 32-bit wrapping arithmetic over numbers in
// decimal and escape notation, variables, and C-like operators, parsed by operator precedence with
// an operand stack and an operator stack. Also the variable table that names resolve against.
#include "command/eval.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "command/hash.h"
#include "resources/builtins.h"
#include "velquill/command.h"

namespace vq {
namespace {

constexpr uint32_t kVariableBuckets = 51;
constexpr size_t kMaxOperands = 100;
constexpr size_t kMaxOperators = 100;

HHASHTABLE gVariables = nullptr;

// Every entry point reaches the table through here, so using any of them before EvalInit runs
// EvalInit first, which also loads the built-in constants.
HHASHTABLE Variables() {
  if (!gVariables) EvalInit();
  return gVariables;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsOperatorChar(char c) {
  // The '\0' test is needed because strchr also matches the terminator of the set string.
  return c != '\0' && std::strchr("()&|!+-*/~^=><%", c) != nullptr;
}

// A variable's key: its name up to the first white-space character.
uint32_t KeyLength(const char* name) {
  // Only this prefix is hashed, so "count 5" is keyed as "count", and an empty name gives length
  // 0.
  uint32_t n = 0;
  while (name[n] != '\0' && !IsSpace(name[n])) ++n;
  return n;
}

// The values index kPriority, so the two must stay in the same order; a new operator needs its row
// at the same position there.
enum Op : uint8_t {
  kEnd,
  kOpen,
  kClose,
  kNegate,
  kNot,
  kComplement,
  kMul,
  kDiv,
  kMod,
  kAdd,
  kSub,
  kShl,
  kShr,
  kLess,
  kGreater,
  kLessEq,
  kGreaterEq,
  kEqual,
  kNotEqual,
  kBitAnd,
  kBitXor,
  kBitOr,
  kLogAnd,
  kLogOr,
};

// When an operator arrives, each stacked operator whose inStack is above the newcomer's incoming
// is applied first; an equal value pairs '(' with ')' or the end marker with the end of text.
struct Priority {
  uint8_t incoming;
  uint8_t inStack;
};

// Indexed by Op. Binary operators stack one higher than they come in (left-associative); unary
// ones lower (right-associative).
constexpr Priority kPriority[] = {
    {0, 0},                                  // end of text
    {25, 1},  {1, 1},                        // ( )
    {24, 22}, {24, 22}, {24, 22},            // unary - ! ~
    {20, 21}, {20, 21}, {20, 21},            // * / %
    {18, 19}, {18, 19},                      // + -
    {16, 17}, {16, 17},                      // << >>
    {14, 15}, {14, 15}, {14, 15}, {14, 15},  // < > <= >=
    {12, 13}, {12, 13},                      // == !=
    {10, 11}, {8, 9},   {6, 7},              // & ^ |
    {4, 5},   {2, 3},                        // && ||
};

bool IsUnary(Op op) {
  return op == kNegate || op == kNot || op == kComplement;
}

// Reads a number in escape notation (the text after a leading 0 or backslash); false when the
// notation does not use up the whole text.
bool ReadEscape(const char* s, size_t n, int32_t& value) {
  // A word that is only "0" or only a backslash leaves nothing here, so it is a syntax error.
  if (n == 0) return false;
  uint32_t v = 0;
  // The text "x1F" (from 0x1F) gives 1*16+15 = 31; a lone "x" is not hex and falls through to the
  // one-character case.
  if ((s[0] == 'x' || s[0] == 'X') && n > 1) {
    for (size_t i = 1; i < n; ++i) {
      const char c = s[i];
      uint32_t d;
      if (IsDigit(c)) {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return false;
      }
      v = v * 16 + d;
    }
  } else if (s[0] >= '0' && s[0] <= '7') {
    // The text "17" (from '017') reads as octal, 1*8+7 = 15.
    for (size_t i = 0; i < n; ++i) {
      if (s[i] < '0' || s[i] > '7') return false;
      v = v * 8 + static_cast<uint32_t>(s[i] - '0');
    }
  } else if (n == 1) {
    // The letters listed here stand for control characters; any other single character stands for
    // its own character code.
    switch (s[0]) {
      case 'b':
        v = 8;
        break;
      case 'f':
        v = 12;
        break;
      case 'n':
        v = 10;
        break;
      case 'r':
        v = 13;
        break;
      case 't':
        v = 9;
        break;
      default:
        v = static_cast<unsigned char>(s[0]);
    }
  } else {
    return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

// Gives a word (plain or the content of a quoted word) its value; false for a syntax error.
bool WordValue(const char* s, size_t n, bool quoted, int32_t& value) {
  if (n == 0) return false;
  bool digitsOnly = true;
  for (size_t i = 0; i < n && digitsOnly; ++i) digitsOnly = IsDigit(s[i]);
  // Unquoted digits are always decimal and wrap modulo 2^32: 017 is 17, and 4294967296 is 0.
  if (digitsOnly && !quoted) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + static_cast<uint32_t>(s[i] - '0');
    value = static_cast<int32_t>(v);
    return true;
  }
  // Quoted digits and words with other characters go to escape notation, so '017' is 15 while 017
  // is 17.
  if (s[0] == '0' || s[0] == '\\') return ReadEscape(s + 1, n - 1, value);
  if (IsLetter(s[0]) || s[0] == '_') {
    const void* v = HashFindEntry(Variables(), s, static_cast<uint32_t>(n));
    // A name that is not defined evaluates to 0 instead of failing.
    value = 0;
    if (v) std::memcpy(&value, v, sizeof value);
    return true;
  }
  return false;
}

// Unary operators use only `b`. Arithmetic runs on the unsigned copies, so overflow wraps:
// 2147483647+1 gives -2147483648.
int32_t Apply(Op op, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  switch (op) {
    case kNegate:
      return static_cast<int32_t>(0u - ub);
    case kNot:
      return b == 0;
    case kComplement:
      return static_cast<int32_t>(~ub);
    case kMul:
      return static_cast<int32_t>(ua * ub);
    // The smallest value divided by -1 wraps to itself instead of trapping.
    case kDiv:
      return b == 0 ? 0 : (b == -1 ? static_cast<int32_t>(0u - ua) : a / b);
    case kMod:
      // The remainder by -1 is always 0, so answering 0 directly gives the same result without
      // computing it; % by 0 also gives 0.
      return (b == 0 || b == -1) ? 0 : a % b;
    case kAdd:
      return static_cast<int32_t>(ua + ub);
    case kSub:
      return static_cast<int32_t>(ua - ub);
    case kShl:
      // The shift count is taken modulo 32, so 1<<33 gives 2.
      return static_cast<int32_t>(ua << (ub & 31));
    case kShr:
      return a >> (ub & 31);
    case kLess:
      return a < b;
    case kGreater:
      return a > b;
    case kLessEq:
      return a <= b;
    case kGreaterEq:
      return a >= b;
    case kEqual:
      return a == b;
    case kNotEqual:
      return a != b;
    case kBitAnd:
      return static_cast<int32_t>(ua & ub);
    case kBitXor:
      return static_cast<int32_t>(ua ^ ub);
    case kBitOr:
      return static_cast<int32_t>(ua | ub);
    case kLogAnd:
      return a != 0 && b != 0;
    case kLogOr:
      return a != 0 || b != 0;
    default:
      return 0;
  }
}

class Evaluator {
 public:
  explicit Evaluator(const char* text) : p_(text) {}

  // For "8-3-2", the second '-' (incoming 18) finds the first one stacked at 19, so 8-3 is applied
  // first, then 5-2, giving 3. A ')' or the end of text drains the stack down to its partner.
  int Run(int32_t& result) {
    operators_.push_back(kEnd);
    bool afterOperand = false;  // the previous token ends an operand: a value or a ')'
    for (;;) {
      while (IsSpace(*p_)) ++p_;
      Op op;
      if (*p_ == '\0') {
        op = kEnd;
      } else if (IsOperatorChar(*p_)) {
        if (!ReadOperator(op)) return EVAL_SYNTAX;
        // A '-' at the start, after an operator or after '(' is a negation; after a value or ')'
        // it is a subtraction.
        if (op == kSub && !afterOperand) op = kNegate;
      } else {
        int32_t value;
        if (!ReadWord(value)) return EVAL_SYNTAX;
        if (operands_.size() >= kMaxOperands) return EVAL_TOO_COMPLEX;
        operands_.push_back(value);
        afterOperand = true;
        continue;
      }
      const uint8_t incoming = kPriority[op].incoming;
      while (kPriority[operators_.back()].inStack > incoming) {
        if (const int err = Reduce()) return err;
      }
      const Op top = operators_.back();
      if (kPriority[top].inStack == incoming) {
        if (op == kEnd) break;                      // the end of text meets the bottom of the stack
        if (top != kOpen) return EVAL_PARENTHESES;  // a ')' meets an unmatched ')'
        // Popping the matched '(' leaves its inner value as an operand, so in "(1)-2" the '-' is a
        // subtraction.
        operators_.pop_back();
        afterOperand = true;
        continue;
      }
      if (operators_.size() > kMaxOperators) return EVAL_TOO_COMPLEX;
      operators_.push_back(op);
      afterOperand = false;
    }
    // An empty text has no operand; "1 2" leaves two operands because nothing joins them.
    if (operands_.empty()) return EVAL_MISSING_OPERAND;
    if (operands_.size() > 1) return EVAL_EXTRA_OPERAND;
    result = operands_.back();
    return EVAL_OK;
  }

 private:
  // Two-character operators are taken whenever the second character fits: "<<" and "<=" before
  // "<". So "<<=" reads as "<<" followed by a lone '=', which is a syntax error.
  bool ReadOperator(Op& op) {
    const char c = *p_++;
    const char next = *p_;
    auto pair = [this](Op two, Op one, char second, char nextChar) {
      if (nextChar == second) {
        ++p_;
        return two;
      }
      return one;
    };
    switch (c) {
      case '(':
        op = kOpen;
        return true;
      case ')':
        op = kClose;
        return true;
      case '+':
        op = kAdd;
        return true;
      case '-':
        op = kSub;
        return true;
      case '*':
        op = kMul;
        return true;
      case '/':
        op = kDiv;
        return true;
      case '%':
        op = kMod;
        return true;
      case '~':
        op = kComplement;
        return true;
      case '^':
        op = kBitXor;
        return true;
      case '&':
        op = pair(kLogAnd, kBitAnd, '&', next);
        return true;
      case '|':
        op = pair(kLogOr, kBitOr, '|', next);
        return true;
      case '!':
        op = pair(kNotEqual, kNot, '=', next);
        return true;
      case '<':
        op = next == '<' ? (++p_, kShl) : pair(kLessEq, kLess, '=', next);
        return true;
      case '>':
        op = next == '>' ? (++p_, kShr) : pair(kGreaterEq, kGreater, '=', next);
        return true;
      case '=':
        if (next != '=') return false;  // a lone '='
        ++p_;
        op = kEqual;
        return true;
      default:
        return false;
    }
  }

  bool ReadWord(int32_t& value) {
    // A quote with no closing partner runs to the end of the text and is still accepted.
    if (*p_ == '"' || *p_ == '\'') {
      const char quote = *p_++;
      const char* start = p_;
      while (*p_ != '\0' && *p_ != quote) ++p_;
      const size_t n = static_cast<size_t>(p_ - start);
      if (*p_ == quote) ++p_;
      return WordValue(start, n, true, value);
    }
    const char c = *p_;
    if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '\\') return false;
    const char* start = p_;
    while (*p_ != '\0' && !IsSpace(*p_) && !IsOperatorChar(*p_)) ++p_;
    return WordValue(start, static_cast<size_t>(p_ - start), false, value);
  }

  // Applies the operator on top of the stack.
  int Reduce() {
    const Op op = operators_.back();
    operators_.pop_back();
    // Only a parenthesis that was never matched gets here: a '(' left open at the end, or a stray
    // ')' stacked above the end marker.
    if (op == kOpen || op == kClose) return EVAL_PARENTHESES;
    if (IsUnary(op)) {
      if (operands_.empty()) return EVAL_MISSING_OPERAND;
      operands_.back() = Apply(op, 0, operands_.back());
      return EVAL_OK;
    }
    if (operands_.size() < 2) return EVAL_MISSING_OPERAND;
    const int32_t b = operands_.back();
    operands_.pop_back();
    operands_.back() = Apply(op, operands_.back(), b);
    return EVAL_OK;
  }

  // The read position in the caller's text; each Evaluator parses one expression once.
  const char* p_;
  // Fixed stacks: the limits bound their depth (the operator stack also holds the end marker).
  struct {
    std::array<int32_t, kMaxOperands> items;
    size_t count = 0;
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    int32_t& back() { return items[count - 1]; }
    void push_back(int32_t v) { items[count++] = v; }
    void pop_back() { --count; }
  } operands_;
  struct {
    std::array<Op, kMaxOperators + 1> items;
    size_t count = 0;
    size_t size() const { return count; }
    Op back() const { return items[count - 1]; }
    void push_back(Op op) { items[count++] = op; }
    void pop_back() { --count; }
  } operators_;
};

}  // namespace

void EvalInit() {
  // Any previous table is dropped first, so reinitialising discards variables added since and
  // keeps only the constants.
  EvalShutdown();
  gVariables = HashCreate(kVariableBuckets, sizeof(int32_t), 0);
  EvalLoadConstants(resources::kConstantTable, resources::kConstantTableSize);
}

void EvalShutdown() {
  HashDeleteTable(gVariables, nullptr);
  gVariables = nullptr;
}

// Each record is a 16-bit little-endian high half of the value, then the low half, then a 16-bit
// name length, then the name and one more byte.
size_t EvalLoadConstants(const unsigned char* data, size_t size) {
  auto read16 = [data](size_t at) {
    return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8);
  };
  size_t at = 0;
  size_t count = 0;
  while (data && at + 6 <= size) {
    const uint32_t value = (read16(at) << 16) | read16(at + 2);
    const uint32_t length = read16(at + 4);
    // A zero length or a record running past `size` ends the load; the records read before it stay
    // loaded.
    if (length == 0 || at + 6 + length + 1 > size) break;
    const char* name = reinterpret_cast<const char*>(data + at + 6);
    if (void* slot = HashGetEntry(Variables(), name, length)) {
      const int32_t v = static_cast<int32_t>(value);
      std::memcpy(slot, &v, sizeof v);
    }
    // A record counts even when no slot came back for its name.
    ++count;
    at += 6 + length + 1;
  }
  return count;
}

}  // namespace vq

using namespace vq;

extern "C" {

int EvalExpression(const char* text, int32_t* result) {
  // The result is zeroed before any check, so it reads 0 after every failure.
  if (result) *result = 0;
  if (!text || !result) return EVAL_NULL_ARGUMENT;
  int32_t value = 0;
  const int code = Evaluator(text).Run(value);
  if (code == EVAL_OK) *result = value;
  return code;
}

int EvalStrAdd(const char* name, int32_t value) {
  if (!name) return 0;
  // Like the constant loader, this writes through the slot HashGetEntry returns; 0 when it returns
  // none.
  void* slot = HashGetEntry(Variables(), name, KeyLength(name));
  if (!slot) return 0;
  std::memcpy(slot, &value, sizeof value);
  return 1;
}

int EvalStrDel(const char* name) {
  if (!name) return 0;
  void* slot = HashFindEntry(Variables(), name, KeyLength(name));
  if (!slot) return 0;
  HashDeleteEntry(Variables(), slot, nullptr);
  return 1;
}

int32_t EvalQStrValue(const char* name) {
  if (!name) return 0;
  const void* slot = HashFindEntry(Variables(), name, KeyLength(name));
  int32_t value = 0;
  // An undefined name also yields 0; EvalQStrDefined tells the two apart.
  if (slot) std::memcpy(&value, slot, sizeof value);
  return value;
}

int EvalQStrDefined(const char* name) {
  return name && HashFindEntry(Variables(), name, KeyLength(name)) != nullptr;
}

}  // extern "C"
