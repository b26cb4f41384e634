// Backing files and swap files: registration rules, the two-handle cache, the table-full rule, the
// choice of swap directory, stale directories, and swap writes that fail (nothing is lost).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "store/store_fixture.h"

namespace vq {
namespace {

using test::StoreFixture;
using test::TempDir;
using test::WriteFile;

// Adds helpers that force a dirty block out of memory, read back the name of the file that holds
// it, read permission bits, and rebuild the store so that environment variables changed by a test
// are seen.
class BackingFilesTest : public StoreFixture {
 protected:
  // Makes one dirty block and evicts it; returns the block (now in a swap slot, or still dirty
  // in memory when no slot could be written).
  BlockId EvictedDirtyBlock(const std::string& text) {
    SysSwapBlocks(7);
    const BlockId id = VmNewBlock();
    SetBlockText(id, text);
    // With the threshold at 7, frame 0 is reserved and six text frames remain. Seven new blocks
    // after the written one overflow them, so the written block, used least recently, is pushed
    // out and, being dirty, goes to a swap slot.
    for (int i = 0; i < 7; ++i) VmNewBlock();
    return id;
  }
  std::string SwapName(BlockId id) {
    const char* name = FileSlotName(VmDesc(id).fileSlot);
    // A slot without a name gives an empty string, so a later comparison works on strings rather
    // than on a null pointer.
    return name ? name : "";
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    // Keeps only the permission and special bits. A path that cannot be stat'ed gives 0, which
    // never equals an expected mode.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  void Restart() {
    // Resets, then rebuilds the temp-directory list from the present environment before init, so
    // later swap files use the directories a test has just set.
    VmStoreReset();
    VmBuildTempDirList();
    VmInit();
  }
};

TEST_F(BackingFilesTest, SwapGoesToTheFirstUsableDirectory) {
  TempDir a, b;
  // Each swap directory gets the same private subdirectory, so expected names are built as
  // directory plus this name plus the file name.
  const std::string mine = "/" + VmPrivateSwapDirName();
  // Makes the private directory with mode 0700 and fills it with empty files named .000 upward.
  // Taking 998 names leaves .998 free, and taking all 999 forces the next directory.
  auto fillNames = [&](int count) {
    std::filesystem::create_directory(a.path() + mine);
    chmod((a.path() + mine).c_str(), 0700);
    for (int n = 0; n < count; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "/tmpfile.%03d", n);
      WriteFile(a.path() + mine + name, "");
    }
  };
  const struct Case {
    const char* what;
    const char* vqtmp;
    const char* tmpdir;
    const char* tmp;
    std::function<void()> prepare;
    std::string expected;
  } cases[] = {
      {"VQTMP first", "A", nullptr, "B", [] {}, a.path() + mine + "/tmpfile.000"},
      {"unset and empty skipped", nullptr, "", "B", [] {}, b.path() + mine + "/tmpfile.000"},
      {"missing directory skipped", "A/missing", nullptr, "B", [] {},
       b.path() + mine + "/tmpfile.000"},
      {"trailing slash", "A/", nullptr, nullptr, [] {}, a.path() + mine + "/tmpfile.000"},
      {"998 names taken", "A", "B", nullptr, [&] { fillNames(998); },
       a.path() + mine + "/tmpfile.998"},
      {"all 999 names taken", "A", "B", nullptr, [&] { fillNames(999); },
       b.path() + mine + "/tmpfile.000"},
      {"shared private directory refused", "A", "B", nullptr,
       [&] {
         // Mode 0755 leaves the private directory readable by others, and the expected result is
         // that it is passed over for B.
         std::filesystem::create_directory(a.path() + mine);
         chmod((a.path() + mine).c_str(), 0755);
       },
       b.path() + mine + "/tmpfile.000"},
      {"state directory last", nullptr, nullptr, nullptr, [] {},
       state_.path() + "/velquill/swap" + mine + "/tmpfile.000"},
  };
  // Replaces a leading A or B with the matching directory. An empty value reads its terminating
  // null as s[0] and comes back unchanged, which gives the empty TMPDIR case.
  auto expand = [&](const char* v) -> std::string {
    std::string s = v;
    if (s[0] == 'A') return a.path() + s.substr(1);
    if (s[0] == 'B') return b.path() + s.substr(1);
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(a.path() + mine);
    std::filesystem::remove_all(b.path() + mine);
    // Clears all four variables first, so a value set by an earlier case cannot leak into this
    // one.
    for (const char* v : {"VQTMP", "TMPDIR", "TMP", "TEMP"}) unsetenv(v);
    if (c.vqtmp) setenv("VQTMP", expand(c.vqtmp).c_str(), 1);
    if (c.tmpdir) setenv("TMPDIR", expand(c.tmpdir).c_str(), 1);
    if (c.tmp) setenv("TMP", expand(c.tmp).c_str(), 1);
    c.prepare();
    // Runs after the variables are set and the case is prepared, because the directory list is
    // built only here.
    Restart();
    const BlockId id = EvictedDirtyBlock("swapped");
    ASSERT_FALSE(Resident(id));
    const std::string name = SwapName(id);
    EXPECT_EQ(name, c.expected);
    // The swap file must be 0600 and its directory 0700.
    EXPECT_EQ(ModeOf(name), 0600u);
    EXPECT_EQ(ModeOf(name.substr(0, name.rfind('/'))), 0700u);
    EXPECT_EQ(BlockText(id), "swapped");
    VmStoreReset();
    // Resetting the store deletes the swap file, so the next case starts from an empty directory.
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

TEST_F(BackingFilesTest, StaleSwapDirectoriesOfEndedProcessesAreRemoved) {
  const pid_t child = fork();
  // The child exits at once and is reaped, so its pid names a process that has ended. The parent
  // of the test process, used for the live directory, is still running.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string stale = swap_.path() + "/velquill." + std::to_string(child);
  const std::string alive = swap_.path() + "/velquill." + std::to_string(getppid());
  for (const std::string& dir : {stale, alive}) {
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    WriteFile(dir + "/tmpfile.000", "old");
  }
  // Building the directory list removes the ended process's directory and leaves the live one
  // untouched.
  VmBuildTempDirList();
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(alive + "/tmpfile.000"));
}

TEST_F(BackingFilesTest, DeletingSwapFilesRemovesThemAndTheirDirectory) {
  const BlockId id = EvictedDirtyBlock("x");
  const std::string name = SwapName(id);
  ASSERT_TRUE(std::filesystem::exists(name));
  VmDeleteSwapFiles();
  EXPECT_FALSE(std::filesystem::exists(name));
  // Both the swap file and its directory are gone.
  EXPECT_FALSE(std::filesystem::exists(name.substr(0, name.rfind('/'))));
}

TEST_F(BackingFilesTest, AFailedFirstSwapWriteMovesToTheNextDirectory) {
  TempDir second;
  setenv("TMPDIR", second.path().c_str(), 1);
  Restart();
  // Fails one write with ENOSPC. The swap file then moves to the TMPDIR directory and keeps the
  // text, and exactly one event is logged.
  os::InjectFault(os::Call::kWrite, 0, 1, ENOSPC);
  const BlockId id = EvictedDirtyBlock("kept");
  ASSERT_FALSE(Resident(id));
  EXPECT_EQ(log_.events, std::vector<int>{1042});
  EXPECT_EQ(SwapName(id).rfind(second.path(), 0), 0u) << SwapName(id);
  EXPECT_EQ(BlockText(id), "kept");
}

TEST_F(BackingFilesTest, AShortSwapWriteIsCompletedToAWholeSlot) {
  // An error of 0 makes the injected write short. The file still ends as one whole 8192-byte slot
  // and no event is logged.
  os::InjectFault(os::Call::kWrite, 0, 1, 0);  // half the bytes
  const BlockId id = EvictedDirtyBlock("kept");
  ASSERT_FALSE(Resident(id));
  EXPECT_TRUE(log_.events.empty());
  EXPECT_EQ(std::filesystem::file_size(SwapName(id)), 8192u);
  EXPECT_EQ(BlockText(id), "kept");
}

TEST_F(BackingFilesTest, WhenNoSwapDirectoryWorksTheDirtyBlockStaysInMemoryWithAWarning) {
  const std::string plain = files_.file("plain");
  WriteFile(plain, "");
  // A path under a plain file cannot become a directory, so the last fallback fails too.
  setenv("XDG_STATE_HOME", (plain + "/state").c_str(), 1);  // cannot be created
  Restart();
  SysSwapBlocks(7);
  const BlockId id = VmNewBlock();
  SetBlockText(id, "precious");
  // Every write fails with EIO, yet nothing is raised: clean blocks are evicted in place of the
  // dirty one, and the frame count stays at the threshold of 7.
  os::InjectFault(os::Call::kWrite, 0, -1, EIO);
  EXPECT_EQ(Caught([&] {
              for (int i = 0; i < 7; ++i) VmNewBlock();
            }),
            0);
  EXPECT_EQ(VmQFramesAllocated(), 7);  // clean blocks were evicted instead
  // Exactly one warning is reported, and the dirty block stays resident and unchanged.
  ASSERT_EQ(reporter_.reports().size(), 1u);
  EXPECT_EQ(reporter_.reports()[0].kind, ReportKind::kWarning);
  EXPECT_EQ(reporter_.reports()[0].text, "Out of available disk for temporary files.");
  EXPECT_TRUE(Resident(id));
  EXPECT_EQ(VmQFrame(VmDesc(id).frame).state, kFrameDirty);
  EXPECT_EQ(BlockText(id), "precious");
}

TEST_F(BackingFilesTest, ARewriteOfAnExistingSlotThatFailsBeepsRaises1033AndKeepsTheBlock) {
  const BlockId id = EvictedDirtyBlock("first");
  ASSERT_FALSE(Resident(id));
  const std::string firstSlot = SwapName(id);
  // Reading the block back brings it into memory, and the edit makes it dirty while it still owns
  // its first swap slot.
  SetBlockText(id, "second");  // back in memory, dirty, still owning its slot
  // Fails the single next write, which is the rewrite of that slot.
  os::InjectFault(os::Call::kWrite, 0, 1, EIO);
  std::vector<int> raised;
  // Creates up to seven blocks, stopping at the first one whose eviction raised anything.
  for (int i = 0; i < 7 && raised.empty(); ++i) raised = Raised([] { VmNewBlock(); });
  EXPECT_EQ(raised, std::vector<int>{ERR_DISK_WRITE});
  EXPECT_EQ(log_.beeps, 3);
  EXPECT_TRUE(Resident(id));
  EXPECT_EQ(VmQFrame(VmDesc(id).frame).state, kFrameDirty);
  // The next eviction finds it a new slot.
  for (int i = 0; i < 7; ++i) VmNewBlock();
  EXPECT_FALSE(Resident(id));
  EXPECT_EQ(BlockText(id), "second");
}

TEST_F(BackingFilesTest, RegistrationRules) {
  const std::string source = files_.file("source.txt");
  WriteFile(source, "text");
  const uint8_t slot = FileSlotOpen(source.c_str(), kSlotSource);
  // 255 means that opening failed.
  ASSERT_NE(slot, 255);
  EXPECT_STREQ(FileSlotName(slot), source.c_str());
  const std::string roundabout = files_.path() + "/./sub/..//source.txt";
  // The path is normalised: dot and dot-dot parts and doubled slashes reach the same slot again.
  EXPECT_EQ(FileSlotOpen(roundabout.c_str(), kSlotSource), slot);

  EXPECT_EQ(FileSlotOpen(files_.file("missing").c_str(), kSlotSource), 255);
  // A missing source file fails quietly, with no report.
  EXPECT_TRUE(reporter_.reports().empty());

  const std::string swap = files_.file("swapfile");
  WriteFile(swap, "");
  ASSERT_NE(FileSlotOpen(swap.c_str(), kSlotSwap), 255);
  // Registering the same swap file twice raises an error.
  EXPECT_EQ(Caught([&] { FileSlotOpen(swap.c_str(), kSlotSwap); }), ERR_SWAP_TWICE);

  const std::string readOnly = files_.file("readonly");
  WriteFile(readOnly, "");
  chmod(readOnly.c_str(), 0400);
  // Root ignores file permissions, so the read-only check is skipped there.
  if (geteuid() != 0) {
    EXPECT_EQ(Caught([&] { FileSlotOpen(readOnly.c_str(), kSlotSwap); }), ERR_SWAP_READ_ONLY);
  }
  FileSlotFree(slot);
  EXPECT_EQ(FileSlotName(slot), nullptr);
  // Freeing an unused slot is ignored.
  FileSlotFree(254);  // ignored
}

TEST_F(BackingFilesTest, AtMostTwoFilesStayOpenUnlessFileLockingIsOn) {
  std::vector<BlockId> blocks;
  for (const char* name : {"a", "b", "c"}) {
    // Three files of three blocks each, so every file has a further unread block to read.
    WriteFile(files_.file(name), std::string(3 * 8192, name[0]));
    const uint8_t slot = FileSlotOpen(files_.file(name).c_str(), kSlotSource);
    blocks.push_back(VmNewChain(slot, 3 * 8192));
  }
  // Reads one block of a file and counts the open calls it made, then advances to that file's next
  // block so the following read goes to the file again.
  auto opensFor = [&](int file) {
    const uint64_t before = os::CallCount(os::Call::kOpen);
    const BlockId id = blocks[file];
    VmBlockData(id);
    blocks[file] = VmDesc(id).next;  // the next read of this file is a new block
    return os::CallCount(os::Call::kOpen) - before;
  };
  FileSlotCloseCached();
  EXPECT_EQ(FileSlotQOpenHandles(), 0);
  EXPECT_EQ(opensFor(0), 1u);
  EXPECT_EQ(opensFor(1), 1u);
  // The sequence shows two cached handles: a hit on "a" keeps it, opening "c" closes the handle
  // that is not current ("b"), and so "b" must be opened again.
  EXPECT_EQ(opensFor(0), 0u);  // a hit makes "a" the current member
  EXPECT_EQ(opensFor(2), 1u);  // closes "b", the member that is not current
  EXPECT_EQ(FileSlotQOpenHandles(), 2);
  EXPECT_EQ(opensFor(1), 1u);
  FileSlotCloseCached();
  EXPECT_EQ(FileSlotQOpenHandles(), 0);

  // With file locking on, all three handles stay open and closing the cache leaves them. Turning
  // locking off closes all of them.
  EXPECT_EQ(SysSetFileLocking(16), 0);
  for (const BlockId first : blocks) VmBlockData(first);
  EXPECT_EQ(FileSlotQOpenHandles(), 3);
  FileSlotCloseCached();  // file locking keeps them open
  EXPECT_EQ(FileSlotQOpenHandles(), 3);
  SysSetFileLocking(0);
  EXPECT_EQ(FileSlotQOpenHandles(), 0);
}

TEST_F(BackingFilesTest, AFullTableDetachesTheFirstSourceFileOrRaises516) {
  const std::string first = files_.file("f0");
  WriteFile(first, "first file\n");
  const uint8_t firstSlot = FileSlotOpen(first.c_str(), kSlotSource);
  const BlockId block = VmNewChain(firstSlot, 11);
  // The first file plus 253 more fill all 254 slots.
  for (int i = 1; i < 254; ++i) {
    const std::string name = files_.file("f" + std::to_string(i));
    WriteFile(name, "");
    ASSERT_NE(FileSlotOpen(name.c_str(), kSlotSource), 255) << i;
  }
  const std::string extra = files_.file("extra");
  WriteFile(extra, "");
  // One more source file takes over the first source slot. Its block is detached from the file but
  // keeps its text in memory.
  EXPECT_EQ(FileSlotOpen(extra.c_str(), kSlotSource), firstSlot);
  EXPECT_EQ(VmDesc(block).fileSlot, kSlotNone);
  EXPECT_EQ(BlockText(block), "first file\n");

  Restart();
  // After a restart the table is filled with swap slots only. There is no source slot to take
  // over, so a further open raises.
  for (int i = 0; i < 254; ++i) {
    const std::string name = files_.file("s" + std::to_string(i));
    WriteFile(name, "");
    ASSERT_NE(FileSlotOpen(name.c_str(), kSlotSwap), 255) << i;
  }
  EXPECT_EQ(Caught([&] { FileSlotOpen(extra.c_str(), kSlotSource); }), ERR_TOO_MANY_FILES);
}

}  // namespace
}  // namespace vq
