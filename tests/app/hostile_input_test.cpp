// What a hostile user can do to the editor through command strings, odd files and signals: every
// case here once crashed it, lost text or leaked memory into a file.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vq
