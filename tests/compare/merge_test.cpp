// Three-way merge: exact output bytes for clean and conflicting merges (a table), properties over
// random edits, real merges recorded by public projects, failures that must leave the user's file
// alone, and the batch-mode face that scripts and version control use.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "platform/os_files.h"
#include "velquill/compare.h"

namespace vq {
namespace {

using test::ReadFile;
using test::WriteFile;

// Fixture for the merge tests. Put writes each text into the temporary directory. Run merges the
// files named base, ours and theirs and reads back the output. Header, Middle and kEnd rebuild the
// conflict lines for the marker "<<<<<<<". Those lines end in CRLF, while the merged text keeps
// the LF line ends of its inputs.
class MergeTest : public test::BufferFixture {
 protected:
  // Each call with the same name overwrites the earlier file, so every Run reuses the same three
  // paths and Header can name them.
  std::string Put(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    WriteFile(path, text);
    return path;
  }
  // Merges three texts held in files named base, ours and theirs; the output's bytes in `out`.
  int Run(const std::string& base, const std::string& ours, const std::string& theirs,
          std::string& out, const char* baseDesc = nullptr) {
    const std::string output = dir_.file("out");
    std::filesystem::remove(output);
    // For each of the three inputs, Merge takes a name, 0 to read it as a file (1 reads it as a
    // buffer, see BuffersAsTexts) and an optional description. The output path and the marker
    // follow. The tests here show the result as the conflict count, or -1 when the merge fails.
    const int result =
        Merge(Put("base", base).c_str(), 0, baseDesc, Put("ours", ours).c_str(), 0, nullptr,
              Put("theirs", theirs).c_str(), 0, nullptr, output.c_str(), "<<<<<<<");
    out = std::filesystem::exists(output) ? ReadFile(output) : "<none>";
    return result;
  }
  // The expected text only ever names "Conflict 1", because no table case has more than one
  // conflict region.
  std::string Header(const char* base = "base") {
    return "<<<<<<< Conflict 1 - Base File: " + dir_.file("") + base +
           "\r\n<<<<<<< File 1: " + dir_.file("ours") + "\r\n";
  }
  std::string Middle() { return "<<<<<<< File 2: " + dir_.file("theirs") + "\r\n"; }
  // Closes a conflict region; the merged text carries on after it with the lines common to both
  // sides.
  static constexpr const char* kEnd = "<<<<<<< End Conflict\r\n";

