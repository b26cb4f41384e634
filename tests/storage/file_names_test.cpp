// File-name expansion (a table of names and formats), the exported path normaliser, and the file
// family's return codes on real files in a temporary directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "store/store_fixture.h"
#include "velquill/files.h"
#include "velquill/util.h"

namespace vq {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Turns a heap string returned by the file family into a std::string and frees it with StrFree, so
// each call can be checked in one expression without leaking. A null result becomes "<null>",
// which lets failure cases be compared as ordinary strings.
std::string Take(char* s) {
  if (s == nullptr) return "<null>";
  std::string out = s;
  StrFree(s);
  return out;
}

// The store fixture supplies files_, a temporary directory whose path() and file(name) build the
// real paths used below.
class FileNamesTest : public test::StoreFixture {};

TEST_F(FileNamesTest, TransformFilenameTable) {
  // Each row pairs an input name and a format with the exact string TransformFilename must build
  // from them.
  struct Case {
    const char* name;
    const char* format;
    const char* want;
  } cases[] = {
      {"/src/main.c", "%b.bak", "/src/main.bak"},
      {"/src/main.c", "%v%p", "/src/"},
      {"/src/main.c", "%v%d", "/src"},
      {"/f.c", "%v%d", "/"},  // the root keeps its separator
      {"f.c", "%v%p", ""},
      {"f.c", "%d", ""},
      {"/src/main.c", "%r|%e|%f", "main|.c|main.c"},
      {"/a.b/c", "%r%e", "c"},                           // a dot in the directory is no extension
      {"/a/b.tar.gz", "%r %e", "b.tar .gz"},             // the last dot starts the extension
      {"/home/u/.profile", "%b~", "/home/u/.profile~"},  // a leading dot is no extension
      {"/home/u/.profile", "%r|%e", ".profile|"},
      {"/x/y.c", "100%%", "100%"},
      {"/x/y.c", "%q%", "q%"},  // unknown directive: the character; a final '%' itself
      {"/x/y.c", "", ""},
      {"C:\\dir\\f.c", "%f", "C:\\dir\\f.c"},  // '\' and ':' are name characters
      {"/src/main.cpp", "%p%r%{??~}e", "/src/main.cp~"},
      {"/src/a.c", "%r%{???|___}e", "a.c__"},
      {"/src/averyverylongname.c", "%{????????}r", "averyver"},
      {"/src/ab.c", "%{x?y?}r", "xby"},         // other characters are copied and use up a position
      {"/src/ab.c", "%{????|12345}r", "ab34"},  // the filler fills behind the component
      {"/src/ab", "%r%{??}e", "ab."},           // no extension: just the dot
      {"/src/ab.c", "%{??", "{??"},             // no closing brace: a literal '{'
      {"/src/ab.c", "%{??}x", "{??}x"},         // neither r nor e behind it
      {"/src/ab.c", "%{}r.", "."},              // an empty template
  };
  // Every result is taken and freed, and the name and format are streamed so that a failing row
  // can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(Take(TransformFilename(c.name, c.format)), c.want)
        << "name " << c.name << " format " << c.format;
  }
  // A null format gives an empty string, not a null pointer.
  EXPECT_EQ(Take(TransformFilename("/a/b.c", nullptr)), "");
}

TEST_F(FileNamesTest, NormalizePathExported) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd;
  // An absolute path only has its doubled separators, "." and ".." parts and trailing separator
  // removed. A relative one such as "x/Y.c" is first joined to the working directory read above.
  EXPECT_EQ(Take(StrNormalizePath("/a//b/./c/../d/")), "/a/b/d");
  EXPECT_EQ(Take(StrNormalizePath(" /a/ ")), here + "/ /a/ ");  // blanks are name characters
  EXPECT_EQ(Take(StrNormalizePath("x/Y.c")), here + "/x/Y.c");  // case is kept
  EXPECT_EQ(Take(StrNormalizePath("/..")), "/");
  // An empty name and an overlong one both fail with null rather than yielding a path.
  EXPECT_EQ(Take(StrNormalizePath("")), "<null>");
  EXPECT_EQ(Take(StrNormalizePath(std::string(5000, 'a').c_str())), "<null>");
}

TEST_F(FileNamesTest, BackingTableUsesTheSameNormalForm) {
  const std::string path = files_.file("n.txt");
  WriteFile(path, "x");
  // 255 is the value FileSlotOpen returns on failure, as the empty name shows below. A path
  // spelled with "." and ".." parts must still land in a valid slot.
  const uint8_t a = FileSlotOpen((files_.path() + "/./sub/../n.txt").c_str(), kSlotSource);
  ASSERT_NE(a, 255);
  // The plain spelling of the same file finds the same slot, and the slot records the normal form.
  EXPECT_EQ(FileSlotOpen(path.c_str(), kSlotSource), a);
  EXPECT_STREQ(FileSlotName(a), path.c_str());
  EXPECT_EQ(FileSlotOpen("", kSlotSource), 255);
}

