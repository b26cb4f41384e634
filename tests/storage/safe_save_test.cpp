// The safe-save engine on real files: byte-exact round trips, the temporary-name sequence, a
// failure at every step leaving the old file intact, backups, links, in-place overwrites,
// special files, unreadable text and files changed by another program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/os_files.h"
#include "storage/safe_save.h"
#include "store/store_fixture.h"

namespace vq {
namespace {

using test::ReadFile;
using test::WriteFile;

class SafeSaveTest : public test::StoreFixture {
 protected:
  // Opens a file as a chain read on demand (as a buffer does).
  BlockId Load(const std::string& path) {
    slot_ = FileSlotOpen(path.c_str(), kSlotSource);
    EXPECT_NE(slot_, 255);
    struct stat st;
    stat(path.c_str(), &st);
    return VmNewChain(slot_, st.st_size);
  }
  std::string ChainText(BlockId first) {
    std::string out;
    for (BlockId b = first; b != kNoBlock; b = VmDesc(b).next) out += BlockText(b);
    return out;
  }
  // The n-th block of a chain.
  static BlockId Nth(BlockId first, int n) {
    while (n-- > 0) first = VmDesc(first).next;
    return first;
  }
  // Saves the chain to `target`; true on success.
  bool Save(const std::string& target, BlockId first, const std::string& backup = "",
            SaveOptions extra = {}) {
    extra.target = target;
    extra.first = first;
    extra.ownSlot = slot_;
    SafeSave save(extra);
    const bool ok = save.Write() && (backup.empty() || save.Backup(backup)) && save.Commit();
    error_ = save.error();
    if (ok) slot_ = save.slot();
    return ok;
  }
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(files_.path()))
      names.insert(e.path().filename().string());
    return names;
  }
  static ino_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  uint8_t slot_ = 255;
  std::string error_;
};

// Text with every kind of line end, NUL bytes and no final line end, over several blocks.
std::string Mixed(size_t size) {
  std::string text;
  const char* pieces[] = {"crlf\r\n", "lf\n", "lone cr\r", std::string("nul\0nul\n", 8).c_str()};
  for (size_t i = 0; text.size() < size; ++i) {
    if (i % 4 == 3)
      text.append("nul\0nul\n", 8);
    else
      text += pieces[i % 4];
  }
  text.resize(size);
  text.back() = 'x';  // no final line end
  return text;
}

TEST_F(SafeSaveTest, RoundTripRepointsTheChainAtTheNewFile) {
  const std::string path = files_.file("main.c");
  const std::string old = Mixed(5 * 8192 + 100);
  WriteFile(path, old);
  chmod(path.c_str(), 0640);
  const BlockId first = Load(path);
  const uint8_t oldSlot = slot_;
  SetBlockText(Nth(first, 2), "EDITED\r\n");  // one edit in the middle
  std::string want = old.substr(0, 2 * 8192) + "EDITED\r\n" + old.substr(3 * 8192);
  const ino_t oldInode = Inode(path);

  ASSERT_TRUE(Save(path, first)) << error_;
  EXPECT_EQ(ReadFile(path), want);
  EXPECT_NE(Inode(path), oldInode);  // replaced by rename
  struct stat st;
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);                 // the old file's mode
  EXPECT_EQ(Names(), std::set<std::string>{"main.c"});  // no temporary file left

  // Every block now reads from the written file at the running offset; the old slot took it.
  int64_t offset = 0;
  for (BlockId b = first; b != kNoBlock; b = VmDesc(b).next) {
    EXPECT_EQ(VmDesc(b).fileSlot, slot_);
    EXPECT_EQ(VmDesc(b).fileOffset, offset);
    offset += VmDesc(b).length;
  }
  EXPECT_EQ(slot_, oldSlot);
  VmDetachFile(255);  // nothing; then drop every frame by filling memory with other blocks
  for (int i = 0; i < 40; ++i) VmNewBlock();
  EXPECT_EQ(ChainText(first), want);
}

TEST_F(SafeSaveTest, SaveAsMovesTheChainAndFreesTheOldSlot) {
  const std::string a = files_.file("a.txt"), b = files_.file("b.txt");
  WriteFile(a, Mixed(20000));
  const BlockId first = Load(a);
  const uint8_t oldSlot = slot_;
  ASSERT_TRUE(Save(b, first)) << error_;
  EXPECT_EQ(ReadFile(b), Mixed(20000));
  EXPECT_EQ(ReadFile(a), Mixed(20000));
  EXPECT_STREQ(FileSlotName(slot_), b.c_str());
  EXPECT_EQ(FileSlotName(oldSlot) == nullptr || oldSlot == slot_, true);
  struct stat st;
  stat(b.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~umask(022) & 0777);  // a new file: 0666 less the umask
  umask(022);
}

