// Search and replace scripts run by the built program in batch mode: the exact bytes they leave
// on disk.
#include <gtest/gtest.h>

#include <string>

#include "app/batch_fixture.h"

namespace vq {
namespace {

// Runs search-and-replace scripts through the built program in batch mode, checking the result
// each command prints and the exact bytes written back to the file.
TEST_F(BatchTest, RegularExpressionReplaceWithGroupsKeepsCrLfLineEnds) {
  test::WriteFile(dir_.file("crlf.txt"), "name=alice\r\nage=30\r\n\r\nname=bob\r\nlast");
  const Outcome r = Run(
      {"--batch", "-p", "-c",
       "SrchTranslate '^([a-z]+)=(.*)$' '\\2: \\1\\n-' SEARCH_FORWARD|SEARCH_GLOBAL|SEARCH_REGEX",
       "-c", "BufWrite", "crlf.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // One result per command: three lines match the pattern ("last" has no '='), then BufWrite gives
  // 0.
  EXPECT_EQ(r.out, "3\n0\n");
  // The \n in the replacement is written as CR-LF, like the file's own line ends.
  EXPECT_EQ(test::ReadFile(dir_.file("crlf.txt")),
            "alice: name\r\n-\r\n30: age\r\n-\r\n\r\nbob: name\r\n-\r\nlast");
}

TEST_F(BatchTest, ReplaceLimitedToAColumnSelection) {
  test::WriteFile(dir_.file("cols.txt"), "abc abc\nabc abc\nabc abc\n");
  const Outcome r = Run({"--batch", "-p", "-c", "MovAbs 1 5", "-c", "MarkBeginSel SELECTION_COLUMN",
                         "-c", "MovAbs 2 7", "-c", "MarkEndSel", "-c",
                         "SrchTranslate 'b' 'XY' SEARCH_FORWARD|SEARCH_GLOBAL|SEARCH_SELECTION",
                         "-c", "BufWrite", "cols.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\n0\n1\n0\n2\n0\n");
  EXPECT_EQ(test::ReadFile(dir_.file("cols.txt")), "abc aXYc\nabc aXYc\nabc abc\n");
}

TEST_F(BatchTest, PromptedReplaceTakesBatchModesAnswer) {
  const char* command = "SrchTranslate 'o' '0' SEARCH_FORWARD|SEARCH_PROMPT";
  test::WriteFile(dir_.file("p.txt"), "foo\n");
  Outcome r = Run({"--batch", "-p", "-c", command, "-c", "BufWrite", "p.txt"});
  EXPECT_EQ(r.out, "0\n0\n");  // No to each question
  EXPECT_EQ(test::ReadFile(dir_.file("p.txt")), "foo\n");
  r = Run({"--batch", "-y", "-p", "-c", command, "-c", "BufWrite", "p.txt"});
  // With -y each question is answered yes, so both 'o's are replaced.
  EXPECT_EQ(r.out, "2\n0\n");
  EXPECT_EQ(test::ReadFile(dir_.file("p.txt")), "f00\n");
}

}  // namespace
}  // namespace vq