TEST_F(FileNamesTest, ModeExistsAndDelete) {
  const std::string file = files_.file("a.txt");
  const std::string hidden = files_.file(".h");
  WriteFile(file, "abc");
  WriteFile(hidden, "");
  EXPECT_EQ(FileMode(file.c_str()), 0x20u);
  EXPECT_EQ(FileMode(hidden.c_str()), 0x22u);
  EXPECT_EQ(FileMode(files_.path().c_str()), 0x10u);
  // A missing file and a malformed name (empty, ".", "..", or ending in "..") report different
  // high bits, so callers can tell the two apart.
  EXPECT_EQ(FileMode(files_.file("none").c_str()), 0x80000000u);
  for (const char* bad : {"", ".", "..", "/x/.."}) EXPECT_EQ(FileMode(bad), 0x40000000u) << bad;
  EXPECT_TRUE(FileExists(file.c_str()));
  EXPECT_FALSE(FileExists(files_.file("none").c_str()));
  EXPECT_EQ(FileDelete(files_.file("none").c_str()), -1);
  EXPECT_EQ(FileDelete(file.c_str()), 0);
  EXPECT_FALSE(FileExists(file.c_str()));
  // FileFind returns a found name as a new string and null once the file has been deleted.
  EXPECT_EQ(Take(FileFind(hidden.c_str())), hidden);
  EXPECT_EQ(Take(FileFind(file.c_str())), "<null>");
}