TEST_F(SafeSaveTest, TemporaryNames) {
  EXPECT_EQ(TempNameFor("/src/main.c", 0), "/src/main.000");
  EXPECT_EQ(TempNameFor("/src/main.c", 1), "/src/main.001");
  EXPECT_EQ(TempNameFor("/src/a.b.c", 0), "/src/a.000");
  EXPECT_EQ(TempNameFor("/src/Makefile", 0x9ff), "/src/Makefile.9ff");
  EXPECT_EQ(TempNameFor("/home/.profile", 10), "/home/.profile.00a");
  EXPECT_EQ(TempNameFor("/a.d/f", 0), "/a.d/f.000");

  // Taken names are skipped, and the target itself is never used.
  const std::string path = files_.file("f.000");
  WriteFile(path, "old");
  WriteFile(files_.file("f.001"), "someone else's");
  const BlockId first = Load(path);
  SetBlockText(first, "new");
  SaveOptions options;
  options.target = path;
  options.first = first;
  options.ownSlot = slot_;
  SafeSave save(options);
  ASSERT_TRUE(save.Write()) << save.error();
  EXPECT_EQ(save.tempPath(), files_.file("f.002"));
  ASSERT_TRUE(save.Commit());
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(ReadFile(files_.file("f.001")), "someone else's");
}

TEST_F(SafeSaveTest, AFailureAtEveryStepLeavesTheOldFileIntact) {
  struct Row {
    const char* step;
    os::Call kind;
    int skip;
    int error;
  } rows[] = {
      {"create temp", os::Call::kOpen, 0, ENOSPC},
      {"reserve space", os::Call::kFallocate, 0, ENOSPC},
      {"first write", os::Call::kWrite, 0, ENOSPC},
      {"later write", os::Call::kWrite, 1, EIO},
      {"set mode", os::Call::kChmod, 0, EPERM},
      {"fsync", os::Call::kFsync, 0, EIO},
      {"close", os::Call::kClose, 1, EIO},  // the first close is of the old file's xattr reader
      {"rename", os::Call::kRename, 0, EXDEV},
  };
  const std::string old = Mixed(3 * 8192 + 7);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    const std::string path = files_.file("t.txt");
    WriteFile(path, old);
    const BlockId first = Load(path);
    SetBlockText(Nth(first, 1), "changed");
    const std::string want = old.substr(0, 8192) + "changed" + old.substr(2 * 8192);
    // Blocks 0, 2 and 3 are copied from the file, block 1 is written from memory.
    os::InjectFault(row.kind, row.skip, 1, row.error);
    EXPECT_FALSE(Save(path, first));
    os::ClearFaults();
    EXPECT_NE(error_.find(std::strerror(row.error)), std::string::npos) << error_;
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(Names(), std::set<std::string>{"t.txt"});
    EXPECT_EQ(ChainText(first), want);  // the text is still all there
    VmFreeChain(first);
    FileSlotFree(slot_);
    slot_ = 255;
  }
}

TEST_F(SafeSaveTest, ShortWritesAreContinued) {
  const std::string path = files_.file("s.txt");
  WriteFile(path, Mixed(30000));
  const BlockId first = Load(path);
  SetBlockText(first, "head");
  const std::string want = ChainText(first);
  os::InjectFault(os::Call::kWrite, 0, 5, 0);
  ASSERT_TRUE(Save(path, first)) << error_;
  EXPECT_EQ(ReadFile(path), want);
}

