// Declarations of the functions extension libraries export: LibExport parses
//     [result-type] [library:] name [( [type [, type]...] )]
// and enters the function, its result type and its parameter types in the library's export
// table, where the interpreter finds them.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "command/library.h"
#include "command/library_internal.h"
#include "ground/errors.h"
#include "velquill/library.h"

using namespace vq;

int LibExport(const char* declaration) {
  if (!declaration) return 0;
  std::string copy(declaration);
  char* p = copy.data();

  // 1. An optional result type: the first word, when it is a type name.
  while (*p == ' ' || *p == '\t') ++p;
  uint8_t result = ID_VOID;
  {
    const size_t length = std::strcspn(p, " \t");
    const std::string word(p, length);
    const int code = CmdDeclTypeCode(word.c_str());
    if (code >= 0) {
      result = static_cast<uint8_t>(code);
      p += length;
    }
  }

  // 2. An optional library prefix; without one, the library whose vq_init runs.
  int library = 0;
  const std::string prefix = LibSplitPrefix(&p);
  if (!prefix.empty()) {
    library = LibFindOrRegisterPrepare(prefix.c_str(), false);
    if (library < 1) return 0;
  } else {
    library = LibInitialising();
  }

  // 3. The function name.
  char* name = nullptr;
  char* rest = nullptr;
  if (CmdToken(p, kTokenDeclName, &name, &rest) == kTokenNone || !*name) return 0;
  const std::string functionName(name);
  p = rest;

  // 4. No library yet: the first initialised library that has such a procedure.
  if (library < 1) {
    for (int i = 1; i < LibCount() && library < 1; ++i) {
      const LibEntry* e = LibAt(i);
      if (e->initialised && e->handle && dlsym(e->handle, functionName.c_str())) library = i;
    }
    if (library < 1) return 0;
  }

  // 5. The parameter types. The name token ends at '(' (consumed) or a blank; after a blank an
  // opening parenthesis may still follow.
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '(') ++p;
  uint8_t codes[kMaxDeclaredParams] = {};
  int count = 0;
  char* token = nullptr;
  bool ended = false;
  for (int kind; (kind = CmdToken(p, kTokenArgument, &token, &rest)) != kTokenNone;) {
    p = rest;
    if (!*token) continue;
    const int code = CmdDeclTypeCode(token);
    if (code < 0) return 0;
    if (code == ID_VOID) {
      // "void" alone means no parameters; anywhere else it is no parameter type.
      if (count != 0) return 0;
      ended = true;
      break;
    }
    if (count == kMaxDeclaredParams) {
      ErrRaise(ERR_TOO_MANY_PARAMETERS);
      return 0;
    }
    codes[count++] = static_cast<uint8_t>(code);
  }
  if (!ended) {
    // The list stops at the first text that is no type token: only a closing parenthesis may be
    // left, or the declaration would silently lose parameters.
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ')') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return 0;
  }

  // 6. Enter it. An entry that auto-load made keeps the spelling it was given there.
  LibEntry* e = LibAt(library);
  if (!e) return 0;
  bool created = false;
  ExportEntry* x = e->Get(functionName.c_str(), &created);
  if (!created && x->count != -1 && std::strcmp(x->name, functionName.c_str()) != 0)
    x->name = e->Store(functionName.c_str());
  x->result = result;
  std::memcpy(x->codes.data(), codes, sizeof codes);
  x->count = count;
  return 1;
}