TEST_F(FileNamesTest, CopyAndMoveCodes) {
  const std::string a = files_.file("a"), b = files_.file("b"), c = files_.file("c");
  const std::string big(10000, 'z');
  WriteFile(a, big);
  chmod(a.c_str(), 0640);
  // The destination comes first: a missing source gives 2, and copying a into b succeeds and
  // carries the 0640 permissions across.
  EXPECT_EQ(FileCopy(b.c_str(), files_.file("none").c_str()), 2);
  EXPECT_EQ(FileCopy(b.c_str(), a.c_str()), 0);
  EXPECT_EQ(ReadFile(b), big);
  struct stat st;
  ASSERT_EQ(stat(b.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Neither a copy nor a move replaces an existing destination; both return 17.
  EXPECT_EQ(FileCopy(b.c_str(), a.c_str()), 17);
  EXPECT_EQ(FileMove(b.c_str(), a.c_str()), 17);
  EXPECT_EQ(FileMove(c.c_str(), files_.file("none").c_str()), 2);
  // FileMove(c, a) moves a to c, so a is gone afterwards and c holds its bytes.
  EXPECT_EQ(FileMove(c.c_str(), a.c_str()), 0);
  EXPECT_FALSE(FileExists(a.c_str()));
  EXPECT_EQ(ReadFile(c), big);

  // A short write makes the copy fail with 28 and leaves no partial copy behind.
  os::InjectFault(os::Call::kWrite, 0, 1, 0);
  // The injected faults apply to the copy's first write call (errno 0) and its second (ENOSPC);
  // together they make the copy fail with 28.
  os::InjectFault(os::Call::kWrite, 1, 1, ENOSPC);
  EXPECT_EQ(FileCopy(a.c_str(), c.c_str()), 28);
  EXPECT_FALSE(FileExists(a.c_str()));
  // The write faults are cleared before the rename fault is set, so the fallback copy below can
  // write normally.
  os::ClearFaults();
  // A rename that fails falls back to copy and delete.
  os::InjectFault(os::Call::kRename, 0, 1, EXDEV);
  // The rename is made to fail with EXDEV, yet the move still succeeds: a receives c's bytes and c
  // is removed.
  EXPECT_EQ(FileMove(a.c_str(), c.c_str()), 0);
  EXPECT_EQ(ReadFile(a), big);
  EXPECT_FALSE(FileExists(c.c_str()));
}

TEST_F(FileNamesTest, HandlesAndLines) {
  const std::string path = files_.file("lines");
  const int out = FileCreate(path.c_str(), OF_WRITE);
  ASSERT_GE(out, 0);
  const std::string longLine(200, 'x');
  const std::string text = "one\r\ntwo\n" + longLine + "\nlast";
  // FileWrite returns the number of bytes written, here the full 214.
  EXPECT_EQ(FileWrite(out, text.data(), static_cast<int>(text.size())), int(text.size()));
  EXPECT_EQ(FileClose(out), 0);

  const int in = FileOpen(path.c_str(), OF_READ);
  ASSERT_GE(in, 0);
  EXPECT_EQ(FileSize(in), int64_t(text.size()));
  EXPECT_EQ(FileTell(in), 0);
  char buf[300];
  EXPECT_STREQ(FileGets(buf, sizeof buf, in), "one\n");  // CR LF is stored as LF
  EXPECT_EQ(FileTell(in), 5);
  EXPECT_STREQ(FileGets(buf, 3, in), "tw");  // at most size - 1 bytes
  EXPECT_STREQ(FileGets(buf, sizeof buf, in), "o\n");
  EXPECT_EQ(std::string(FileGets(buf, sizeof buf, in)), longLine + "\n");  // several chunks
  EXPECT_STREQ(FileGets(buf, sizeof buf, in), "last");
  // At the end of the file FileGets returns null, and a buffer size of 0 returns null at once.
  EXPECT_EQ(FileGets(buf, sizeof buf, in), nullptr);
  EXPECT_EQ(FileGets(buf, 0, in), nullptr);
  // A whence of 0 counts from the start, so offset 1 is the 'n' of "one".
  EXPECT_EQ(FileSeek(in, 1, 0), 1);
  EXPECT_EQ(FileGetc(in), 'n');
  // A whence of 2 counts from the end: -1 gives 213, the final 't' of "last". After that, FileGetc
  // returns -1 and FileRead returns 0.
  EXPECT_EQ(FileSeek(in, -1, 2), int64_t(text.size()) - 1);
  EXPECT_EQ(FileGetc(in), 't');
  EXPECT_EQ(FileGetc(in), -1);
  EXPECT_EQ(FileRead(in, buf, 10), 0);
  EXPECT_EQ(FileClose(in), 0);
  EXPECT_EQ(FileOpen(files_.file("none").c_str(), OF_READ), -1);
}

TEST_F(FileNamesTest, DirectoriesTimesAndWildcards) {
  const std::string deep = files_.path() + "/x/./y/../z/w";
  // The "." and ".." parts are resolved, so the directories actually created are x/z/w.
  EXPECT_EQ(FileCreateDirs(deep.c_str()), 0);
  EXPECT_TRUE(FileQIsDir((files_.path() + "/x/z/w").c_str()));
  EXPECT_EQ(FileCreateDirs(deep.c_str()), 0);  // existing directories are accepted
  WriteFile(files_.file("plain"), "");
  // A path that passes through a regular file cannot be created and returns -1.
  EXPECT_EQ(FileCreateDirs((files_.file("plain") + "/sub").c_str()), -1);

  const std::string f = files_.file("t.c");
  WriteFile(f, "");
  struct tm t = {};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 15;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 31;
  // A tm_isdst of -1 lets mktime decide daylight time for the local date, so the stamp matches the
  // hours set above.
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  // The date half packs 44 (2024 less 44 is 1980), month 3 (tm_mon 2 plus one) and day 15. The
  // time half packs 13:45 and 15 for 31 seconds, because seconds are halved.
  EXPECT_EQ(FileTime(f.c_str()),
            uint32_t((44u << 9 | 3 << 5 | 15) << 16 | (13 << 11 | 45 << 5 | 15)));
  EXPECT_EQ(FileTime(files_.file("none").c_str()), 0u);
  // A missing file or a wildcard name gives 0 instead of a time.
  EXPECT_EQ(FileTime(files_.file("*.c").c_str()), 0u);
  EXPECT_TRUE(FileQIsWild("a/*.c"));
  EXPECT_TRUE(FileQIsWild("a?"));
  EXPECT_FALSE(FileQIsWild("a.c"));

  WriteFile(files_.file("u.c"), "");
  WriteFile(files_.file(".v.c"), "");
  mkdir(files_.file("d.c").c_str(), 0755);
  std::set<std::string> found;
  // With only ATTR_RDONLY | ATTR_ARCH in the mask, the hidden .v.c and the directory d.c are left
  // out. Names come back without their directory.
  for (char* n = FileFindFirst(files_.file("*.c").c_str(), ATTR_RDONLY | ATTR_ARCH); n;
       n = FileFindNext())
    found.insert(Take(n));
  EXPECT_EQ(found, (std::set<std::string>{"t.c", "u.c"}));
  found.clear();
  // Adding ATTR_SUBDIR and ATTR_HIDDEN to the mask brings in directories, including x from above,
  // and dot-names.
  for (char* n = FileFindFirst(files_.file("*").c_str(), ATTR_SUBDIR | ATTR_HIDDEN | ATTR_ARCH); n;
       n = FileFindNext())
    found.insert(Take(n));
  EXPECT_TRUE(found.count("d.c") && found.count("x") && found.count("t.c") && found.count(".v.c"));
  // When nothing matches, FileFindFirst returns null, and FileFindNext after it also returns null.
  EXPECT_EQ(FileFindFirst(files_.file("nothing*").c_str(), ATTR_ARCH), nullptr);
  EXPECT_EQ(FileFindNext(), nullptr);
}

TEST_F(FileNamesTest, TempDirSetting) {
  // A null argument and an empty string both return null, while a path is returned as it was
  // given.
  EXPECT_EQ(BufSetTempDir(nullptr), nullptr);
  EXPECT_STREQ(BufSetTempDir("/var/tmp"), "/var/tmp");
  EXPECT_EQ(BufSetTempDir(""), nullptr);
}

}  // namespace
}  // namespace vq
