// Files and buffers on real files: opening (line-end rule, reuse, wildcards, missing files),
// saving (nothing when unmodified, backups by specification and template, a backup naming the
// file itself, a read-only target, a failing directory), Ctrl-Z handling, a file changed or
// deleted by another program while open, and reloading.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "buffer_fixture.h"
#include "storage/file_buffers.h"
#include "velquill/files.h"
#include "velquill/util.h"

namespace vq {
namespace {

using test::ReadFile;
using test::WriteFile;

class FileBuffersTest : public test::BufferFixture {
 protected:
  FileBuffersTest() {
    g_test = this;
    g_storageSeams.ask = [](files::Ask kind, const char*, const char* text) {
      g_test->asked_.push_back(text);
      return kind == files::Ask::kOk ? 1 : g_test->answer_;
    };
    SetSystemFlags(SYSFLAG_NON_DOS_FILENAMES);
  }
  ~FileBuffersTest() override {
    SetSystemFlags(0);
    g_test = nullptr;
  }
  HBUFFER Open(const std::string& path) {
    HBUFFER b = BufEditFile(path.c_str());
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(BufQCurrentBuffer(), b);
    return b;
  }
  void Edit(const std::string& text) { BufInsertStr(text.c_str()); }

  static inline FileBuffersTest* g_test = nullptr;
  std::vector<std::string> asked_;
  int answer_ = 1;
};

TEST_F(FileBuffersTest, OpeningFollowsTheFilesLineEnds) {
  WriteFile(files_.file("dos.txt"), "one\r\ntwo\n");
  WriteFile(files_.file("unix.txt"), "one\ntwo\r\n");
  HBUFFER dos = Open(files_.file("dos.txt"));
  EXPECT_FALSE(BufQUnixEOL());
  EXPECT_EQ(Text(), "one\r\ntwo\n");  // bytes are taken as they are
  HBUFFER unix = Open(files_.file("unix.txt"));
  EXPECT_TRUE(BufQUnixEOL());
  EXPECT_NE(dos, unix);
  EXPECT_EQ(Open(files_.file("dos.txt")), dos);  // an open file's buffer is reused
  EXPECT_EQ(Open(files_.path() + "/./dos.txt"), dos);

  HBUFFER missing = Open(files_.file("new.txt"));
  EXPECT_EQ(Text(), "");
  EXPECT_STREQ(BufQFilename(), files_.file("new.txt").c_str());
  EXPECT_NE(missing, nullptr);

  WriteFile(files_.file("a.c"), "a");
  WriteFile(files_.file("b.c"), "b");
  HBUFFER first = BufEditFile(files_.file("*.c").c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(BufFindBuffer(files_.file("a.c").c_str(), 0, 0), nullptr);
  EXPECT_NE(BufFindBuffer(files_.file("b.c").c_str(), 0, 0), nullptr);
}

// Opening a name whose directory is missing says so (the save would fail); an existing file, a new
// file in an existing directory, or a buffer already open says nothing.
TEST_F(FileBuffersTest, OpeningANewFileInAMissingDirectorySaysSo) {
  WriteFile(files_.file("old.txt"), "x");
  const std::string missingDir = files_.file("nonexist");
  const struct {
    std::string name;
    std::string message;  // empty: no message
  } cases[] = {
      {files_.file("old.txt"), ""},
      {files_.file("fresh.txt"), ""},
      {missingDir + "/zz", "New file; the directory " + missingDir + " does not exist."},
      {missingDir + "/zz", ""},  // already open
  };
  for (const auto& c : cases) {
    reporter_.clear();
    Open(c.name);
    std::vector<std::string> texts;
    for (const test::Report& r : reporter_.reports()) texts.push_back(r.text);
    if (c.message.empty()) {
      EXPECT_TRUE(texts.empty()) << c.name << ": " << (texts.empty() ? "" : texts[0]);
    } else {
      EXPECT_EQ(texts, std::vector<std::string>{c.message}) << c.name;
    }
  }
}

TEST_F(FileBuffersTest, SavingAnUnmodifiedBufferWritesNothing) {
  const std::string path = files_.file("same.txt");
  WriteFile(path, "text\n");
  struct stat before, after;
  stat(path.c_str(), &before);
  Open(path);
  EXPECT_EQ(BufWrite(), 0);
  stat(path.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(FileBuffersTest, SaveWithBackups) {
  const std::string path = files_.file("main.cpp");
  WriteFile(path, "old\n");
  Open(path);
  if (!(BufQSysFlags() & BUFFER_BACKUP)) BufToggleSysFlags(BUFFER_BACKUP);
  Edit("new ");
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_EQ(ReadFile(path), "new old\n");
  EXPECT_EQ(ReadFile(files_.file("main.cpp.bak")), "old\n");  // the whole name and ".bak"
  EXPECT_FALSE(BufQModified());
  EXPECT_EQ(Text(), "new old\n");  // now read from the written file

  BufSetBackupSpec("%p%r%{??~}e");
  Edit("newer ");
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_EQ(ReadFile(files_.file("main.cp~")), "new old\n");

  // A specification naming the file itself fails the save and keeps everything.
  BufSetBackupSpec("%p%f");
  Edit("lost? ");
  EXPECT_EQ(BufWrite(), -1);
  ASSERT_FALSE(asked_.empty());
  EXPECT_NE(asked_.back().find("cannot have the same name"), std::string::npos);
  EXPECT_EQ(ReadFile(path), "new newer old\n");
  EXPECT_TRUE(BufQModified());
  EXPECT_EQ(Text(), "new newer lost? old\n");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(files_.path()))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"main.cpp.bak", "main.cp~", "main.cpp"}));
}

// Files that differ only in their extension keep backups of their own.
TEST_F(FileBuffersTest, DefaultBackupsOfSimilarNamesStayApart) {
  for (const char* name : {"notes.txt", "notes.md"}) {
    WriteFile(files_.file(name), std::string("old ") + name);
    Open(files_.file(name));
    if (!(BufQSysFlags() & BUFFER_BACKUP)) BufToggleSysFlags(BUFFER_BACKUP);
    Edit("new ");
    ASSERT_EQ(BufWrite(), 0);
  }
  EXPECT_EQ(ReadFile(files_.file("notes.txt.bak")), "old notes.txt");
  EXPECT_EQ(ReadFile(files_.file("notes.md.bak")), "old notes.md");
}

TEST_F(FileBuffersTest, AFailedSaveKeepsTheFileAndTheBufferModified) {
  const std::string path = files_.file("keep.txt");
  WriteFile(path, "original\n");
  Open(path);
  Edit("change ");
  os::InjectFault(os::Call::kOpen, 0, 1, ENOSPC);  // the temporary file cannot be created
  EXPECT_EQ(BufWrite(), -1);
  os::ClearFaults();
  EXPECT_EQ(ReadFile(path), "original\n");
  EXPECT_TRUE(BufQModified());
  ASSERT_FALSE(asked_.empty());
  EXPECT_NE(asked_.back().find(std::strerror(ENOSPC)), std::string::npos) << asked_.back();
  EXPECT_EQ(BufWrite(), 0);
  EXPECT_EQ(ReadFile(path), "change original\n");
}

TEST_F(FileBuffersTest, AReadOnlyTargetIsOverwrittenOnlyWhenTheUserAgrees) {
  const std::string path = files_.file("ro.txt");
  WriteFile(path, "protected\n");
  Open(path);
  Edit("x");
  // Root may write anything: the file is reported read-only through the file-system seam (its
  // third stat-kind call: whether it exists, its attributes, then whether it may be written).
  answer_ = 0;
  os::InjectFault(os::Call::kStat, 2, 1, EACCES);
  EXPECT_EQ(BufWrite(), -1);
  os::ClearFaults();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "Output file \"" + path + "\" is read-only.  Overwrite?");
  EXPECT_EQ(ReadFile(path), "protected\n");
  EXPECT_TRUE(BufQModified());
  answer_ = 1;
  os::InjectFault(os::Call::kStat, 2, 1, EACCES);
  EXPECT_EQ(BufWrite(), 0);
  os::ClearFaults();
  EXPECT_EQ(ReadFile(path), "xprotected\n");
}

