// Extended colours: while ExtColors is on, the text of C and C++ files shown in the current window
// is coloured by simple rules: comments, string and character literals, keywords.
//
// Only the lines the window shows are coloured, just before the window is painted
// (EVENT_WINDOW_DISPLAY), and only when the text changed (the line events) or other lines came
// into view; no edit ever walks the whole file. Whether the first shown line starts inside a block
// comment is found by reading from at most kLookBack lines above it, so a comment opened further
// up is not seen: the price of a bounded pass.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

constexpr int kEnd = 256;  // the position iterator's end of text
constexpr int kLookBack = 200;

int g_extColors = 0;
// Set by the text's line events: the shown lines are coloured again at the next paint.
bool g_dirty = true;
// Up while the library colours, so that its own colour changes do not count as edits.
bool g_colouring = false;
// What was coloured last: the buffer and the shown line range.
HBUFFER g_lastBuffer = nullptr;
int g_lastFirst = 0;
int g_lastLast = 0;

// As string views, so that a word of another length is told apart without reading its bytes.
constexpr std::string_view kKeywords[] = {"alignas",
                                          "alignof",
                                          "auto",
                                          "bool",
                                          "break",
                                          "case",
                                          "catch",
                                          "char",
                                          "class",
                                          "const",
                                          "constexpr",
                                          "const_cast",
                                          "continue",
                                          "decltype",
                                          "default",
                                          "delete",
                                          "do",
                                          "double",
                                          "dynamic_cast",
                                          "else",
                                          "enum",
                                          "explicit",
                                          "extern",
                                          "false",
                                          "float",
                                          "for",
                                          "friend",
                                          "goto",
                                          "if",
                                          "inline",
                                          "int",
                                          "long",
                                          "mutable",
                                          "namespace",
                                          "new",
                                          "noexcept",
                                          "nullptr",
                                          "operator",
                                          "private",
                                          "protected",
                                          "public",
                                          "register",
                                          "reinterpret_cast",
                                          "return",
                                          "short",
                                          "signed",
                                          "sizeof",
                                          "static",
                                          "static_assert",
                                          "static_cast",
                                          "struct",
                                          "switch",
                                          "template",
                                          "this",
                                          "throw",
                                          "true",
                                          "try",
                                          "typedef",
                                          "typename",
                                          "union",
                                          "unsigned",
                                          "using",
                                          "virtual",
                                          "void",
                                          "volatile",
                                          "while"};

bool IsKeyword(std::string_view word) {
  for (std::string_view k : kKeywords) {
    if (word == k) return true;
  }
  return false;
}

// ASCII letters, digits and '_': plain comparisons, no call into the C library per character.
bool IsWordChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True for the current buffer's file when its name ends like a C or C++ source or header.
bool IsCLike() {
  const char* file = BufQFilename();
  if (file == nullptr) return false;
  const char* dot = std::strrchr(file, '.');
  if (dot == nullptr || std::strchr(dot, '/') != nullptr) return false;
  static const char* const kExtensions[] = {".c",   ".h",   ".cc",  ".cpp", ".cxx", ".hh",
                                            ".hpp", ".hxx", ".C",   ".H",   ".c++", ".h++",
                                            ".inl", ".ipp", ".tcc", ".cppm"};
  for (const char* e : kExtensions) {
    if (std::strcmp(dot, e) == 0) return true;
  }
  return false;
}

struct Run {
  int offset;
  int length;
  int colour;
};

// Puts the position iterator at the start of `line`, walking from the cursor's line so that the
// walk is as long as the distance, not the file. False when the buffer has no such line.
bool IteratorToLine(int line) {
  const int cursorLine = BufQCurrentLine();
  _PosInit(-1);
  if (line <= cursorLine) {
    _PosPrevLine(cursorLine - line);
  } else {
    _PosPrevLine(0);
    _PosNextLine(line - cursorLine);
  }
  if (_PosQLine() == line) return true;
  // The cursor stands where the walk cannot start from (beyond the text): from the top.
  _PosInit(0);
  return _PosNextLine(line - 1) == line - 1 && _PosQLine() == line;
}