TEST_F(SafeSaveTest, BackupKeepsTheOldFileWithoutAGap) {
  const std::string path = files_.file("main.c"), bak = files_.file("main.bak");
  WriteFile(path, "old text\n");
  const ino_t oldInode = Inode(path);
  BlockId first = Load(path);
  SetBlockText(first, "new text\n");
  ASSERT_TRUE(Save(path, first, bak)) << error_;
  EXPECT_EQ(ReadFile(bak), "old text\n");
  EXPECT_EQ(Inode(bak), oldInode);  // a link of the old file, renamed
  EXPECT_EQ(ReadFile(path), "new text\n");

  // Where links are impossible the backup is a copy; an old backup is replaced.
  SetBlockText(first, "newer\n");
  os::InjectFault(os::Call::kLink, 0, 1, EPERM);
  ASSERT_TRUE(Save(path, first, bak)) << error_;
  EXPECT_EQ(ReadFile(bak), "new text\n");
  EXPECT_EQ(ReadFile(path), "newer\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"main.bak", "main.c"}));

  // A backup under the file's own name fails the save and changes nothing.
  SetBlockText(first, "newest\n");
  EXPECT_FALSE(Save(path, first, path));
  EXPECT_EQ(ReadFile(path), "newer\n");
}

TEST_F(SafeSaveTest, SymbolicAndHardLinksSurvive) {
  const std::string real = files_.file("real.txt"), link = files_.file("link.txt");
  WriteFile(real, "one\n");
  ASSERT_EQ(symlink("real.txt", link.c_str()), 0);
  BlockId first = Load(link);
  SetBlockText(first, "two\n");
  ASSERT_TRUE(Save(link, first)) << error_;
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(real), "two\n");
  EXPECT_EQ(BlockText(first), "two\n");
  VmFreeChain(first);

  // A file with a second name is overwritten in place: both names see the new text.
  const std::string other = files_.file("other.txt");
  ASSERT_EQ(::link(real.c_str(), other.c_str()), 0);
  const ino_t inode = Inode(real);
  slot_ = 255;
  first = Load(real);
  BlockId reader = VmNewChain(slot_, 4);  // another buffer reading the same file
  SetBlockText(first, "three\n");
  ASSERT_TRUE(Save(real, first)) << error_;
  EXPECT_EQ(Inode(real), inode);
  EXPECT_EQ(ReadFile(other), "three\n");
  EXPECT_EQ(BlockText(reader), "two\n");  // pulled in before the file was overwritten
  EXPECT_EQ(Names(), (std::set<std::string>{"link.txt", "other.txt", "real.txt"}));
}

TEST_F(SafeSaveTest, InPlaceFailureRestoresTheFile) {
  const std::string a = files_.file("a"), b = files_.file("b");
  const std::string old = Mixed(4 * 8192);
  WriteFile(a, old);
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  const BlockId first = Load(a);
  SetBlockText(Nth(first, 3), std::string(100, 'q'));
  // The restorable copy is written first; the second write lands in the target itself.
  os::InjectFault(os::Call::kWrite, 1, 1, ENOSPC);
  EXPECT_FALSE(Save(a, first));
  os::ClearFaults();
  EXPECT_NE(error_.find("restored"), std::string::npos) << error_;
  EXPECT_EQ(ReadFile(b), old);
  EXPECT_EQ(Names(), (std::set<std::string>{"a", "b"}));

  // Space that cannot be reserved fails before a byte of the target is touched.
  os::InjectFault(os::Call::kFallocate, 0, 1, ENOSPC);
  EXPECT_FALSE(Save(a, first));
  os::ClearFaults();
  EXPECT_EQ(ReadFile(a), old);
  ASSERT_TRUE(Save(a, first)) << error_;
  EXPECT_EQ(ReadFile(b), ChainText(first));
}

// Overwriting a file in place first pulls every block still read from it into memory or swap. When
// swap cannot take them, the save fails with the store-full error: no exit, the file untouched,
// the text intact; with space again the same save succeeds.
TEST_F(SafeSaveTest, AnInPlaceSaveThatNeedsMoreSwapThanThereIsFailsAndLosesNothing) {
  const std::string a = files_.file("a"), b = files_.file("b");
  const std::string old = Mixed(300 * 8192);  // more blocks than frames can ever hold
  WriteFile(a, old);
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  const BlockId first = Load(a);
  SetBlockText(Nth(first, 150), "changed\n");
  const std::string text = ChainText(first);
  os::InjectFault(os::Call::kWrite, 0, -1, ENOSPC);  // no swap write succeeds
  EXPECT_FALSE(Save(a, first));
  os::ClearFaults();
  EXPECT_NE(error_.find("was not written"), std::string::npos) << error_;
  EXPECT_TRUE(ReadFile(b) == old);
  EXPECT_TRUE(ChainText(first) == text);
  ASSERT_TRUE(Save(a, first)) << error_;
  EXPECT_TRUE(ReadFile(b) == text);
}

