// The difference engine: listings of typical and awkward texts (a table), the queries and their
// failures, a model test that checks every listing rebuilds both texts with consistent matches,
// and the listing buffer built by BufDiff.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "compare/seams.h"
#include "ground/system_flags.h"
#include "velquill/compare.h"

namespace vq {
namespace {

using compare::kDefaultAddColour;
using compare::kDefaultDelColour;
using test::WriteFile;

class DiffTest : public test::BufferFixture {
 protected:
  ~DiffTest() override { DiffEnd(); }

  std::string Put(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    WriteFile(path, text);
    return path;
  }
  std::vector<std::string> List(unsigned index) {
    std::vector<std::string> lines;
    for (int n = DiffGetFirstLine(index); n > 0; n = DiffGetNextLine())
      lines.emplace_back(DiffQLineBuffer(), static_cast<size_t>(n));
    return lines;
  }
  // The listing of `tgt` against `ref`, both read from files.
  std::vector<std::string> Listing(const std::string& ref, const std::string& tgt, int options) {
    EXPECT_EQ(DiffBegin(Put("ref", ref).c_str(), nullptr, DIFF_FILE_ONLY, 1), 0);
    EXPECT_EQ(DiffFile(Put("tgt", tgt).c_str(), nullptr, DIFF_FILE_ONLY | options, 0), 0);
    std::vector<std::string> lines = List(0);
    EXPECT_EQ(DiffEnd(), 0);
    return lines;
  }