// The colour runs of lines first..last, read from up to kLookBack lines above them.
std::vector<Run> Scan(int first, int last, int* regionStart, int* regionEnd) {
  std::vector<Run> runs;
  const int comment = ColorComments(-1);
  const int keyword = ColorKeywords(-1);
  const int literal = ColorAlternate1(-1) != 0 ? ColorAlternate1(-1) : keyword;
  int line = std::max(1, first - kLookBack);
  *regionStart = *regionEnd = -1;
  if (!IteratorToLine(line)) return runs;
  if (line == first) *regionStart = _PosQOffset();

  enum class State { kCode, kSlash, kWord, kLineComment, kBlockComment, kLiteral };
  State state = State::kCode;
  int start = 0;     // where the open run (comment, literal, word) began
  int previous = 0;  // the character before, inside a block comment or a literal
  int quote = 0;     // the literal's quote
  std::string word;
  const auto add = [&](int from, int to, int colour) {
    if (*regionStart < 0 || colour == 0) return;
    from = std::max(from, *regionStart);
    if (to > from) runs.push_back({from, to - from, colour});
  };

  int offset = _PosQOffset();
  for (int c = _PosCurrentChar();; c = _PosNextChar(), ++offset) {
    bool again = true;
    while (again) {  // a character that ends a token is looked at again as code
      again = false;
      switch (state) {
        case State::kCode:
          if (c == '/') {
            state = State::kSlash;
          } else if (c == '"' || c == '\'') {
            state = State::kLiteral;
            quote = c;
            start = offset;
            previous = 0;
          } else if (IsWordChar(c)) {
            state = State::kWord;
            start = offset;
            word.assign(1, static_cast<char>(c));
          }
          break;
        case State::kSlash:
          if (c == '/' || c == '*') {
            state = c == '/' ? State::kLineComment : State::kBlockComment;
            start = offset - 1;
            previous = 0;
          } else {
            state = State::kCode;
            again = true;
          }
          break;
        case State::kWord:
          if (IsWordChar(c)) {
            if (word.size() < 32) word += static_cast<char>(c);
          } else {
            if (IsKeyword(word)) add(start, offset, keyword);
            state = State::kCode;
            again = true;
          }
          break;
        case State::kLineComment:
          if (c == '\n' || c == kEnd) {
            add(start, offset, comment);
            state = State::kCode;
          }
          break;
        case State::kBlockComment:
          if (previous == '*' && c == '/') {
            add(start, offset + 1, comment);
            state = State::kCode;
          }
          previous = c;
          break;
        case State::kLiteral:
          if (c == '\n' || c == kEnd) {  // unterminated: ends with its line
            add(start, offset, literal);
            state = State::kCode;
          } else if (previous == '\\') {
            previous = 0;  // an escaped character
          } else if (c == quote) {
            add(start, offset + 1, literal);
            state = State::kCode;
          } else {
            previous = c;
          }
          break;
      }
    }
    if (c == kEnd || (c == '\n' && line == last)) {
      *regionEnd = offset;
      if (*regionStart < 0) *regionStart = offset;
      if (state == State::kBlockComment) add(start, offset, comment);
      return runs;
    }
    if (c == '\n') {
      ++line;
      if (line == first) *regionStart = offset + 1;
    }
  }
}

// Colours the current buffer's lines first..last afresh.
void ColourLines(int first, int last) {
  int regionStart = 0;
  int regionEnd = 0;
  const std::vector<Run> runs = Scan(first, last, &regionStart, &regionEnd);
  if (regionStart < 0) return;
  AttrSetColor(static_cast<uint32_t>(first), static_cast<uint32_t>(last), 0, 0, 0);
  for (const Run& r : runs) {
    const int length = std::min(r.length, regionEnd - r.offset);
    if (length <= 0 || _PosInit(r.offset) == 0) continue;
    _PosSetColor(r.colour, length);
  }
}

}  // namespace

void ColoursSetUp() {
  LibExport("int VqColourDisplay(int, long)");
  LibExport("int VqColourDirty(int, long)");
}

void ColoursRegister() {
  for (uint32_t event :
       {EVENT_CHAR_INSERTED, EVENT_LINES_INSERTED, EVENT_LINES_DELETED, EVENT_LINES_CHANGED,
        EVENT_BUFFER_CLEARED, EVENT_FILE_READ, EVENT_BUFFER_RELOADED, EVENT_FILENAME_CHANGED}) {
    EventRegister(event, 0, "VqColourDirty");
  }
  EventRegister(EVENT_WINDOW_DISPLAY, 0, "VqColourDisplay");
}

}  // namespace vqstart

using namespace vqstart;

// An edit, a file read or a new name: the shown lines are coloured again at the next paint.
VQSTART_EXPORT int VqColourDirty(int /*event*/, long /*data*/) {
  if (!g_colouring) g_dirty = true;
  return 0;
}

// Before the current window is painted: colours the lines it shows when they changed or others
// came into view. The window handle is only compared, never followed. Answers 0: the text is
// painted as usual.
VQSTART_EXPORT int VqColourDisplay(int /*event*/, long window) {
  if (g_extColors == 0 || g_colouring) return 0;
  const HWINDOW current = WinQCurrentWindow();
  if (current == nullptr || reinterpret_cast<intptr_t>(current) != window) return 0;
  const HBUFFER buffer = WinQAttached(current);
  if (buffer == nullptr || buffer != BufQCurrentBuffer() || !IsCLike()) return 0;
  const int first = std::max(WinQFirstLine(), 1);
  const int last = first + std::max(WinQTextHeight(), 0);
  if (!g_dirty && buffer == g_lastBuffer && first == g_lastFirst && last == g_lastLast) return 0;
  g_colouring = true;
  ColourLines(first, last);
  g_colouring = false;
  g_dirty = false;
  g_lastBuffer = buffer;
  g_lastFirst = first;
  g_lastLast = last;
  return 0;
}

// -1 asks the state; any other value sets it (0 off) and returns the previous one. Switched on,
// the current window is coloured at its next paint.
VQSTART_EXPORT int ExtColors(int state) {
  const int previous = g_extColors;
  if (state == -1) return previous;
  g_extColors = state;
  g_dirty = true;
  if (state != 0 && WinQCurrentWindow() != nullptr) WinRedraw(WinQCurrentWindow());
  return previous;
}
