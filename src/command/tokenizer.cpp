// The command-string tokenizer: cuts names, arguments and list items out of a writable copy of a
// command string, in place. Quoting, comma and parenthesis rules depend on the mode:
//  - list and argument modes accept quoted tokens ("..." or '...'; a backslash before the quote
//    character or before a second backslash is removed) and end a plain token at a comma;
//  - name modes end a plain token at '(' or '=' and refuse commas;
//  - only argument mode accepts a ')' that closes a non-empty token at the end of the text.
#include "command/interpreter.h"
#include "ground/errors.h"

namespace vq {
namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

char* SkipBlanks(char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

}  // namespace

int CmdToken(char* text, int mode, char** token, char** rest) {
  *rest = text;
  *token = nullptr;
  if (!text) return kTokenNone;
  const bool nameMode = mode == kTokenName || mode == kTokenDeclName;
  char* p = text;
  while (IsWhite(*p)) ++p;
  if (*p == '\0') return kTokenNone;

  if (!nameMode && (*p == '"' || *p == '\'')) {
    const char quote = *p++;
    if (*p == '\0') return kTokenNone;
    char* start = p;
    char* out = p;
    for (;;) {
      if (*p == '\0') {
        *out = '\0';
        ErrRaise(ERR_UNCLOSED_QUOTE);
        break;
      }
      if (*p == '\\' && (p[1] == quote || p[1] == '\\')) {
        *out++ = p[1];
        p += 2;
        continue;
      }
      if (*p == quote) {
        *out = '\0';
        ++p;
        break;
      }
      *out++ = *p++;
    }
    p = SkipBlanks(p);
    if (*p == ',') p = SkipBlanks(p + 1);
    *token = start;
    *rest = p;
    return kTokenQuoted;
  }

  char* start = p;
  for (;;) {
    const char c = *p;
    if (c == '\0') break;
    if (c == '\\') {
      p += p[1] != '\0' ? 2 : 1;
      continue;
    }
    if (IsBlank(c)) {
      *p++ = '\0';
      break;
    }
    if (c == ',') {
      if (nameMode) return kTokenNone;
      *p++ = '\0';
      break;
    }
    if (c == '(' || c == '=') {
      if (!nameMode) return kTokenNone;
      *p++ = '\0';
      break;
    }
    if (c == ')') {
      if (mode != kTokenArgument || p == start) return kTokenNone;
      if (*SkipBlanks(p + 1) != '\0') return kTokenNone;
      *p++ = '\0';
      break;
    }
    ++p;
  }
  *token = start;
  *rest = SkipBlanks(p);
  return kTokenPlain;
}

}  // namespace vq
