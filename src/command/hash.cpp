// Hash tables keyed by byte strings, with reference-counted entries and one global prefix
// enumeration.
//
// An entry is one allocation: the header, then the value area (what callers hold), then the key
// bytes and a NUL. The header lies immediately before the value area, so a value address leads
// back to its entry. The header's size is a multiple of 16, so value areas are aligned for any
// scalar type.
#include "command/hash.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "command/seams.h"
#include "ground/errors.h"

struct HashTable {
  uint32_t bucketCount;
  uint32_t valueSize;
  uint32_t flags;
  size_t count;
  std::vector<struct HashEntry*> buckets;
};

struct alignas(16) HashEntry {
  HashEntry* next;
  char* key;
  uint32_t length;
  uint32_t refs;
  uint16_t hash;
};

namespace vq {
namespace {

static_assert(sizeof(HashEntry) % 16 == 0);

unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

HashEntry* EntryOf(void* value) {
  return reinterpret_cast<HashEntry*>(static_cast<char*>(value) - sizeof(HashEntry));
}

void* ValueOf(HashEntry* e) {
  return reinterpret_cast<char*>(e) + sizeof(HashEntry);
}

bool IgnoreCase(const HashTable* t) {
  return (t->flags & HASH_IGN_CASE) != 0;
}

// Orders two keys: byte by byte over the shorter length, then the shorter first.
int CompareKeys(const char* a, uint32_t la, const char* b, uint32_t lb, bool ignoreCase) {
  const uint32_t n = la < lb ? la : lb;
  for (uint32_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ignoreCase) {
      ca = Fold(ca);
      cb = Fold(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

// The enumeration state: either one table's buckets, or a snapshot of the callable names.
struct Enumeration {
  bool active = false;
  HashTable* table = nullptr;
  uint32_t bucket = 0;
  HashEntry* next = nullptr;  // next entry of the bucket to examine
  std::vector<std::string> names;
  size_t nameIndex = 0;
  HashKeyMatcher match;
};

Enumeration& Enum() {
  static Enumeration e;
  return e;
}

void EndEnumeration() {
  Enumeration& e = Enum();
  e.active = false;
  e.table = nullptr;
  e.next = nullptr;
  e.names.clear();
  e.nameIndex = 0;
  e.match = nullptr;
}

// Walks the bucket of `key`; returns the matching entry or null. `link` receives the address of
// the pointer that points (or would point) at the place for this key.
HashEntry* Lookup(HashTable* t, const char* key, uint32_t length, uint16_t hash,
                  HashEntry*** link) {
  HashEntry** slot = &t->buckets[hash % t->bucketCount];
  const bool fold = IgnoreCase(t);
  if (t->flags & HASH_ALPHA) {
    while (*slot) {
      const int c = CompareKeys((*slot)->key, (*slot)->length, key, length, fold);
      if (c >= 0) {
        *link = slot;
        return c == 0 ? *slot : nullptr;
      }
      slot = &(*slot)->next;
    }
    *link = slot;
    return nullptr;
  }
  *link = slot;
  for (HashEntry* e = *slot; e; e = e->next)
    if (e->hash == hash && e->length == length &&
        CompareKeys(e->key, e->length, key, length, fold) == 0)
      return e;
  return nullptr;
}

// Unlinks an entry found in table `t`, keeping a running enumeration on its successor.
void Unlink(HashTable* t, HashEntry** slot) {
  HashEntry* e = *slot;
  Enumeration& en = Enum();
  if (en.active && en.table == t && en.next == e) en.next = e->next;
  *slot = e->next;
  --t->count;
}

}  // namespace

uint16_t HashKey(const char* key, uint32_t length, bool ignoreCase) {
  // The register is 16 bits, so four message bytes advance it as the XOR of four independent table
  // lookups (CRC is linear): kStep[k][v] is the register after the byte v, followed by k zero
  // bytes, is fed through a zero register. The lookups do not depend on each other, which keeps
  // the update off the one-byte-at-a-time critical path. Tail bytes go one at a time.
  static constexpr auto kStep = [] {
    std::array<std::array<uint16_t, 256>, 4> step{};
    for (unsigned byte = 0; byte < 256; ++byte) {
      uint16_t crc = static_cast<uint16_t>(byte << 8);
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                             : static_cast<uint16_t>(crc << 1);
      step[0][byte] = crc;
    }
    for (int k = 1; k < 4; ++k)
      for (unsigned byte = 0; byte < 256; ++byte) {
        const uint16_t prev = step[k - 1][byte];
        step[k][byte] = static_cast<uint16_t>((prev << 8) ^ step[0][prev >> 8]);
      }
    return step;
  }();
  const auto& table = kStep[0];
  uint16_t crc = 0xFFFF;
  auto update = [&crc, &table](unsigned char byte) {
    crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
  };
  update(static_cast<unsigned char>(length & 0xFF));
  auto byteAt = [key, ignoreCase](uint32_t i) {
    const auto c = static_cast<unsigned char>(key[i]);
    return ignoreCase ? Fold(c) : c;
  };
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const unsigned b0 = byteAt(i) ^ (crc >> 8);
    const unsigned b1 = byteAt(i + 1) ^ (crc & 0xFF);
    crc = static_cast<uint16_t>(kStep[3][b0] ^ kStep[2][b1] ^ kStep[1][byteAt(i + 2)] ^
                                kStep[0][byteAt(i + 3)]);
  }
  for (; i < length; ++i) update(byteAt(i));
  return crc;
}

HHASHTABLE HashCreate(uint32_t buckets, uint32_t valueSize, uint32_t flags) {
  auto* t = new HashTable{buckets ? buckets : 1, valueSize, flags, 0, {}};
  t->buckets.assign(t->bucketCount, nullptr);
  return t;
}

size_t HashCount(HHASHTABLE table) {
  return table ? table->count : 0;
}

const char* HashEntryKey(const void* value) {
  return value ? EntryOf(const_cast<void*>(value))->key : nullptr;
}

void HashAddReference(void* value) {
  if (value) ++EntryOf(value)->refs;
}

uint32_t HashReferences(const void* value) {
  return value ? EntryOf(const_cast<void*>(value))->refs : 0;
}

HashKeyMatcher HashPrefixMatcher(const char* prefix) {
  std::string p = prefix ? prefix : "";
  return [p](const char* key, uint32_t length) {
    if (length < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (Fold(static_cast<unsigned char>(key[i])) != Fold(static_cast<unsigned char>(p[i])))
        return false;
    return true;
  };
}

}  // namespace vq

using namespace vq;

extern "C" {

HHASHTABLE HashCreateTable(uint32_t buckets, uint32_t valueSize, uint32_t flags) {
  if (buckets == 0) return nullptr;
  return HashCreate(buckets, valueSize, flags);
}

void* HashFindEntry(HHASHTABLE table, const char* key, uint32_t length) {
  if (!table || !key || length == 0) return nullptr;
  HashEntry** link;
  HashEntry* e = Lookup(table, key, length, HashKey(key, length, IgnoreCase(table)), &link);
  return e ? ValueOf(e) : nullptr;
}

void* HashGetEntry(HHASHTABLE table, const char* key, uint32_t length) {
  if (!table || !key || length == 0) return nullptr;
  const uint16_t hash = HashKey(key, length, IgnoreCase(table));
  HashEntry** link;
  if (HashEntry* e = Lookup(table, key, length, hash, &link)) {
    ++e->refs;
    return ValueOf(e);
  }
  const size_t size = sizeof(HashEntry) + size_t{table->valueSize} + length + 1;
  auto* e = static_cast<HashEntry*>(std::calloc(1, size));
  if (!e) {
    ErrRaise(ERR_NO_MEMORY);
    return nullptr;
  }
  e->key = static_cast<char*>(ValueOf(e)) + table->valueSize;
  std::memcpy(e->key, key, length);
  e->length = length;
  e->refs = 1;
  e->hash = hash;
  e->next = *link;
  *link = e;
  ++table->count;
  return ValueOf(e);
}

int HashDeleteEntry(HHASHTABLE table, void* value, HashFreeProc proc) {
  if (!table || !value) return -1;
  HashEntry* target = EntryOf(value);
  HashEntry** slot = &table->buckets[target->hash % table->bucketCount];
  while (*slot && *slot != target) slot = &(*slot)->next;
  if (!*slot) return -1;
  if (target->refs == 0) return -2;
  if (--target->refs > 0) return 0;
  Unlink(table, slot);
  if (proc) proc(value);
  std::free(target);
  return 0;
}

void HashClearTable(HHASHTABLE table, HashFreeProc proc) {
  if (!table) return;
  if (Enum().active && Enum().table == table) EndEnumeration();
  for (HashEntry*& head : table->buckets) {
    HashEntry* e = head;
    head = nullptr;
    while (e) {
      HashEntry* next = e->next;
      if (proc) proc(ValueOf(e));
      std::free(e);
      e = next;
    }
  }
  table->count = 0;
}

void HashDeleteTable(HHASHTABLE table, HashFreeProc proc) {
  if (!table) return;
  HashClearTable(table, proc);
  delete table;
}

const char* HashFindFirst(HHASHTABLE table, const char* prefix) {
  // Run by name with fewer than two arguments, it does nothing.
  const int given = ArgCount();
  if (given >= 0 && given < 2) return nullptr;
  EndEnumeration();
  Enumeration& e = Enum();
  e.active = true;
  e.match = g_commandSeams.hashMatcher(prefix);
  if (table) {
    e.table = table;
    e.bucket = 0;
    e.next = table->buckets[0];
  } else {
    g_commandSeams.callableNames(e.names);
  }
  return HashFindNext();
}

const char* HashFindNext(void) {
  Enumeration& e = Enum();
  if (!e.active) return nullptr;
  if (e.table) {
    for (;;) {
      while (!e.next) {
        if (++e.bucket >= e.table->bucketCount) {
          EndEnumeration();
          return nullptr;
        }
        e.next = e.table->buckets[e.bucket];
      }
      HashEntry* entry = e.next;
      e.next = entry->next;
      if (!e.match || e.match(entry->key, entry->length)) return entry->key;
    }
  }
  while (e.nameIndex < e.names.size()) {
    const std::string& name = e.names[e.nameIndex++];
    if (!e.match || e.match(name.c_str(), static_cast<uint32_t>(name.size()))) return name.c_str();
  }
  EndEnumeration();
  return nullptr;
}

}  // extern "C"
