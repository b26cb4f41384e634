// What a hostile user can do to the editor through command strings, odd files and signals: every
// case here once crashed it, lost text or leaked memory into a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_fixture.h"

namespace vq {
namespace {

using HostileTest = BatchTest;

// A byte count given by name never reaches past the text it counts.
TEST_F(HostileTest, CountsGivenByNameStayWithinTheirText) {
  struct Case {
    const char* command;
    const char* saved;
  };
  const Case cases[] = {
      {"BufInsertStrN 'ab', 64", "abxyz\n"},          {"BufInsertStrN 'ab', 50000000", "abxyz\n"},
      {"BufReplace 0, 1, 'ab', 50000000", "abxyz\n"}, {"BufReplace 2, 1, 'ab', 64", "abz\n"},
      {"BufInsertStrN 'abc', 2", "abxyz\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    test::WriteFile(dir_.file("f.txt"), "xyz\n");
    const Outcome r = Run({"--batch", "-p", "-c", c.command, "-c", "BufWrite", "f.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n0\n");
    EXPECT_EQ(test::ReadFile(dir_.file("f.txt")), c.saved);
  }
}

// An event whose handlers read through an address is refused by name; others still run.
TEST_F(HostileTest, EventsCarryingAddressesCannotBeTriggeredByName) {
  test::WriteFile(dir_.file("f.txt"), "xyz\n");
  const Outcome r = Run({"--batch", "-p", "-c", "EventTrigger 1040, 4096", "-c",
                         "EventTrigger EVENT_INVALID_FILENAME, 4096", "-c",
                         "EventTrigger EVENT_BUFFER_CREATED, 1", "-c", "EventTrigger 1059", "-c",
                         "EventTrigger EVENT_INSERT_CHAR, 65", "-c", "BufReadStr 3", "f.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "-1\n-1\n-1\n-1\n0\nxyz\n");
  EXPECT_NE(r.err.find("Event 1040 passes an address"), std::string::npos) << r.err;
}

// Blanks are part of a file name: 'trail ' is not the file trail.
TEST_F(HostileTest, BlanksAroundANameBelongToIt) {
  test::WriteFile(dir_.file("trail"), "kept\n");
  const Outcome r = Run({"--batch", "-p", "-c", "BufEditFile 'trail '", "-c", "BufQFilename", "-c",
                         "BufInsertStr 'new'", "-c", "BufWrite", "-c", "BufEditFile ' trail'", "-c",
                         "BufQFilename"});
  EXPECT_EQ(r.status, 0) << r.err;
  // BufEditFile prints a handle; then the names, the insertion and the save.
  EXPECT_NE(r.out.find("\n" + dir_.file("trail ") + "\n0\n0\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n" + dir_.file(" trail") + "\n")) << r.out;
  EXPECT_EQ(test::ReadFile(dir_.file("trail")), "kept\n");
  EXPECT_EQ(test::ReadFile(dir_.file("trail ")), "new");
}

// A file replaced by someone else after it was read is not overwritten silently: batch mode
// answers No to the question, or Yes with -y. Here the other writer is the same buffer saved under
// another name, a symbolic link to its file, which replaces the file behind the buffer's back.
TEST_F(HostileTest, AReplacedFileIsOverwrittenOnlyWhenTold) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "-y" : "no -y");
    test::WriteFile(dir_.file("f.txt"), "ours\n");
    std::filesystem::remove(dir_.file("link"));
    std::filesystem::create_symlink("f.txt", dir_.file("link"));
    std::vector<std::string> args = {"--batch", "-p",
                                     "-c",      "BufInsertStr 'y'",
                                     "-c",      "BufWriteFile 'link'",
                                     "-c",      "BufInsertStr 'x'",
                                     "-c",      "BufWrite",
                                     "f.txt"};
    if (yes) args.insert(args.begin() + 1, "-y");
    const Outcome r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, yes ? "0\n0\n0\n0\n" : "0\n0\n0\n-1\n");
    EXPECT_NE(r.err.find("was changed by another program"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(dir_.file("f.txt")), yes ? "yxours\n" : "yours\n");
  }
}

// FIFOs and devices never block the editor: a FIFO gives what is waiting in it, a device nothing,
// and saving to either writes to it.
TEST_F(HostileTest, FifosAndDevicesAreReadWithoutBlocking) {
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer that has written and stays open.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "piped\n", 6), 6);
  Outcome r = Run({"--batch", "-p", "-c", "BufReadStr 5", "-c", "BufWriteFile 'out.txt'", "fifo"});
  close(writer);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "piped\n0\n");
  EXPECT_NE(r.err.find("is a FIFO"), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFile(dir_.file("out.txt")), "piped\n");