// A name that exists but cannot be read is refused with the reason, never opened as an empty
// buffer that a save would write over the file.
TEST_F(FileBuffersTest, UnreadableFilesAndDirectoriesAreRefused) {
  const std::string path = files_.file("secret.txt");
  WriteFile(path, "secret\n");
  os::InjectFault(os::Call::kStat, 0, 1, EACCES);
  EXPECT_EQ(BufEditFile(path.c_str()), nullptr);
  os::ClearFaults();
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.back(), "Unable to open \"" + path + "\": " + std::strerror(EACCES) + ".");
  EXPECT_EQ(BufFindBuffer(path.c_str(), 0, 0), nullptr);

  std::filesystem::create_directory(files_.file("dir"));
  EXPECT_EQ(BufEditFile(files_.file("dir").c_str()), nullptr);
  EXPECT_EQ(asked_.back(), "\"" + files_.file("dir") + "\" is a directory.");
  EXPECT_EQ(ReadFile(path), "secret\n");
}

TEST_F(FileBuffersTest, AFileReplacedByAnotherProgramIsOverwrittenOnlyWhenTheUserAgrees) {
  const std::string path = files_.file("shared.txt");
  WriteFile(path, "ours\n");
  Open(path);
  Edit("x");
  // Another program writes a new file and renames it over ours.
  WriteFile(path + ".new", "theirs\n");
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
  answer_ = 0;
  EXPECT_EQ(BufWrite(), -1);
  ASSERT_GE(asked_.size(), 1u);
  EXPECT_EQ(asked_[0],
            "\"" + path + "\" was changed by another program after it was read.  Overwrite it?");
  EXPECT_EQ(ReadFile(path), "theirs\n");
  EXPECT_TRUE(BufQModified());

  answer_ = 1;
  asked_.clear();
  EXPECT_EQ(BufWrite(), 0);
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_EQ(ReadFile(path), "xours\n");
  // Saved once, the file is ours again: the next save asks nothing.
  Edit("y");
  asked_.clear();
  EXPECT_EQ(BufWrite(), 0);
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(ReadFile(path), "xyours\n");
}

