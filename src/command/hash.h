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

// The reference count of the entry whose value area is `value` (0 for null), its stored key
// (NUL-terminated), and adding one reference to it without a lookup.
uint32_t HashReferences(const void* value);
const char* HashEntryKey(const void* value);
void HashAddReference(void* value);

// Decides whether an enumerated key matches. Built once per HashFindFirst from its prefix.
using HashKeyMatcher = std::function<bool(const char* key, uint32_t length)>;
// HashFindFirst builds its matcher with g_commandSeams.hashMatcher and, for a null table, takes the
// callable names from g_commandSeams.callableNames (command/seams.h).

// The default matcher: the key starts with the prefix, compared without regard to ASCII case
// (what the pattern "^prefix" matches when the prefix holds no pattern characters).
HashKeyMatcher HashPrefixMatcher(const char* prefix);

}  // namespace vq