  test::TempDir dir_;
};

using Lines = std::vector<std::string>;

TEST_F(DiffTest, Listings) {
  struct Case {
    const char* what;
    std::string ref, tgt;
    int options;
    Lines expected;
  };
  const std::string big(10000, 'x');  // no line feed: cut into lines of 8191 bytes
  const Case cases[] = {
      {"identical texts", "a\nb\nc\n", "a\nb\nc\n", 1, {" a\n", " b\n", " c\n"}},
      {"both empty", "", "", 1, {}},
      {"reference empty", "", "a\nb\n", 1, {"+a\n", "+b\n"}},
      {"target empty", "a\nb\n", "", 1, {"-a\n", "-b\n"}},
      {"a change in the middle", "a\nb\nc\n", "a\nB\nc\n", 1, {" a\n", "+B\n", "-b\n", " c\n"}},
      {"a unique line anchors though all around it differs",
       "p\nq\nKEY\nr\n",
       "s\nKEY\nt\n",
       1,
       {"+s\n", "-p\n", "-q\n", " KEY\n", "+t\n", "-r\n"}},
      {"repeated lines match from the first lines",
       "x\nx\nx\n",
       "x\nx\n",
       1,
       {" x\n", " x\n", "-x\n"}},
      {"repeated lines match from the last lines",
       "a\n}\n}\n",
       "b\n}\n}\n",
       1,
       {"+b\n", "-a\n", " }\n", " }\n"}},
      {"repeated lines match through their neighbours",
       "f\n{\n}\ng\n{\n}\n",
       "f\n{\n}\nh\n{\n}\n",
       1,
       {" f\n", " {\n", " }\n", "+h\n", "-g\n", " {\n", " }\n"}},
      {"a block moved from the end to the start, crossings undone",
       "A\nB\nC\nD\nE\n",
       "D\nE\nA\nB\nC\n",
       1,
       {"+D\n", "+E\n", " A\n", " B\n", " C\n", "-D\n", "-E\n"}},
      {"the same move without the crossing pass stops early",
       "A\nB\nC\nD\nE\n",
       "D\nE\nA\nB\nC\n",
       0,
       {"-A\n", "-B\n", "-C\n", " D\n", " E\n"}},
      {"equally long crossed blocks: the target's block is unmatched",
       "A\nB\nC\nD\n",
       "C\nD\nA\nB\n",
       1,
       {"+C\n", "+D\n", " A\n", " B\n", "-C\n", "-D\n"}},
      {"CR-LF lines differ from LF lines",
       "a\r\nb\r\n",
       "a\nb\n",
       1,
       {"+a\n", "+b\n", "-a\r\n", "-b\r\n"}},
      {"a last line without a line end differs", "a\nb", "a\nb\n", 1, {" a\n", "+b\n", "-b"}},
      {"a run without line feeds is cut",
       big + "\n",
       big + "\n",
       1,
       {" " + big.substr(0, 8191), " " + big.substr(8191) + "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Listing(c.ref, c.tgt, c.options), c.expected);
  }
}

TEST_F(DiffTest, ThreeTargetsAgainstOneReference) {
  ASSERT_EQ(DiffBegin(Put("ref", "a\nb\nc\n").c_str(), "base", DIFF_FILE_ONLY, 3), 0);
  // Filled out of order; "b" occurs twice in target 1 only, so it anchors only targets 0 and 2.
  ASSERT_EQ(DiffFile(Put("t2", "x\na\nb\nc\ny\n").c_str(), nullptr, DIFF_FILE_ONLY | 1, 2), 0);
  ASSERT_EQ(DiffFile(Put("t0", "a\nb\nc\n").c_str(), "same", DIFF_FILE_ONLY | 1, 0), 0);
  ASSERT_EQ(DiffFile(Put("t1", "b\na\nb\n").c_str(), nullptr, DIFF_FILE_ONLY | 1, 1), 0);
  EXPECT_EQ(List(0), (Lines{" a\n", " b\n", " c\n"}));
  EXPECT_EQ(List(1), (Lines{"+b\n", " a\n", " b\n", "-c\n"}));
  EXPECT_EQ(List(2), (Lines{"+x\n", " a\n", " b\n", " c\n", "+y\n"}));
  // Line against line, both ways.
  EXPECT_EQ(DiffQMatchingTgtLine(2, 1), 3);
  EXPECT_EQ(DiffQMatchingRefLine(1, 1), 0);
  EXPECT_EQ(DiffQMatchingRefLine(2, 2), 1);
  EXPECT_EQ(DiffQMatchingTgtLine(3, 2), 4);
  EXPECT_EQ(DiffQMatchingTgtLine(3, 1), 0);
  EXPECT_EQ(DiffQRefLines(), 3);
  EXPECT_EQ(DiffQTgtLines(2), 5);
  EXPECT_STREQ(DiffQRefDesc(), "base");
  EXPECT_STREQ(DiffQTgtDesc(0), "same");
  EXPECT_EQ(DiffQTgtDesc(1), nullptr);
  EXPECT_EQ(std::string(DiffQTgtName(0)), dir_.file("t0"));
  ASSERT_EQ(DiffGetTgtLine(5, 2), 2);
  EXPECT_EQ(std::string(DiffQLineBuffer(), 2), "y\n");
}

TEST_F(DiffTest, QueriesAndFailures) {
  const std::string ref = Put("ref", "one\ntwo\n");
  EXPECT_EQ(DiffEnd(), -1);
  EXPECT_EQ(DiffFile(ref.c_str(), nullptr, DIFF_FILE_ONLY, 0), -1);  // nothing open
  EXPECT_EQ(DiffQRefLines(), 0);
  EXPECT_EQ(DiffQRefName(), nullptr);
  EXPECT_EQ(DiffBegin(dir_.file("missing").c_str(), nullptr, DIFF_FILE_ONLY, 1), -1);
  EXPECT_EQ(DiffBegin(ref.c_str(), nullptr, DIFF_FILE_ONLY, 0), -1);
  EXPECT_EQ(DiffBegin("", nullptr, DIFF_FILE_ONLY, 1), -1);
  // Without a file option a name that is no buffer is not found.
  EXPECT_EQ(DiffBegin(ref.c_str(), nullptr, 0, 1), -1);
  ASSERT_EQ(DiffBegin(ref.c_str(), nullptr, DIFF_FILE_FALLBACK, 2), 0);
  EXPECT_EQ(DiffBegin(ref.c_str(), nullptr, DIFF_FILE_ONLY, 1), -1);  // one at a time
  EXPECT_EQ(DiffFile(ref.c_str(), nullptr, DIFF_FILE_ONLY, 2), -1);   // no such slot
  EXPECT_EQ(DiffFile(dir_.file("missing").c_str(), nullptr, DIFF_FILE_ONLY, 0), -1);
  EXPECT_EQ(DiffGetFirstLine(0), 0);  // the slot stays empty ...
  ASSERT_EQ(DiffFile(Put("t", "two\n").c_str(), nullptr, DIFF_FILE_ONLY, 0), 0);  // ... and fills
  EXPECT_EQ(DiffFile(ref.c_str(), nullptr, DIFF_FILE_ONLY, 0), -1);               // used
  EXPECT_EQ(DiffGetRefLine(0), 0);
  EXPECT_EQ(DiffGetRefLine(3), 0);
  EXPECT_EQ(DiffGetRefLine(-5), 0);
  EXPECT_EQ(DiffGetRefLine(2), 4);
  EXPECT_EQ(std::string(DiffQLineBuffer(), 4), "two\n");
  EXPECT_EQ(DiffGetTgtLine(2, 0), 0);
  EXPECT_EQ(DiffQMatchingRefLine(1, 0), 2);
  EXPECT_EQ(DiffQMatchingRefLine(1, 1), 0);  // slot 1 never filled
  EXPECT_EQ(DiffQMatchingTgtLine(0, 0), 0);
  EXPECT_EQ(DiffQTgtLines(7), 0);
  EXPECT_EQ(DiffGetFirstLine(9), 0);
  EXPECT_EQ(DiffEnd(), 0);
  EXPECT_EQ(DiffGetNextLine(), 0);
}

// Buffers are compared in place: one deleted while the comparison is open leaves queries that
// answer nothing for its lines, not a crash.
TEST_F(DiffTest, ABufferDeletedUnderTheComparison) {
  HBUFFER a = BufCreate("a", nullptr, 0);
  BufSetCurrentBuffer(a);
  BufInsertStr("one\ntwo\n");
  HBUFFER b = BufCreate("b", nullptr, 0);
  BufSetCurrentBuffer(b);
  BufInsertStr("one\nthree\n");
  ASSERT_EQ(DiffBegin("a", nullptr, 0, 1), 0);
  ASSERT_EQ(DiffFile("b", nullptr, DIFF_UNDO_CROSSED, 0), 0);
  EXPECT_EQ(List(0), (Lines{" one\n", "+three\n", "-two\n"}));
  BufDelBuffer(b);
  EXPECT_EQ(DiffGetTgtLine(2, 0), 0);
  EXPECT_EQ(DiffGetRefLine(2), 4);  // the reference is still there
  EXPECT_EQ(DiffQTgtLines(0), 2);
  EXPECT_EQ(DiffEnd(), 0);
}

// Random texts over a few repeated lines and some unique ones, edited at random (changes,
// insertions, deletions, moved blocks, long lines that cross block boundaries): with crossings
// undone, the common and added lines rebuild the target, the common and deleted lines the
// reference, and every match is recorded on both sides between equal lines, in order.
TEST_F(DiffTest, EveryListingRebuildsBothTexts) {
  std::mt19937 rng(7);
  const std::vector<std::string> pool = {"{\n",
                                         "}\n",
                                         "\n",
                                         "x\n",
                                         "x\r\n",
                                         "return;\n",
                                         std::string(3000, 'L') + "\n",
                                         std::string(9000, 'N')};
  auto line = [&](int k) {
    const int pick = static_cast<int>(rng() % (pool.size() + 3));
    return pick < static_cast<int>(pool.size()) ? pool[static_cast<size_t>(pick)]
                                                : "u" + std::to_string(k) + "\n";
  };
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> a;
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) a.push_back(line(k));
    std::vector<std::string> b = a;
    for (int edits = static_cast<int>(rng() % 6); edits > 0; --edits) {
      const size_t at = b.empty() ? 0 : rng() % b.size();
      switch (rng() % 4) {
        case 0:
          b.insert(b.begin() + static_cast<long>(at), line(100 + edits));
          break;
        case 1:
          if (!b.empty()) b.erase(b.begin() + static_cast<long>(at));
          break;
        case 2:
          if (!b.empty()) b[at] = line(200 + edits);
          break;
        default:
          if (b.size() > 4) std::rotate(b.begin(), b.begin() + static_cast<long>(at), b.end());
      }
    }
    std::string ref, tgt;
    for (auto& s : a) ref += s;
    for (auto& s : b) tgt += s;
    if (!tgt.empty() && rng() % 4 == 0) tgt.pop_back();  // a last line without its line end
    SCOPED_TRACE(round);
    ASSERT_EQ(DiffBegin(Put("ref", ref).c_str(), nullptr, DIFF_FILE_ONLY, 1), 0);
    ASSERT_EQ(DiffFile(Put("tgt", tgt).c_str(), nullptr, DIFF_FILE_ONLY | 1, 0), 0);
    std::string rebuiltRef, rebuiltTgt;
    for (const std::string& l : List(0)) {
      if (l[0] != '+') rebuiltRef += l.substr(1);
      if (l[0] != '-') rebuiltTgt += l.substr(1);
    }
    EXPECT_EQ(rebuiltRef, ref);
    EXPECT_EQ(rebuiltTgt, tgt);
    int previous = 0;
    for (int j = 1; j <= DiffQTgtLines(0); ++j) {
      const int i = DiffQMatchingRefLine(j, 0);
      if (i == 0) continue;
      EXPECT_GT(i, previous);
      previous = i;
      EXPECT_EQ(DiffQMatchingTgtLine(i, 0), j);
      const int length = DiffGetRefLine(i);
      const std::string refLine(DiffQLineBuffer(), static_cast<size_t>(length));
      ASSERT_EQ(DiffGetTgtLine(j, 0), length);
      EXPECT_EQ(std::string(DiffQLineBuffer(), static_cast<size_t>(length)), refLine);
    }
    ASSERT_EQ(DiffEnd(), 0);
  }
}

// ---- The listing buffer -----------------------------------------------------------------------

class BufDiffTest : public DiffTest {
 protected:
  HBUFFER Open(const std::string& path) {
    HBUFFER b = BufEditFile(path.c_str());
    EXPECT_NE(b, nullptr);
    return b;
  }
  // The colour of the first byte of each line of the current buffer.
  std::vector<int> LineColours() {
    std::vector<int> colours;
    const std::string text = Text();
    size_t start = 0;
    while (start < text.size()) {
      _PosInit(static_cast<int>(start));
      colours.push_back(_PosQColor());
      const size_t lf = text.find('\n', start);
      start = lf == std::string::npos ? text.size() : lf + 1;
    }
    return colours;
  }
};

TEST_F(BufDiffTest, ABufferEqualToItsFileListsNoMarkedLines) {
  const std::string file = Put("f.c", "int a;\nint b;\n");
  HBUFFER source = Open(file);
  ASSERT_EQ(BufDiff(nullptr, 0, nullptr, 0), 0);
  EXPECT_NE(BufQCurrentBuffer(), source);
  EXPECT_STREQ(BufQName(), (file + "(file)->" + file + "(buffer)").c_str());
  EXPECT_EQ(Text(), " int a;\n int b;\n");
  EXPECT_EQ(BufQIsReadOnly(), 1);
  EXPECT_EQ(BufQCurrentLine(), 1);
  EXPECT_EQ(BufQCurrentCol(), 1);
  EXPECT_FALSE(DiffEnd() == 0);  // the comparison was ended
}

TEST_F(BufDiffTest, ADeletedLineIsColouredAndTabStopsMoveRight) {
  const std::string file = Put("f.c", "keep\nold\nkeep too\n");
  HBUFFER source = Open(file);
  BufSetTabStr("5 9");
  BufSetModelBuffer();  // new buffers, the listing among them, get these stops
  BufSetCurrentBuffer(source);
  BufDelLine(1);
  // A direct call without a target compares the reference file with the current buffer.
  ASSERT_EQ(BufDiff(file.c_str(), 0, nullptr, 0), 0);
  EXPECT_EQ(Text(), "-keep\n old\n keep too\n");
  EXPECT_EQ(LineColours(), (std::vector<int>{kDefaultDelColour, 0, 0}));
  EXPECT_STREQ(BufQTabStr(), "6 10");
}

TEST_F(BufDiffTest, TwoBuffersAsPassed) {
  HBUFFER a = BufCreate("a", nullptr, 0);
  BufSetCurrentBuffer(a);
  BufInsertStr("same\nold\n");
  HBUFFER b = BufCreate("b", nullptr, 0);
  BufSetCurrentBuffer(b);
  BufInsertStr("same\nnew\n");
  g_compareSeams.listingColour = [](bool added) { return added ? 0x2A : 0x4C; };
  static HBUFFER windowFor = nullptr;
  g_compareSeams.openListingWindow = [] { windowFor = BufQCurrentBuffer(); };
  SetSystemFlags(0x200);  // each new buffer gets its own window
  ASSERT_EQ(BufDiff("a", 1, "b", 1), 0);
  SetSystemFlags(0);
  g_compareSeams = CompareSeams{};
  EXPECT_EQ(windowFor, BufQCurrentBuffer());
  EXPECT_STREQ(BufQName(), "a(buffer)->b(buffer)");
  EXPECT_EQ(Text(), " same\n+new\n-old\n");
  EXPECT_EQ(LineColours(), (std::vector<int>{0, 0x2A, 0x4C}));
  EXPECT_EQ(BufDiff("nothing", 1, "b", 1), -1);
  // While another comparison is open BufDiff fails and leaves it open.
  ASSERT_EQ(DiffBegin("a", nullptr, 0, 1), 0);
  EXPECT_EQ(BufDiff("a", 1, "b", 1), -1);
  EXPECT_EQ(DiffQRefLines(), 2);
}

// Through batch mode with an extension library that colours text: BufDiff asks its state, turns
// it off while the listing is coloured, and gives it back.
TEST_F(BufDiffTest, ExtensionColouringIsOffWhileTheListingIsColoured) {
  const std::string a = Put("a.txt", "same\nold\n");
  const std::string b = Put("b.txt", "same\nnew\n");
  const std::string command = std::string(VQ_PROGRAM) + " --batch -p -c 'LibPreLoad " +
                              VQ_EXT_COLORS_LIB + "' -c 'BufDiff " + a + ", 1, " + b +
                              ", 1' -c 'EvalQStrValue extCount' -c 'EvalQStrValue ext1' -c "
                              "'EvalQStrValue ext2' -c 'EvalQStrValue ext3' -c BufQName " +
                              a + " " + b + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0);
  // LibPreLoad's result first (a library handle count), then BufDiff's 0, 3 calls: -1, 0, 5.
  EXPECT_EQ(out.substr(out.find('\n') + 1),
            "0\n3\n-1\n0\n5\n" + a + "(buffer)->" + b + "(buffer)\n");
}

}  // namespace
}  // namespace vq