TEST_F(FileBuffersTest, SaveAsThroughTheOutputName) {
  const std::string path = files_.file("in.txt"), out = files_.file("out.txt");
  WriteFile(path, "x");
  Open(path);
  BufSetOutputName(out.c_str());
  Edit("y");
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_STREQ(BufQFilename(), out.c_str());
  EXPECT_TRUE(BufQOutputName() == nullptr || *BufQOutputName() == '\0');
  EXPECT_EQ(ReadFile(out), "yx");
  EXPECT_EQ(ReadFile(path), "x");

  // Writing to another file leaves the buffer's name and state alone.
  Edit("z");
  ASSERT_EQ(BufWriteFile(files_.file("copy.txt").c_str(), 0), 0);
  EXPECT_EQ(ReadFile(files_.file("copy.txt")), "yzx");
  EXPECT_STREQ(BufQFilename(), out.c_str());
  EXPECT_TRUE(BufQModified());
}

TEST_F(FileBuffersTest, CtrlZOnReadingAndWriting) {
  const std::string path = files_.file("z.txt");
  WriteFile(path,
            "abc\x1a"
            "junk");
  WriteFile(files_.file("plain.txt"), "");
  Open(files_.file("plain.txt"));
  BufSetCtrlzEOF(1);
  BufSetCtrlzAppend(1);
  BufSetModelBuffer();  // new buffers take these flags
  Open(path);
  EXPECT_EQ(Text(), "abc");
  Edit("X");
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_EQ(ReadFile(path), "Xabc\x1a");
}

