// Internal side of the hash tables: creation that tolerates a zero bucket count, the hash
// function, and the two seams of the key enumeration (how a prefix matches a key, and which names
// a null-table enumeration walks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velquill/command.h"

namespace vq {

// Creates a table for the editor's own use: a bucket count of 0 is taken as 1.
HHASHTABLE HashCreate(uint32_t buckets, uint32_t valueSize, uint32_t flags);

// CRC-16/CCITT (polynomial 0x1021, initial 0xFFFF) over the key length's low byte and the key
// bytes, each folded to lower case when `ignoreCase` is set.
uint16_t HashKey(const char* key, uint32_t length, bool ignoreCase);

// Number of live entries in a table (0 for null).
size_t HashCount(HHASHTABLE table);

// Decides whether an enumerated key matches. Built once per HashFindFirst from its prefix.
using HashKeyMatcher = std::function<bool(const char* key, uint32_t length)>;
using HashMatcherFactory = HashKeyMatcher (*)(const char* prefix);

// The default matcher: the key starts with the prefix, compared without regard to ASCII case
// (what the pattern "^prefix" matches when the prefix holds no pattern characters). Returns the
// previous factory; nullptr restores the default. The regular-expression engine installs its own.
HashMatcherFactory HashSetMatcherFactory(HashMatcherFactory factory);

// Supplies, in order, the names of every callable function: the built-ins in table order, then
// each extension library's exports. A null-table enumeration walks this list. Returns the previous
// source; nullptr means there are no callable names yet.
using CallableNameSource = void (*)(std::vector<std::string>& names);
CallableNameSource HashSetCallableNameSource(CallableNameSource source);

}  // namespace vq
