// The built-in data resources generated from resources/builtins.def at build time.
#pragma once

#include <cstddef>

namespace vq::resources {

// The ConstantTable resource: entries of {value high 16 bits, value low 16 bits, name length L}
// (little-endian 16-bit fields), then L name bytes and a NUL; a zero length field ends it.
extern const unsigned char kConstantTable[];
extern const size_t kConstantTableSize;
// Number of entries in kConstantTable (checked against the expected count when generated).
extern const size_t kConstantCount;

}  // namespace vq::resources
