// Hash tables: case modes, ordered buckets, reference counts, deletion and prefix enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "command/hash.h"
#include "command/seams.h"
#include "support/test_support.h"

namespace vq {
namespace {

// Get creates the entry or adds a reference to it, and Find only looks it up. Both take the key
// length from strlen, so keys with an embedded NUL must call the hash functions directly.
void* Get(HHASHTABLE t, const char* key) {
  return HashGetEntry(t, key, static_cast<uint32_t>(std::strlen(key)));
}
void* Find(HHASHTABLE t, const char* key) {
  return HashFindEntry(t, key, static_cast<uint32_t>(std::strlen(key)));
}

// HashFindNext takes no table, so the enumeration keeps its own position between calls; only one
// enumeration can be in progress at a time.
std::vector<std::string> Enumerate(HHASHTABLE t, const char* prefix) {
  std::vector<std::string> keys;
  for (const char* k = HashFindFirst(t, prefix); k; k = HashFindNext()) keys.push_back(k);
  return keys;
}

std::vector<void*> gFreed;
// Serves as the free procedure, recording each value it is handed so tests can check when and how
// often values are released.
void RecordFree(void* value) {
  gFreed.push_back(value);
}

class HashTest : public test::TrapFixture {
 protected:
  // Resets the seams so that a swapped callableNames or hashMatcher cannot reach later tests.
  ~HashTest() override {
    g_commandSeams = CommandSeams{};
    gFreed.clear();
  }
};

TEST_F(HashTest, HashIsCcittOverLengthAndKey) {
  // Reference values from an independent CRC-16/CCITT (initial 0xFFFF) over the length byte
  // followed by the key; only the low 8 bits of the length take part (260 -> 4).
  EXPECT_EQ(HashKey("123456789", 9, false), 0xF5F4);
  EXPECT_EQ(HashKey("foo", 3, false), 0xB08A);
  // With case folding, "FoO" hashes the same as "foo"; without it, the case difference changes the
  // CRC.
  EXPECT_EQ(HashKey("FoO", 3, true), 0xB08A);
  EXPECT_NE(HashKey("FoO", 3, false), 0xB08A);
  const std::string longKey(260, 'a');
  EXPECT_EQ(HashKey(longKey.data(), 260, false), 0x35D9);
}

TEST_F(HashTest, CaseModes) {
  // Both flag sets are run, so case folding behaves the same in ordered and unordered tables.
  for (uint32_t flags : {0u, uint32_t{HASH_ALPHA}}) {
    HHASHTABLE plain = HashCreateTable(7, 4, flags);
    HHASHTABLE folded = HashCreateTable(7, 4, flags | HASH_IGN_CASE);
    void* a = Get(plain, "Foo");
    EXPECT_NE(Get(plain, "FOO"), a) << flags;
    EXPECT_EQ(Find(plain, "foo"), nullptr);
    void* b = Get(folded, "Foo");
    EXPECT_EQ(Get(folded, "FOO"), b) << flags;
    EXPECT_EQ(Find(folded, "fOO"), b);
    EXPECT_STREQ(HashFindFirst(folded, nullptr), "Foo");  // the spelling first stored
    EXPECT_EQ(HashCount(plain), 2u);
    EXPECT_EQ(HashCount(folded), 1u);
    HashDeleteTable(plain, nullptr);
    HashDeleteTable(folded, nullptr);
  }
}

TEST_F(HashTest, ArgumentChecks) {
  // The public create call refuses zero buckets.
  EXPECT_EQ(HashCreateTable(0, 4, 0), nullptr);
  HHASHTABLE internal = HashCreate(0, 4, 0);  // internal creation takes 0 as 1
  ASSERT_NE(internal, nullptr);
  EXPECT_NE(Get(internal, "x"), nullptr);
  EXPECT_EQ(HashFindEntry(nullptr, "x", 1), nullptr);
  EXPECT_EQ(HashFindEntry(internal, nullptr, 1), nullptr);
  // A zero-length key is refused by lookup and by creation alike.
  EXPECT_EQ(HashFindEntry(internal, "x", 0), nullptr);
  EXPECT_EQ(HashGetEntry(internal, "x", 0), nullptr);
  EXPECT_EQ(HashDeleteEntry(nullptr, Find(internal, "x"), nullptr), -1);
  EXPECT_EQ(HashDeleteEntry(internal, nullptr, nullptr), -1);
  // A value of another table is not found.
  HHASHTABLE other = HashCreateTable(3, 4, 0);
  // A value from another table is refused rather than deleted.
  EXPECT_EQ(HashDeleteEntry(other, Find(internal, "x"), nullptr), -1);
  HashDeleteTable(other, nullptr);
  HashDeleteTable(internal, nullptr);
}

TEST_F(HashTest, KeysAreLengthDelimitedBytes) {
  HHASHTABLE t = HashCreateTable(5, 0, 0);
  // The key is the four given bytes, NUL included. Lookup compares only the length passed in, so
  // the trailing XYZ is ignored.
  void* ab = HashGetEntry(t, "ab\0c", 4);
  EXPECT_NE(HashGetEntry(t, "ab", 2), ab);
  EXPECT_EQ(HashFindEntry(t, "ab\0cXYZ", 4), ab);
  HashDeleteTable(t, nullptr);
}

TEST_F(HashTest, ReferenceCountsAndValues) {
  // A new value starts zeroed and 16-byte aligned. Each Get adds a reference and each delete
  // removes one; the free procedure runs only when the last reference goes.
  HHASHTABLE t = HashCreateTable(11, sizeof(int64_t), 0);
  auto* v = static_cast<int64_t*>(Get(t, "key"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 16, 0u);
  *v = 42;
  EXPECT_EQ(Get(t, "key"), v);  // second reference, value kept
  EXPECT_EQ(*v, 42);
  EXPECT_EQ(HashDeleteEntry(t, v, RecordFree), 0);
  EXPECT_TRUE(gFreed.empty());
  EXPECT_EQ(Find(t, "key"), v);
  EXPECT_EQ(HashDeleteEntry(t, v, RecordFree), 0);
  EXPECT_EQ(gFreed, std::vector<void*>{v});
  EXPECT_EQ(Find(t, "key"), nullptr);
  EXPECT_EQ(HashCount(t), 0u);
  HashDeleteTable(t, nullptr);
}

// Clearing ignores reference counts: "a" has two references but is freed once, giving five calls
// for five entries. Deleting the table then frees the re-created "a", making six.
TEST_F(HashTest, ClearCallsProcForEveryEntryAndKeepsTable) {
  HHASHTABLE t = HashCreateTable(3, 4, 0);
  std::set<void*> values;
  for (const char* k : {"a", "b", "c", "d", "e"}) values.insert(Get(t, k));
  Get(t, "a");  // a second reference still frees once
  HashClearTable(t, RecordFree);
  EXPECT_EQ(std::set<void*>(gFreed.begin(), gFreed.end()), values);
  EXPECT_EQ(gFreed.size(), 5u);
  EXPECT_EQ(HashCount(t), 0u);
  EXPECT_NE(Get(t, "a"), nullptr);  // still usable
  HashDeleteTable(t, RecordFree);
  EXPECT_EQ(gFreed.size(), 6u);
}

// HASH_ALPHA keeps each bucket sorted, here ignoring case, so Apple comes before apricot. Lookup
// still needs the whole key, so "fi" is not found.
TEST_F(HashTest, AlphaTablesKeepBucketsOrdered) {
  // One bucket, so the enumeration shows the bucket order itself.
  HHASHTABLE alpha = HashCreateTable(1, 0, HASH_ALPHA | HASH_IGN_CASE);
  for (const char* k : {"pear", "Apple", "fig", "figs", "apricot", "b"}) Get(alpha, k);
  EXPECT_EQ(Enumerate(alpha, nullptr),
            (std::vector<std::string>{"Apple", "apricot", "b", "fig", "figs", "pear"}));
  EXPECT_NE(Find(alpha, "APRICOT"), nullptr);
  EXPECT_EQ(Find(alpha, "fi"), nullptr);
  HHASHTABLE plain = HashCreateTable(1, 0, 0);  // without the flag: newest first
  for (const char* k : {"b", "a", "c"}) Get(plain, k);
  EXPECT_EQ(Enumerate(plain, ""), (std::vector<std::string>{"c", "a", "b"}));
  HashDeleteTable(alpha, nullptr);
  HashDeleteTable(plain, nullptr);
}

// The table does not fold case, yet the prefix "mOV" matches keys spelled "Mov". The results are
// sorted because their order across 13 buckets is not fixed.
TEST_F(HashTest, PrefixEnumerationIsCaseInsensitiveAndCoversAllBuckets) {
  HHASHTABLE t = HashCreateTable(13, 0, 0);
  std::vector<std::string> all;
  for (int i = 0; i < 40; ++i) {
    all.push_back((i % 2 ? "Mov" : "buf") + std::to_string(i));
    Get(t, all.back().c_str());
  }
  std::vector<std::string> got = Enumerate(t, "mOV");
  std::sort(got.begin(), got.end());
  std::vector<std::string> want;
  for (const std::string& k : all)
    if (k[0] == 'M') want.push_back(k);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(Enumerate(t, nullptr).size(), 40u);
  EXPECT_TRUE(Enumerate(t, "zz").empty());
  EXPECT_EQ(HashFindNext(), nullptr);  // the enumeration ended
  HashDeleteTable(t, nullptr);
}

TEST_F(HashTest, DeletingDuringEnumeration) {
  HHASHTABLE t = HashCreateTable(1, 4, 0);
  // Without HASH_ALPHA each new key goes to the front, so inserting c, b, a leaves the bucket as
  // a, b, c.
  for (const char* k : {"c", "b", "a"}) Get(t, k);  // bucket order a, b, c
  EXPECT_STREQ(HashFindFirst(t, nullptr), "a");
  // Deleting the entry the enumeration would visit next moves it on to the one after.
  EXPECT_EQ(HashDeleteEntry(t, Find(t, "b"), nullptr), 0);
  EXPECT_STREQ(HashFindNext(), "c");
  EXPECT_EQ(HashFindNext(), nullptr);
  // Clearing the table ends an enumeration in progress.
  EXPECT_STREQ(HashFindFirst(t, nullptr), "a");
  HashClearTable(t, nullptr);
  EXPECT_EQ(HashFindNext(), nullptr);
  HashDeleteTable(t, nullptr);
}

// A null table enumerates the names supplied by the callableNames seam, matching the prefix
// regardless of case and keeping the order given. "MOV" therefore excludes MyLibMovDouble.
TEST_F(HashTest, NullTableEnumeratesCallableNames) {
  EXPECT_EQ(HashFindFirst(nullptr, "movd"), nullptr);  // no callable names yet
  g_commandSeams.callableNames = [](std::vector<std::string>& names) {
    names = {"bufinsertchar", "movdown", "movup", "MyLibMovDouble"};
  };
  EXPECT_EQ(Enumerate(nullptr, "movd"), (std::vector<std::string>{"movdown"}));
  EXPECT_EQ(Enumerate(nullptr, "MOV"), (std::vector<std::string>{"movdown", "movup"}));
  EXPECT_EQ(Enumerate(nullptr, nullptr).size(), 4u);
}

// The hashMatcher seam turns the prefix into a per-key test. This one ignores the prefix and
// accepts keys containing 'm', so only gamma is returned.
TEST_F(HashTest, MatcherIsSwappable) {
  HHASHTABLE t = HashCreateTable(3, 0, 0);
  for (const char* k : {"alpha", "beta", "gamma"}) Get(t, k);
  g_commandSeams.hashMatcher = [](const char*) -> HashKeyMatcher {
    return [](const char* key, uint32_t) { return std::strchr(key, 'm') != nullptr; };
  };
  EXPECT_EQ(Enumerate(t, "ignored"), std::vector<std::string>{"gamma"});
  HashDeleteTable(t, nullptr);
}

}  // namespace
}  // namespace vq