TEST_F(FileBuffersTest, AFileChangedByAnotherProgramIsReloaded) {
  const std::string path = files_.file("shared.txt");
  WriteFile(path, std::string(20000, 'a') + "\n");
  HBUFFER b = Open(path);
  FileSlotCloseCached();
  WriteFile(path, "replaced\nby someone else\n");
  EXPECT_EQ(files::CheckBufferFile(b, true), 0);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_NE(asked_[0].find("overwritten by another task"), std::string::npos);
  EXPECT_EQ(Text(), "replaced\nby someone else\n");
  EXPECT_FALSE(BufQModified());

  // Quietly under SYSFLAG_SUPPRESS_RELOAD_PROMPT.
  SetSystemFlags(SYSFLAG_NON_DOS_FILENAMES | SYSFLAG_SUPPRESS_RELOAD_PROMPT);
  FileSlotCloseCached();
  WriteFile(path, "third\n");
  EXPECT_EQ(files::CheckBufferFile(b, true), 0);
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_EQ(Text(), "third\n");

  // A quiet check only reports.
  WriteFile(path, "fourth version\n");
  EXPECT_EQ(files::CheckBufferFile(b, false), ERR_FILE_ALTERED);
  EXPECT_EQ(Text(), "third\n");
}

TEST_F(FileBuffersTest, AChangedFileUnderTheBuffersChangesIsReloadedOrKeptAsTheUserAnswers) {
  const std::string path = files_.file("kept.txt");
  std::string original;
  for (int i = 0; original.size() < 20 * 8192; ++i) original += "line " + std::to_string(i) + "\n";
  WriteFile(path, original);
  HBUFFER b = Open(path);
  EXPECT_EQ(Text(), original);  // every block read, none changed but the first
  Edit("mine ");
  const std::string ours = "mine " + original;
  FileSlotCloseCached();
  WriteFile(path, "theirs\n");

  // Keep: the text stays, and the same version is not asked about again.
  answer_ = files::kAnswerKeep;
  EXPECT_EQ(files::CheckBufferFile(b, true), 0);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_NE(asked_[0].find("keep the buffer's text"), std::string::npos) << asked_[0];
  EXPECT_EQ(files::CheckBufferFile(b, true), 0);
  EXPECT_EQ(asked_.size(), 1u);
  // The kept blocks survive eviction: they are never read from the changed file again.
  const std::string other = files_.file("other.txt");
  WriteFile(other, std::string(60 * 8192, 'x'));
  Open(other);
  EXPECT_EQ(Text().size(), 60u * 8192);
  BufSetCurrentBuffer(b);
  EXPECT_EQ(Text(), ours);
  EXPECT_TRUE(BufQModified());

  // The next save asks before it overwrites the other program's version.
  answer_ = 0;
  const size_t before = asked_.size();
  EXPECT_EQ(BufWrite(), -1);
  ASSERT_GT(asked_.size(), before);
  EXPECT_NE(asked_[before].find("Overwrite it?"), std::string::npos) << asked_[before];
  EXPECT_EQ(ReadFile(path), "theirs\n");
  answer_ = 1;
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_EQ(ReadFile(path), ours);

  // Reload: the other program's version replaces the changes.
  Edit("more ");
  FileSlotCloseCached();
  WriteFile(path, "third\n");
  const size_t questions = asked_.size();
  answer_ = files::kAnswerReload;
  EXPECT_EQ(files::CheckBufferFile(b, true), 0);
  EXPECT_EQ(asked_.size(), questions + 1);
  EXPECT_EQ(Text(), "third\n");
  EXPECT_FALSE(BufQModified());
}

TEST_F(FileBuffersTest, ActivationChecksEveryBuffer) {
  WriteFile(files_.file("1.txt"), "one\n");
  WriteFile(files_.file("2.txt"), "two\n");
  HBUFFER a = Open(files_.file("1.txt"));
  HBUFFER b = Open(files_.file("2.txt"));
  FileSlotCloseCached();
  WriteFile(files_.file("1.txt"), "ONE changed\n");
  WriteFile(files_.file("2.txt"), "TWO changed\n");
  EXPECT_EQ(files::CheckAllBufferFiles(false), 2);  // quiet: only counted, the stamp kept
  EXPECT_EQ(files::CheckAllBufferFiles(false), 2);
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(files::CheckAllBufferFiles(true), 0);
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_EQ(BufQCurrentBuffer(), b);  // reloading does not change the current buffer
  EXPECT_EQ(Text(), "TWO changed\n");
  BufSetCurrentBuffer(a);
  EXPECT_EQ(Text(), "ONE changed\n");
}

