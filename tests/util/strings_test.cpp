// The string family and path normalisation.
#include <unistd.h>

#include <string>

#include "platform/path.h"
#include "support/test_support.h"
#include "util/str.h"

namespace vq {
namespace {

// Takes ownership of a returned string and gives back its text ("<null>" for null).
std::string Take(char* s) {
  // A null result maps to "<null>", so a null can be told apart from an empty string.
  if (s == nullptr) return "<null>";
  std::string out = s;
  StrFree(s);
  return out;
}

TEST(Strings, SharedEmptyString) {
  // "", a null source and a zero-length copy all give the same shared pointer, and freeing it any
  // number of times leaves it in place.
  char* a = StrNew("");
  EXPECT_EQ(a, StrNew(nullptr));
  EXPECT_EQ(a, StrNNew("abc", 0));
  StrFree(a);
  StrFree(a);  // freeing the shared string changes nothing
  EXPECT_STREQ(a, "");
}

TEST(Strings, Family) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Take(StrSubStr("abcdef", 2, 3)), "bcd"},
      {Take(StrSubStr("abcdef", 0, 0)), "abcdef"},
      {Take(StrSubStr("abcdef", 5, 10)), "ef"},
      {Take(StrSubStr("abcdef", 10, 0)), ""},
      {Take(StrSubStr("abcdef", -1, 0)), "<null>"},
      {Take(StrItoA(-5, 10)), "-5"},
      {Take(StrItoA(255, 16)), "ff"},
      {Take(StrItoA(-1, 16)), "ffffffff"},
      {Take(StrItoA(42, 0)), "42"},
      {Take(StrItoA(42, -2)), "0"},
      {Take(StrTrim("  x  ", " ")), "  x"},
      {Take(StrLtrim("  x  ", " ")), "x  "},
      {Take(StrTrim(nullptr, " ")), "<null>"},
      {Take(StrAppend(StrNew("ab"), "cd")), "abcd"},
      {Take(StrAppend(StrNew("ab"), nullptr)), "ab"},
      {Take(StrAppend(nullptr, "cd")), "cd"},
      {Take(StrNAppend(StrNew("ab"), "cdef", 2)), "abcd"},
      {Take(StrNNew(nullptr, 2)), std::string(2, '\0').c_str()},
      {Take(StrAscii('q')), "q"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Strings, Splitpath) {
  char *drive, *dir, *name, *ext;
  // The directory keeps its leading slash and drops the trailing one; a path without a drive or an
  // extension gives null for those parts.
  ASSERT_EQ(StrSplitpath("/usr/lib.d/file", &drive, &dir, &name, &ext), 1);
  EXPECT_EQ(drive, nullptr);
  EXPECT_EQ(Take(dir), "/usr/lib.d");
  EXPECT_EQ(Take(name), "file");
  EXPECT_EQ(ext, nullptr);
  ASSERT_EQ(StrSplitpath("/", &drive, &dir, &name, &ext), 1);
  EXPECT_EQ(Take(dir), "/");
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(ext, nullptr);
  // Only the last dot starts the extension, and a leading dot, as in ".profile", is part of the
  // name.
  ASSERT_EQ(StrSplitpath("/a/b.tar.gz", nullptr, nullptr, &name, &ext), 1);
  EXPECT_EQ(Take(name), "b.tar");
  EXPECT_EQ(Take(ext), ".gz");
  ASSERT_EQ(StrSplitpath("/home/.profile", nullptr, nullptr, &name, &ext), 1);
  EXPECT_EQ(Take(name), ".profile");
  EXPECT_EQ(ext, nullptr);
  // A null path returns 0 and sets the outputs to null.
  EXPECT_EQ(StrSplitpath(nullptr, &drive, &dir, &name, &ext), 0);
  EXPECT_EQ(dir, nullptr);
}

TEST(Paths, Normalise) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd;
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"/a/./b//c/", "/a/b/c"},
      {"/..", "/"},
      {"/", "/"},
      {"x/y", here + "/x/y"},
      {"/A/B", "/A/B"},
      {"/a\\b:c", "/a\\b:c"},
      // Blanks belong to the names they are in.
      {"  /a/b/../c\t", here + "/  /a/c\t"},
      {"trail ", here + "/trail "},
      {"x /", here + "/x "},
      {" ", here + "/ "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizePath(c.in).value_or("<none>"), c.want) << c.in;
    // Each result must come back unchanged when normalised again.
    EXPECT_EQ(NormalizePath(c.want).value_or("<none>"), c.want) << "normalising twice: " << c.in;
  }
  EXPECT_FALSE(NormalizePath("").has_value());
  // An empty path and a 5001-character path both give no value.
  EXPECT_FALSE(NormalizePath("/" + std::string(5000, 'a')).has_value());
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

TEST(Memory, ExportedBlocksAreCounted) {
  const int before = MemQExportedBlocks();
  void* a = ::MemAlloc(10);
  void* b = ::MemCalloc(3, 4);
  // Only the two allocations are counted; MemCalloc(3, 4) zeroes all 12 bytes, and index 11 is the
  // last.
  EXPECT_EQ(MemQExportedBlocks(), before + 2);
  EXPECT_EQ(static_cast<char*>(b)[11], 0);
  a = ::MemReAlloc(a, 100);
  ::MemFree(a);
  ::MemFree(b);
  ::MemFree(nullptr);
  // MemReAlloc keeps the count unchanged, the two frees bring it back, and freeing null has no
  // effect on it.
  EXPECT_EQ(MemQExportedBlocks(), before);
}

}  // namespace
}  // namespace vq
