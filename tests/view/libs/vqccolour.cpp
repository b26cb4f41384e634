// Test library "vqccolour": a colouring extension for C text, as an editor user would write one.
// ColourC walks the current buffer with the position iterator and paints keywords and comments
// (line and block comments) with the current window's colours through _PosSetColor; the editor
// itself knows nothing of C.
#include <cctype>
#include <cstring>
#include <string>

#include "velquill/velquill.h"

namespace {

constexpr int kEnd = 256;

bool IsWord(int c) {
  return c < kEnd && (std::isalnum(c) || c == '_');
}

bool IsKeyword(const std::string& word) {
  static const char* const kKeywords[] = {"char", "const",  "else",   "for",  "if",    "int",
                                          "long", "return", "static", "void", "while", "struct"};
  for (const char* k : kKeywords)
    if (word == k) return true;
  return false;
}

// Colours `length` bytes from an offset (the iterator ends after them).
void Paint(int offset, int length, int colour) {
  _PosInit(offset);
  _PosSetColor(colour, length);
}

}  // namespace

extern "C" {

VQ_API int ColourC(void) {
  const int keyword = ColorKeywords(-1);
  const int comment = ColorComments(-1);
  int painted = 0;
  int offset = 0;
  if (_PosInit(0) == 0) return 0;
  for (int c = _PosCurrentChar(); c != kEnd;) {
    if (c == '/') {
      const int next = _PosNextChar();
      if (next == '/' || next == '*') {
        // A comment: to the line end, or to the closing */.
        const bool block = next == '*';
        int length = 2;
        int previous = 0;
        for (int d = _PosNextChar(); d != kEnd; d = _PosNextChar()) {
          if (!block && d == '\n') break;
          ++length;
          if (block && previous == '*' && d == '/') break;
          previous = d;
        }
        Paint(offset, length, comment);
        ++painted;
        offset += length;
        c = _PosCurrentChar();
        continue;
      }
      ++offset;
      c = next;
      continue;
    }
    if (IsWord(c)) {
      std::string word;
      while (IsWord(c)) {
        word += static_cast<char>(c);
        c = _PosNextChar();
      }
      if (IsKeyword(word)) {
        Paint(offset, static_cast<int>(word.size()), keyword);
        ++painted;
        c = _PosCurrentChar();
      }
      offset += static_cast<int>(word.size());
      continue;
    }
    ++offset;
    c = _PosNextChar();
  }
  return painted;
}

VQ_API void vq_init(void) {
  LibExport("int ColourC(void)");
}

}  // extern "C"