  test::TempDir dir_;
};

TEST_F(MergeTest, ExactOutput) {
  struct Case {
    const char* what;
    std::string base, ours, theirs;
    int conflicts;
    // A case's own text must not hold a capital H, M or E, because the loop below expands every
    // one of them into marker lines.
    std::string expected;  // "H" and "M" stand for the header and the File 2 marker lines
  };
  const Case cases[] = {
      {"both equal to the base", "a\nb\n", "a\nb\n", "a\nb\n", 0, "a\nb\n"},
      {"only File 1 changed", "a\nb\nc\n", "a\nB\nc\nd\n", "a\nb\nc\n", 0, "a\nB\nc\nd\n"},
      {"changes in different places", "a\nb\nc\nd\n", "a\nB\nc\nd\n", "a\nb\nc\nD\n", 0,
       "a\nB\nc\nD\n"},
      {"both change a line alike", "a\nb\nc\n", "a\nX\nc\n", "a\nX\nc\n", 0, "a\nX\nc\n"},
      {"both insert the same line", "a\nc\n", "a\nb\nc\n", "a\nb\nc\n", 0, "a\nb\nc\n"},
      {"deletions on each side", "a\nb\nc\nd\n", "a\nc\nd\n", "a\nb\nc\n", 0, "a\nc\n"},
      {"both change a line differently", "a\nb\nc\n", "a\nB\nc\n", "a\nC\nc\n", 1,
       "a\nH"
       "B\nM"
       "C\nE"
       "c\n"},
      {"deleted on one side, changed on the other", "a\nb\nc\n", "a\nc\n", "a\nB\nc\n", 1,
       "a\nH"
       "M"
       "B\nE"
       "c\n"},
      {"changed on one side, deleted on the other", "a\nb\nc\n", "a\nB\nc\n", "a\nc\n", 1,
       "a\nH"
       "B\nM"
       "E"
       "c\n"},
      {"different insertions at the same place", "a\nz\n", "a\nx1\nx2\nz\n", "a\ny\nz\n", 1,
       "a\nH"
       "x1\nx2\nM"
       "y\nE"
       "z\n"},
      {"a last line without its line end", "a\nb", "a\nb", "x\na\nb", 0, "x\na\nb"},
      {"everything deleted on one side", "a\nb\n", "", "a\nb\n", 0, ""},
      {"an empty base", "", "one\n", "one\n", 0, "one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    // Turns the compact expected string into exact bytes. For example, "a\nH" becomes "a\n"
    // followed by both header lines.
    for (char ch : c.expected) {
      if (ch == 'H')
        expected += Header();
      else if (ch == 'M')
        expected += Middle();
      else if (ch == 'E')
        expected += kEnd;
      else
        expected += ch;
    }
    std::string out;
    // The return value is compared with the case's conflict count, so a clean merge must return
    // exactly 0.
    EXPECT_EQ(Run(c.base, c.ours, c.theirs, out), c.conflicts);
    EXPECT_EQ(out, expected);
  }
}

// With a null marker, every marker line starts with a bare space. A description follows the path
// in parentheses with no blank between them. The empty description given for File 2 adds no
// parentheses at all.
TEST_F(MergeTest, DescriptionsFollowTheNamesWithoutABlank) {
  std::string out;
  ASSERT_EQ(Merge(Put("base", "a\n").c_str(), 0, "rev 3", Put("ours", "b\n").c_str(), 0, "mine",
                  Put("theirs", "c\n").c_str(), 0, "", dir_.file("out").c_str(), nullptr),
            1);
  EXPECT_EQ(ReadFile(dir_.file("out")), " Conflict 1 - Base File: " + dir_.file("base") +
                                            "(rev 3)\r\n File 1: " + dir_.file("ours") +
                                            "(mine)\r\nb\n File 2: " + dir_.file("theirs") +
                                            "\r\nc\n End Conflict\r\n");
}

// With random edits: a revision equal to the base gives the other revision, equal revisions give
// themselves, and edits far apart on each side merge cleanly into both.
TEST_F(MergeTest, Properties) {
  // The fixed seed makes every round, and any failure, reproducible.
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> base;
    for (int k = 0; k < 30; ++k)
      base.push_back(rng() % 3 == 0 ? "}\n" : "line " + std::to_string(k) + "\n");
    // Takes the vector by value and makes three edits at positions in [from, to). Each edit either
    // replaces a line or inserts a new one before it. An insertion shifts the later lines, but it
    // never reaches below `from`.
    auto edit = [&](std::vector<std::string> v, size_t from, size_t to) {
      for (int e = 0; e < 3; ++e) {
        const size_t at = from + rng() % (to - from);
        if (rng() % 2)
          v[at] = "edited " + std::to_string(rng() % 1000) + "\n";
        else
          v.insert(v.begin() + static_cast<long>(at), "new " + std::to_string(rng() % 1000) + "\n");
      }
      return v;
    };
    auto join = [](const std::vector<std::string>& v) {
      std::string s;
      for (auto& l : v) s += l;
      return s;
    };
    const std::string b = join(base);
    const std::string x = join(edit(base, 0, base.size()));
    std::string out;
    // A revision equal to the base must yield the other revision, whichever side it is on; two
    // equal revisions must yield themselves.
    EXPECT_EQ(Run(b, b, x, out), 0);
    EXPECT_EQ(out, x);
    EXPECT_EQ(Run(b, x, b, out), 0);
    EXPECT_EQ(out, x);
    EXPECT_EQ(Run(b, x, x, out), 0);
    EXPECT_EQ(out, x);
    // File 1 edits the first third, File 2 the last third: both sets of changes arrive.
    std::vector<std::string> both = edit(base, 20, 30);
    std::vector<std::string> early(both.begin(), both.begin() + 20);
    std::vector<std::string> late =
        edit(std::vector<std::string>(base.begin(), base.begin() + 20), 2, 8);
    const std::string ours =
        join(late) + join(std::vector<std::string>(base.begin() + 20, base.end()));
    const std::string theirs = join(both);
    std::vector<std::string> expected = late;
    expected.insert(expected.end(), both.begin() + 20, both.end());
    EXPECT_EQ(Run(b, ours, theirs, out), 0);
    EXPECT_EQ(out, join(expected));
  }
}

// Files from merge commits of public projects (tests/compare/merges): each merged cleanly in the
// project's history, and the merge gives the bytes the project recorded.
TEST_F(MergeTest, RealMergesGiveTheRecordedResult) {
  // The recorded merges are found under the source tree named by VQ_TEST_SOURCE_DIR; the test
  // stops if the variable is unset.
  const char* source = std::getenv("VQ_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  int seen = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(source) + "/tests/compare/merges")) {
    // Each subdirectory holds one case as files named base, ours, theirs and merged; plain files
    // in the folder are skipped.
    if (!entry.is_directory()) continue;
    ++seen;
    const std::string dir = entry.path().string();
    SCOPED_TRACE(dir);
    const std::string out = dir_.file("merged");
    EXPECT_EQ(Merge((dir + "/base").c_str(), 0, nullptr, (dir + "/ours").c_str(), 0, nullptr,
                    (dir + "/theirs").c_str(), 0, nullptr, out.c_str(), "<<<<<<<"),
              0);
    // EXPECT_TRUE reports only the comparison on failure, not the two whole files.
    EXPECT_TRUE(ReadFile(out) == ReadFile(dir + "/merged"));
  }
  // Without this check, an empty or missing set of cases would pass silently.
  EXPECT_GT(seen, 0);
}

TEST_F(MergeTest, BuffersAsTexts) {
  // BufInsertStr writes into the current buffer, so each buffer is made current before its text
  // goes in.
  HBUFFER base = BufCreate("base", nullptr, 0);
  BufSetCurrentBuffer(base);
  BufInsertStr("a\nb\nc\n");
  HBUFFER ours = BufCreate("ours", nullptr, 0);
  BufSetCurrentBuffer(ours);
  BufInsertStr("a\nB\nc\n");
  const std::string out = dir_.file("out");
  // The base and File 1 come from the buffers named "base" and "ours", while File 2 is read from
  // disk. The edits do not overlap, so the marker "<<" is never written.
  EXPECT_EQ(Merge("base", 1, nullptr, "ours", 1, nullptr, Put("theirs", "a\nb\nc\nd\n").c_str(), 0,
                  nullptr, out.c_str(), "<<"),
            0);
  EXPECT_EQ(ReadFile(out), "a\nB\nc\nd\n");
  // A name that is no buffer, when a buffer is asked for, fails.
  EXPECT_EQ(
      Merge("nobuffer", 1, nullptr, "ours", 1, nullptr, "base", 1, nullptr, out.c_str(), "<<"), -1);
}

// Three failures are tried: a missing base file, an output in a directory that does not exist, and
// a null output name.
TEST_F(MergeTest, FailuresLeaveTheOutputFileAlone) {
  const std::string output = Put("keep", "precious\n");
  const std::string ours = Put("ours", "x\n");
  EXPECT_EQ(Merge(dir_.file("missing").c_str(), 0, nullptr, ours.c_str(), 0, nullptr, ours.c_str(),
                  0, nullptr, output.c_str(), "<"),
            -1);
  EXPECT_EQ(ReadFile(output), "precious\n");
  EXPECT_EQ(Merge(ours.c_str(), 0, nullptr, ours.c_str(), 0, nullptr, ours.c_str(), 0, nullptr,
                  dir_.file("no/such/dir").c_str(), "<"),
            -1);
  EXPECT_EQ(Merge(ours.c_str(), 0, nullptr, ours.c_str(), 0, nullptr, ours.c_str(), 0, nullptr,
                  nullptr, "<"),
            -1);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            2);
}

// A merge whose output cannot be finished (disk full half-way, no fsync, no rename) fails and
// leaves the user's file as it was, with no temporary file behind.
TEST_F(MergeTest, AFailedWriteKeepsTheOldFile) {
  // 20000 lines make the output long enough that the write fault, which lets one write through
  // first, strikes part-way.
  std::string text;
  for (int k = 0; k < 20000; ++k) text += "line " + std::to_string(k) + "\n";
  const std::string base = Put("base", text);
  const std::string ours = Put("ours", "first\n" + text);
  const std::string theirs = Put("theirs", text + "last\n");
  struct Fault {
    os::Call call;
    int skip;
  };
  for (const Fault fault :
       {Fault{os::Call::kWrite, 1}, Fault{os::Call::kFsync, 0}, Fault{os::Call::kRename, 0}}) {
    SCOPED_TRACE(static_cast<int>(fault.call));
    const std::string output = Put("keep", "precious\n");
    // The fault turns the chosen call into a failure with ENOSPC. It is cleared right after the
    // merge, so the checks that follow run without it.
    os::InjectFault(fault.call, fault.skip, -1, ENOSPC);
    EXPECT_EQ(Merge(base.c_str(), 0, nullptr, ours.c_str(), 0, nullptr, theirs.c_str(), 0, nullptr,
                    output.c_str(), "<"),
              -1);
    os::ClearFaults();
    EXPECT_EQ(ReadFile(output), "precious\n");
    // Four entries mean only base, ours, theirs and keep remain, so no temporary output survived
    // the failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              4);
  }
  // Once the faults are cleared, the same merge succeeds. File 1 only adds a first line and File 2
  // only a last one, so both arrive.
  const std::string output = dir_.file("keep");
  EXPECT_EQ(Merge(base.c_str(), 0, nullptr, ours.c_str(), 0, nullptr, theirs.c_str(), 0, nullptr,
                  output.c_str(), "<"),
            0);
  EXPECT_EQ(ReadFile(output), "first\n" + text + "last\n");
}

TEST_F(MergeTest, TheOutputMayReplaceFileOneKeepingItsMode) {
  // As a version-control merge driver does: File 1 is also the output.
  const std::string ours = Put("ours", "a\nB\nc\n");
  // A mode other than the usual default shows whether replacing the file kept its permissions.
  chmod(ours.c_str(), 0640);
  ASSERT_EQ(Merge(Put("base", "a\nb\nc\n").c_str(), 0, nullptr, ours.c_str(), 0, nullptr,
                  Put("theirs", "a\nb\nC\n").c_str(), 0, nullptr, ours.c_str(), "<"),
            0);
  EXPECT_EQ(ReadFile(ours), "a\nB\nC\n");
  struct stat st {};
  ASSERT_EQ(stat(ours.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(MergeTest, ANameThatDiffersFromStdoutInCaseIsAFile) {
  const std::string base = Put("base", "a\n");
  const auto cwd = std::filesystem::current_path();
  // With the working directory moved to the temporary folder, the relative name "<STDOUT>" creates
  // a file there. It is restored before the checks so later tests are unaffected.
  std::filesystem::current_path(dir_.path());
  EXPECT_EQ(Merge(base.c_str(), 0, nullptr, base.c_str(), 0, nullptr, base.c_str(), 0, nullptr,
                  "<STDOUT>", "<"),
            0);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(ReadFile(dir_.file("<STDOUT>")), "a\n");
}

// The batch face: the merged text on standard output, the conflict count printed with -p after it.
TEST_F(MergeTest, BatchModeWritesToStandardOutput) {
  // The Merge arguments are separated by commas, and the empty fields are the descriptions.
  // "<stdout>" in lower case sends the merged text to standard output. 2>&1 adds any diagnostics
  // to the captured text, where they would break the exact comparison.
  const std::string command = std::string(VQ_PROGRAM) + " --batch -p -c 'Merge " +
                              Put("base", "a\nb\nc\n") + ", 0, , " + Put("ours", "a\nB\nc\n") +
                              ", 0, , " + Put("theirs", "a\nC\nc\n") +
                              ", 0, , <stdout>, <<<<<<<' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[4096];
  // Reads the pipe until fread returns 0, at end of file or on an error.
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0);
  // The single conflict is followed by "1\n", the conflict count that -p prints after the merged
  // text.
  EXPECT_EQ(out, "a\n" + Header() + "B\n" + Middle() + "C\n" + kEnd + "c\n1\n");
}

}  // namespace
}  // namespace vq
