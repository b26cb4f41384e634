// History lists: order, limits, the entry functions' results, and the history file (round trip,
// damage, a failed save that leaves the old file).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "ground/errors.h"
#include "platform/os_files.h"
#include "ui/history.h"
#include "velquill/ui.h"

namespace vq::ui {
namespace {

// Empties the history table before and after each test and clears injected OS faults afterwards,
// so no list, limit or fault carries into the next test.
class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() { HistReset(); }
  ~HistoryTest() override {
    HistReset();
    os::ClearFaults();
  }

  // An unknown name finds list -1, which HistNumEntries counts as 0, so the result is then empty.
  static std::vector<std::string> Entries(const char* name) {
    std::vector<std::string> out;
    const int list = HistFindName(name);
    for (int i = 0; i < HistNumEntries(list); ++i) out.push_back(HistEntryName(list, i));
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(HistoryTest, ALimitKeepsTheNewestEntriesInOrder) {
  HistAddName("h");
  // Adding a, b, c and d under limit 3 drops a as d arrives.
  HistSetLimit("h", 3);
  for (const char* s : {"a", "b", "c", "d"}) HistAddEntry("h", s);
  EXPECT_EQ(Entries("h"), (V{"b", "c", "d"}));
  EXPECT_EQ(HistAddEntry("h", "e"), 3);  // the count before, at the limit
  EXPECT_EQ(Entries("h"), (V{"c", "d", "e"}));

  HistSetLimit("h", 2);  // lowering the limit drops the oldest
  EXPECT_EQ(Entries("h"), (V{"d", "e"}));
  EXPECT_EQ(HistQLimit("h"), 2);
}

TEST_F(HistoryTest, ReAddingAnEntryAppendsItAgainAndNoRepeatOnlyGuardsTheNewest) {
  // HistNewEntry creates the list on first use. With 1 as the last argument, a text equal to the
  // newest entry is refused with -1, while x after y is appended and its index 2 is returned.
  HistNewEntry("h", "x", 1);
  EXPECT_EQ(HistNewEntry("h", "x", 1), -1);
  HistNewEntry("h", "y", 1);
  EXPECT_EQ(HistNewEntry("h", "x", 1), 2);
  EXPECT_EQ(HistGetEntry("h", "y"), 3);  // present: appended again, the earlier stays
  // A text the list lacks gives -1 and adds nothing, as the entries checked next show.
  EXPECT_EQ(HistGetEntry("h", "z"), -1);
  EXPECT_EQ(Entries("h"), (V{"x", "y", "x", "y"}));
  EXPECT_EQ(HistFindEntry("h", "y"), 1);  // the oldest equal one
}

TEST_F(HistoryTest, EntryPointersStayValidWhileOtherEntriesMove) {
  HistAddName("h");
  HistSetLimit("h", 2);
  HistAddEntry("h", "first");
  HistAddEntry("h", "second");
  const char* second = HistEntryName(HistFindName("h"), 1);
  HistAddEntry("h", "third");  // drops "first", "second" moves to index 0
  // The pointer taken before the shift still reads the same text and is the one returned for the
  // new index.
  EXPECT_STREQ(second, "second");
  EXPECT_EQ(HistEntryName(HistFindName("h"), 0), second);
}

TEST_F(HistoryTest, MovesDeletesAndBadArguments) {
  for (const char* s : {"a", "b", "c"}) HistNewEntry("h", s, 0);
  // The second argument is the destination and the third the source: from a, b, c, moving index 2
  // to 0 gives c, a, b.
  EXPECT_EQ(HistMoveEntry("h", 0, 2), 0);
  EXPECT_EQ(Entries("h"), (V{"c", "a", "b"}));
  EXPECT_EQ(HistMoveEntry("h", 99, 0), 0);  // past the end: the last place
  EXPECT_EQ(Entries("h"), (V{"a", "b", "c"}));
  // A source past the end or a negative destination is refused with -1.
  EXPECT_EQ(HistMoveEntry("h", 0, 3), -1);
  EXPECT_EQ(HistMoveEntry("h", -1, 0), -1);
  EXPECT_EQ(HistDelEntry("h", 3), -1);
  EXPECT_EQ(HistDelEntry("h", 1), 0);
  EXPECT_EQ(Entries("h"), (V{"a", "c"}));

  // Deleting the only entry forgets the limit with the entry list.
  HistNewEntry("one", "x", 0);
  HistSetLimit("one", 5);
  EXPECT_EQ(HistDelEntry("one", 0), 0);
  EXPECT_EQ(HistQLimit("one"), 0);

  EXPECT_EQ(HistFindName("H"), -1);  // names compare exactly
  // Unknown lists and null texts or names give -1; list indices outside the table count 0 entries.
  EXPECT_EQ(HistAddEntry("nolist", "x"), -1);
  EXPECT_EQ(HistAddEntry("h", nullptr), -1);
  EXPECT_EQ(HistAddName(nullptr), -1);
  EXPECT_EQ(HistQLimit("nolist"), -1);
  EXPECT_EQ(HistClear("nolist"), -1);
  EXPECT_EQ(HistNumEntries(-1), 0);
  EXPECT_EQ(HistNumEntries(1000), 0);
  EXPECT_EQ(HistEntryName(HistFindName("h"), 2), nullptr);
  // HistClear returns 0 and leaves the list with no entries.
  EXPECT_EQ(HistClear("h"), 0);
  EXPECT_EQ(HistNumEntries(HistFindName("h")), 0);
}

class HistoryFileTest : public HistoryTest {
 protected:
  // path_ lies two directories below the new temporary one, and neither exists yet, so saving must
  // create them.
  HistoryFileTest() {
    char pattern[] = "/tmp/vq-history-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/state/velquill/history";
  }
  ~HistoryFileTest() override { std::filesystem::remove_all(dir_); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& text) {
    // Creates the missing directories so a damaged file can be written before any save has run.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(HistoryFileTest, ListsLimitsAndAwkwardTextSurviveARoundTrip) {
  HistNewEntry("EDITFILE", "a b\\c", 0);
  HistNewEntry("EDITFILE", "line\nbreak\r", 0);
  HistSetLimit("EDITFILE", 7);
  HistAddName("empty");
  HistNewEntry("COMMAND", "BufInsertStr \"x\"", 0);
  std::string error;
  ASSERT_TRUE(HistSaveFile(path_, error)) << error;
  // The created state directory must be readable, writable and searchable by its owner only.
  EXPECT_EQ(std::filesystem::status(std::filesystem::path(path_).parent_path()).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  HistReset();
  std::string warning;
  ASSERT_TRUE(HistLoadFile(path_, warning)) << warning;
  // Backslashes, newlines and carriage returns come back unchanged, and a list with no entries
  // keeps its place as list 1.
  EXPECT_EQ(Entries("EDITFILE"), (V{"a b\\c", "line\nbreak\r"}));
  EXPECT_EQ(HistQLimit("EDITFILE"), 7);
  EXPECT_EQ(HistFindName("empty"), 1);
  EXPECT_EQ(Entries("COMMAND"), (V{"BufInsertStr \"x\""}));
}

TEST_F(HistoryFileTest, ADamagedFileIsIgnoredWithAWarning) {
  const std::string header = "velquill history 1\n";
  // After the header line, each list line carries the limit, the entry count and the name, as the
  // cases below show, followed by one entry per line.
  const std::vector<std::string> damaged = {
      "not a history\n",
      header + "list 0 5 h\na\n",               // fewer entries than counted
      header + "list 0 1 h\na",                 // the last line is cut off
      header + "list 2 3 h\na\nb\nc\n",         // more entries than the limit
      header + "list 0 1 h\nbad\\q\n",          // an unknown escape
      header + "list x 1 h\na\n",               // not a number
      header + "list 0 1 \na\n",                // no name
      header + std::string(70000, 'x') + "\n",  // an over-long line
  };
  // Each case starts from a table holding kept with old, so the check after the failed load shows
  // that the load changed nothing.
  for (const std::string& text : damaged) {
    HistReset();
    HistNewEntry("kept", "old", 0);
    Write(text);
    std::string warning;
    EXPECT_FALSE(HistLoadFile(path_, warning)) << text.substr(0, 60);
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    EXPECT_EQ(Entries("kept"), (V{"old"})) << "a damaged file changes nothing";
  }
  HistReset();
  std::string warning;
  EXPECT_TRUE(HistLoadFile(dir_ + "/missing", warning)) << "a missing file is no failure";
  EXPECT_TRUE(warning.empty());
}

TEST_F(HistoryFileTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  HistNewEntry("h", "old", 0);
  std::string error;
  ASSERT_TRUE(HistSaveFile(path_, error)) << error;
  const std::string before = Read(path_);
  HistNewEntry("h", "new", 0);
  // Each of write, fsync and rename is made to fail with ENOSPC in turn; the save must report the
  // system's text for that error, and the file must still hold the first save's bytes.
  for (os::Call call : {os::Call::kWrite, os::Call::kFsync, os::Call::kRename}) {
    os::InjectFault(call, 0, 1, ENOSPC);
    error.clear();
    EXPECT_FALSE(HistSaveFile(path_, error));
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    EXPECT_EQ(Read(path_), before);
    os::ClearFaults();
  }
  size_t files = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

// The running editor's start reads the history file and its end writes it: histories survive a
// restart, and a damaged file is a warning, not a failed start.
TEST_F(HistoryFileTest, HistoriesSurviveARestartOfTheEditor) {
  // XDG_STATE_HOME is pointed at dir_/state so that the editor's history file is path_; its old
  // value is put back at the end.
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string previous = saved ? saved : "";
  setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
  // Kept static so the capture-less reporter lambdas can append to it.
  static std::vector<std::string> reports;
  reports.clear();
  const ErrReporter before =
      ErrSetReporter([](ReportKind, uint16_t, const char* text) { reports.push_back(text); });

  ASSERT_EQ(Startup(kStartHistoryFile), 0);
  HistNewEntry("EDITFILE", "kept.c", 0);
  // Shutdown writes the list to the file and empties the table; the next start reads it back.
  StartupShutdown();
  EXPECT_EQ(HistFindName("EDITFILE"), -1) << "the table is gone with the editor";
  ASSERT_EQ(Startup(kStartHistoryFile), 0);
  ASSERT_EQ(Entries("EDITFILE"), (V{"kept.c"}));
  StartupShutdown();

  // A list that promises 9 entries but holds none is damaged: start-up still succeeds, loads
  // nothing and reports exactly one warning.
  Write("velquill history 1\nlist 0 9 EDITFILE\n");
  ErrSetReporter([](ReportKind, uint16_t, const char* text) { reports.push_back(text); });
  EXPECT_EQ(Startup(kStartHistoryFile), 0);
  EXPECT_EQ(HistFindName("EDITFILE"), -1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("damaged"), std::string::npos) << reports[0];
  StartupReset();

  ErrSetReporter(before);
  if (saved) {
    setenv("XDG_STATE_HOME", previous.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

}  // namespace
}  // namespace vq::ui
