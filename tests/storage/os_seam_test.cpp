// The storage core reaches the file system only through the platform's seam: a fault injected for
// a kind of call reaches every function of the file family, file loading and saving.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "buffer_fixture.h"
#include "platform/os_files.h"
#include "velquill/files.h"
#include "velquill/util.h"

namespace vq {
namespace {

class OsSeamTest : public test::BufferFixture {
 protected:
  ~OsSeamTest() override { os::ClearFaults(); }
};

TEST_F(OsSeamTest, InjectedFaultsReachTheFileFamily) {
  const std::string file = files_.file("a.txt");
  test::WriteFile(file, "one\ntwo\n");
  const int fd = FileOpen(file.c_str(), OF_READ);
  ASSERT_GE(fd, 0);
  struct Case {
    const char* what;
    os::Call kind;
    std::function<bool()> failed;
  };
  const Case cases[] = {
      {"FileSeek", os::Call::kSeek, [&] { return FileSeek(fd, 0, 2) == -1; }},
      {"FileSize", os::Call::kSeek, [&] { return FileSize(fd) == -1; }},
      {"FileExists", os::Call::kStat, [&] { return FileExists(file.c_str()) == 0; }},
      {"FileQIsDir", os::Call::kStat, [&] { return FileQIsDir(files_.path().c_str()) == 0; }},
      {"FileTime", os::Call::kStat, [&] { return FileTime(file.c_str()) == 0; }},
      {"FileFind", os::Call::kStat, [&] { return FileFind(file.c_str()) == nullptr; }},
      {"FileMove", os::Call::kStat,
       [&] { return FileMove(files_.file("b.txt").c_str(), file.c_str()) != 0; }},
      {"FileFindFirst", os::Call::kListDirectory,
       [&] { return FileFindFirst(files_.file("*.txt").c_str(), ATTR_ARCH) == nullptr; }},
      {"BufInsertFile", os::Call::kStat, [&] { return BufInsertFile(file.c_str()) == -1; }},
  };
  for (const Case& c : cases) {
    os::InjectFault(c.kind, 0, -1, EIO);
    EXPECT_TRUE(c.failed()) << c.what;
    os::ClearFaults();
  }
  // Without faults the same calls work.
  EXPECT_EQ(FileSize(fd), 8);
  char* found = FileFindFirst(files_.file("*.txt").c_str(), ATTR_ARCH);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "a.txt");
  StrFree(found);
  FileClose(fd);
}

// Opening a file reads its first block once, through the store: a read that fails there is the
// store's failure, not a second look at the file behind its back.
TEST_F(OsSeamTest, LoadingReadsTheFileOnlyThroughTheStore) {
  const std::string file = files_.file("dos.txt");
  test::WriteFile(file, "one\r\ntwo\r\n");
  const uint64_t reads = os::CallCount(os::Call::kRead);
  ASSERT_NE(BufEditFile(file.c_str()), nullptr);
  EXPECT_FALSE(BufQUnixEOL());
  EXPECT_EQ(Text(), "one\r\ntwo\r\n");
  EXPECT_EQ(os::CallCount(os::Call::kRead) - reads, 1u);
}

}  // namespace
}  // namespace vq
