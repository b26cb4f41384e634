// The program's string table: the messages shown for error codes, keyed by the code itself.
// Generated at build time from resources/strings.txt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq::resources {

struct StringEntry {
  uint16_t id;
  const char* text;
};

// Sorted by id, without duplicates (the generator checks both).
extern const StringEntry kStringTable[];
extern const size_t kStringTableSize;

// Text stored under id, or nullptr when the table has none.
const char* FindString(uint16_t id);

}  // namespace vq::resources