  // No writer at all: an empty buffer at once, and BufInsertFile likewise.
  r = Run({"--batch", "-p", "-c", "BufQOffset", "-c", "BufInsertFile 'fifo'", "fifo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0\n0\n");

  // Saving to a FIFO writes to it; a device takes a save and gives nothing.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  r = Run({"--batch", "-p",
           "-c",      "BufInsertStr 'sent'",
           "-c",      "BufWriteFile 'fifo'",
           "-c",      "BufEditFile 'fifo'",
           "-c",      "BufInsertStr '+'",
           "-c",      "BufWrite",
           "-c",      "BufEditFile '/dev/null'",
           "-c",      "BufQOffset",
           "-c",      "BufInsertStr 'x'",
           "-c",      "BufWrite",
           "new.txt"});
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 5);
  close(reader);
  EXPECT_STREQ(got, "+sent");  // opening the FIFO took in what was waiting in it
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with("\n0\n0\n0\n")) << r.out;
  EXPECT_NE(r.err.find("is a character device"), std::string::npos) << r.err;
}

// A write past the file-size limit fails the save with a message; the editor goes on.
TEST_F(HostileTest, AFileSizeLimitFailsTheSaveInsteadOfKillingTheEditor) {
  const std::string big(64 * 1024, 'b');
  test::WriteFile(dir_.file("big.txt"), big);
  shellPrefix_ = "ulimit -f 16; ";  // 16 KiB
  const Outcome r = Run({"--batch", "-p", "-c", "BufInsertStr 'x'", "-c", "BufWrite", "-c",
                         "BufQModified", "big.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0\n-1\n1\n");
  EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFile(dir_.file("big.txt")), big);
}

// A signal that ends the editor leaves the modified text in rescue files (mode 0600, beside the
// user's state), and the next start says where they are.
TEST_F(HostileTest, SignalsThatEndTheEditorRescueModifiedText) {
  const std::string rescue = dir_.file("state/velquill/rescue");
  for (const int sig : {SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGABRT}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove_all(dir_.file("state"));
    test::WriteFile(dir_.file("f.txt"), "old text\n");
    test::WriteFile(dir_.file("g.txt"), "untouched\n");
    const Outcome r = Run({"--batch", "-c", "BufInsertStr 'new '", "-c",
                           std::string("LibPreLoad '") + VQ_SIGNAL_LIB + "'", "-c",
                           "RaiseSignal " + std::to_string(sig), "f.txt", "g.txt"});
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(test::ReadFile(dir_.file("f.txt")), "old text\n");
    const std::vector<std::string> files = [&] {
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(rescue))
        names.push_back(e.path().filename().string());
      return names;
    }();
    ASSERT_EQ(files.size(), 1u);  // the unmodified buffer has nothing to rescue
    const std::string path = rescue + "/" + files[0];
    EXPECT_TRUE(files[0].starts_with("f.txt.") && files[0].ends_with(".rescue")) << files[0];
    EXPECT_EQ(test::ReadFile(path), "new old text\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
  }
  const Outcome next = Run({"--batch", "-c", "BufQOffset"});
  EXPECT_EQ(next.status, 0);
  EXPECT_NE(next.err.find(rescue), std::string::npos) << next.err;
}

}  // namespace
}  // namespace vq
