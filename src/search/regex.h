// Compiled regular expressions: a pattern becomes a position automaton, one numbered position per
// leaf of the parsed pattern, each with the ordered list of positions that may follow it. The
// order of a follow list is the order in which the matcher tries the ways on, so it decides which
// of several possible matches is found (shortest or longest closures, written order of
// alternatives). A reversed compile swaps the operands of every concatenation and alternation and
// so matches the pattern's text read backwards.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vq::re {

// Kind codes of positions and tree nodes; literals are the character codes 0-255.
enum Kind : int32_t {
  kAlternation = 0x8001,
  kClosure = 0x8002,
  kPlus = 0x8003,
  kOptional = 0x8004,
  kConcat = 0x8005,
  kClass = 0x8006,
  kEmpty = 0x8007,
  kEndOfPattern = 0x8008,
  kGroupOpen = 0x8009,
  kGroupClose = 0x800A,
  kLineStart = 0x800B,
  kLineEnd = 0x800C,
  kAnyChar = 0x800D,
  kCursorMarker = 0x800E,
  kStartOfPattern = 0x800F,
};

// Bits of the compile flags word. The low twelve bits are the search flags; of them the case,
// maximal and low-precedence bits change what a pattern means.
enum CompileBits : uint32_t {
  kIgnoreCase = 0x0001,
  kForward = 0x0002,  // operands in written order; clear: the reversed automaton
  kMaximal = 0x0080,
  kLowAltPrecedence = 0x0200,
  kHasMeta = 0x0010,    // the pattern holds a metacharacter or an escape
  kHasGroup = 0x1000,   // the pattern holds a "("
  kHasCursor = 0x2000,  // the pattern holds the cursor marker
  kTagged = 0x8000,     // groups and the cursor marker record where they matched
};
inline constexpr uint32_t kSearchBits = 0x0FFF;

// Leaf flags, read by the start-candidate filter of a search.
enum LeafFlags : uint8_t { kLeafPlusFirst = 1, kLeafStar = 2, kLeafDot = 4 };

// Text codes seen by the matcher besides the characters 0-255.
inline constexpr int kCodeEnd = 256;   // the end of the text (its start, read backwards)
inline constexpr int kCodeLF = 257;    // a line feed
inline constexpr int kCodeCRLF = 258;  // a carriage return and line feed, passed as one code
inline constexpr int kMaxGroups = 24;  // groups 1-24 record where they matched

// Which characters a class accepts: bits 0-255 by character, byte 32 the line-end codes (bit 0
// the end of the text, never set; bit 1 a line feed; bit 2 a CR-LF pair).
struct ClassSet {
  std::array<uint8_t, 33> bits{};
  bool Has(int code) const { return (bits[static_cast<size_t>(code >> 3)] >> (code & 7)) & 1; }
  void Add(int code) {
    bits[static_cast<size_t>(code >> 3)] |= static_cast<uint8_t>(1u << (code & 7));
  }
};

struct Position {
  int32_t kind = 0;  // a character 0-255 or a Kind
  uint8_t group = 0;
  uint8_t leafFlags = 0;
  const ClassSet* set = nullptr;
  std::vector<int32_t> follow;
};

// A compiled pattern. Positions 0 and (for a successful compile) the accepting position exist in
// every automaton; position 0 is the start.
struct Automaton {
  uint32_t flags = 0;  // the compile flags, with the bits found while compiling
  std::vector<Position> positions;
  std::vector<std::unique_ptr<ClassSet>> sets;
  int groupCount = 0;  // highest group number recorded (at most kMaxGroups)
  bool Forward() const { return flags & kForward; }
};

// Why a pattern was rejected: the message of the error every bad pattern raises, what was wrong,
// and the 0-based byte offset in the pattern where it was noticed.
struct CompileError {
  std::string detail;
  int offset = 0;
  std::string Message() const;
};
inline constexpr const char* kBadPatternMessage = "Invalid search definition format.";

// Compiles `pattern` with `flags` (a CompileBits word; kForward and kTagged select the kind of
// automaton). Returns null for a bad pattern, filling `error` when given; never raises.
std::unique_ptr<Automaton> Compile(std::string_view pattern, uint32_t flags,
                                   CompileError* error = nullptr);

// Reads an escape after its backslash: `p` points at the first character after the backslash
// and is moved past what was read. Returns the character code (which may exceed 255 for long
// octal or hexadecimal runs; it is capped at 0xFFFF). At the end of the text the backslash itself.
int ReadEscape(const char*& p, const char* end);

}  // namespace vq::re