TEST_F(FileBuffersTest, AFileChangedUnderUnreadBlocksIsNeverSplicedIntoTheBufferOrTheSave) {
  const std::string path = files_.file("spliced.txt");
  // More blocks than the store keeps in memory: most are still to be read from the file.
  const std::string old = std::string(60 * 8192, 'o') + "end\n";
  WriteFile(path, old);
  Open(path);
  Edit("edited ");  // the first block is read and changed; the rest is still in the file
  FileSlotCloseCached();
  const std::string other = std::string(61 * 8192, 'N');
  WriteFile(path, other);  // rewritten in place by another program

  // The change is seen; nothing of the new version comes into the buffer.
  EXPECT_EQ(Caught([&] { Text(); }), ERR_FILE_ALTERED);
  EXPECT_EQ(Caught([&] { Text(); }), ERR_DISK_READ);  // filler, never the new bytes
  EXPECT_EQ(Text().find('N'), std::string::npos);
  // A save would mix two versions (or write the filler): it is refused, the file stays.
  EXPECT_EQ(BufWrite(), -1);
  ASSERT_FALSE(asked_.empty());
  EXPECT_NE(asked_.back().find("could not be read"), std::string::npos) << asked_.back();
  EXPECT_EQ(ReadFile(path), other);
  EXPECT_TRUE(BufQModified());
}

TEST_F(FileBuffersTest, AFileDeletedWhileOpen) {
  const std::string path = files_.file("gone.txt");
  WriteFile(path, "soon gone\n");
  HBUFFER b = Open(path);
  unlink(path.c_str());
  answer_ = 0;  // keep the buffer
  EXPECT_EQ(files::CheckBufferFile(b, true), 0);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].rfind("File does not exist:", 0), 0u) << asked_[0];
  EXPECT_TRUE(BufQIsValidHandle(b));
  answer_ = 1;  // delete it
  EXPECT_EQ(files::CheckBufferFile(b, true), ERR_OPEN_FILE);
  EXPECT_FALSE(BufQIsValidHandle(b));
}

TEST_F(FileBuffersTest, RereadRestoresTheCursorLine) {
  const std::string path = files_.file("r.txt");
  WriteFile(path, "1\n2\n3\n4\n");
  Open(path);
  Edit("junk");
  At(8);  // line 3 of "junk1\n2\n3\n4\n"
  WriteFile(path, "one\ntwo\nthree\nfour\nfive\n");
  FileSlotCloseCached();
  EXPECT_EQ(BufReread(), 0);
  EXPECT_EQ(Text(), "one\ntwo\nthree\nfour\nfive\n");
  EXPECT_EQ(BufQCurrentLine(), 3);
  EXPECT_FALSE(BufQModified());
  // With its file gone, or with no file at all, the reload is refused and the text kept.
  Edit("kept ");
  const std::string edited = Text();
  unlink(path.c_str());
  EXPECT_EQ(BufReread(), -1);
  EXPECT_EQ(Text(), edited);
  EXPECT_TRUE(BufQModified());
  BufSetCurrentBuffer(BufCreate("scratch", nullptr, 0));
  BufInsertStr("scratch text");
  EXPECT_EQ(BufReread(), -1);
  EXPECT_EQ(Text(), "scratch text");
}

TEST_F(FileBuffersTest, ShortNamesOnlyWhenAsked) {
  files::InvalidNameArgs args{0, StrNew("/d/averylongname.text"), 0};
  bufInvalidFilename(EVENT_INVALID_FILENAME, reinterpret_cast<intptr_t>(&args));
  EXPECT_STREQ(args.name, "/d/averylongname.text");  // SYSFLAG_NON_DOS_FILENAMES is set
  SetSystemFlags(0);
  bufInvalidFilename(EVENT_INVALID_FILENAME, reinterpret_cast<intptr_t>(&args));
  EXPECT_STREQ(args.name, "/d/averylon.tex");
  StrFree(args.name);
}

}  // namespace
}  // namespace vq
