// The built-in data resources generated from resources/builtins.def at build time. Each is a byte
// array in the layout the loaders read (described in resources/tools/builtins_def.h).
#pragma once

#include <cstddef>

namespace vq::resources {

// Named constants: {value high 16 bits, value low 16 bits, name length L} (little-endian), the L
// name bytes and a NUL per entry; six zero bytes end the table.
extern const unsigned char kConstantTable[];
extern const size_t kConstantTableSize;
extern const size_t kConstantCount;

// Built-in function names (count, string-area size, offsets, lower-case names in byte order) and
// their result and parameter type codes, in the same order.
extern const unsigned char kBuiltInNameTable[];
extern const size_t kBuiltInNameTableSize;
extern const unsigned char kBuiltInParmTable[];
extern const size_t kBuiltInParmTableSize;
extern const size_t kBuiltInCount;

// The help entries of the built-in functions, in the name table's order (ascending lower-case
// names): the name in exact case, the result type, the parameters and a sentence or two on what
// the function does. Types are the type-code names ("int", "string", "buf", ...). A function
// whose definition has no help line yet has unnamed parameters and an empty text.
struct BuiltInHelpParam {
  const char* type;
  const char* name;
};
struct BuiltInHelp {
  const char* name;
  const char* result;
  const BuiltInHelpParam* params;  // paramCount entries
  unsigned paramCount;
  const char* text;
};
extern const BuiltInHelp kBuiltInHelp[];
extern const size_t kBuiltInHelpCount;

}  // namespace vq::resources