// Blocks waiting in swap are read from their slots straight into the save: it needs no frame, so
// it still works when every frame holds text that cannot be evicted (swap full, or all pinned).
TEST_F(SafeSaveTest, BlocksInSwapAreSavedWithoutAFrame) {
  const std::string a = files_.file("a");
  WriteFile(a, Mixed(80 * 8192));
  const BlockId first = Load(a);
  // More changed blocks than frames: the first ones go to swap.
  for (int i = 0; i < 80; i += 2) SetBlockText(Nth(first, i), "changed " + std::to_string(i));
  const std::string text = ChainText(first);
  std::vector<BlockId> pinned;
  while (VmFramesObtainable(1)) {
    pinned.push_back(VmNewBlock());
    VmLockBlock(pinned.back());
  }
  const std::string copy = files_.file("copy");
  EXPECT_TRUE(Save(copy, first)) << error_;
  EXPECT_TRUE(ReadFile(copy) == text);
  for (BlockId b : pinned) {
    VmUnlockBlock(b);
    VmFreeBlock(b);
  }
}

TEST_F(SafeSaveTest, UnreadableTextIsNeverWritten) {
  const std::string path = files_.file("r.txt");
  const std::string old = Mixed(3 * 8192);
  WriteFile(path, old);
  const BlockId first = Load(path);
  os::InjectFault(os::Call::kRead, 0, 1, EIO);
  Raised([&] { VmBlockData(Nth(first, 1)); });  // the filler stands in for block 1
  os::ClearFaults();
  ASSERT_TRUE(VmBlockUnreadable(Nth(first, 1)));
  EXPECT_FALSE(Save(files_.file("copy.txt"), first));
  EXPECT_NE(error_.find("could not be read"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(files_.file("copy.txt")));

  // A read that fails during the save itself fails it too.
  const BlockId second = VmNewChain(slot_, static_cast<int64_t>(old.size()));
  os::InjectFault(os::Call::kWrite, 0, -1, EXDEV);  // no copying inside the kernel: read blocks
  os::InjectFault(os::Call::kRead, 1, 1, EIO);
  SaveOptions readEach;
  readEach.stopsAtCtrlZ = true;
  EXPECT_FALSE(Save(path, second, "", readEach));
  os::ClearFaults();
  EXPECT_EQ(ReadFile(path), old);
}

TEST_F(SafeSaveTest, AFileChangedByAnotherProgramIsNotTrusted) {
  const std::string path = files_.file("c.txt");
  WriteFile(path, Mixed(3 * 8192));
  const BlockId first = Load(path);
  SetBlockText(first, "mine");
  FileSlotCloseCached();
  WriteFile(path, "rewritten in place by someone else");
  EXPECT_FALSE(Save(path, first));
  EXPECT_NE(error_.find("altered by another process"), std::string::npos) << error_;
  EXPECT_EQ(ReadFile(path), "rewritten in place by someone else");
  EXPECT_EQ(Names(), std::set<std::string>{"c.txt"});
}

TEST_F(SafeSaveTest, CtrlZIsAppendedOnce) {
  const std::string path = files_.file("z.txt");
  WriteFile(path, "text");
  BlockId first = Load(path);
  SaveOptions z;
  z.appendCtrlZ = true;
  ASSERT_TRUE(Save(path, first, "", z)) << error_;
  EXPECT_EQ(ReadFile(path), "text\x1a");
  VmFreeChain(first);
  FileSlotFree(slot_);
  first = Load(path);  // ends with 0x1A already, read from the file by the kernel copy
  ASSERT_TRUE(Save(path, first, "", z)) << error_;
  EXPECT_EQ(ReadFile(path), "text\x1a");
  SetBlockText(first, "in memory\x1a");
  ASSERT_TRUE(Save(path, first, "", z)) << error_;
  EXPECT_EQ(ReadFile(path), "in memory\x1a");
}

TEST_F(SafeSaveTest, FifosAreWrittenDirectly) {
  const std::string fifo = files_.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const BlockId first = VmNewBlock();
  SetBlockText(first, "through the pipe\n");
  EXPECT_FALSE(Save(fifo, first));  // nobody reads
  EXPECT_NE(error_.find("No program reads"), std::string::npos) << error_;
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(Save(fifo, first)) << error_;
  char got[64] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 17);
  EXPECT_STREQ(got, "through the pipe\n");
  close(reader);
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace vq
