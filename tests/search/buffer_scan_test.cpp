// Scans over buffer text give exactly the matches of the same scans over the same text held in a
// string, however the text is cut into blocks: line ends split between blocks, matches that
// cross blocks, both directions, every start place.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "search/regex_search.h"
#include "support/storage_support.h"

namespace vq::re {
namespace {

template <class Place>
std::string Describe(const Found<Place>& f) {
  if (!f.found) return "-";
  std::string s = std::to_string(f.start.off) + "," + std::to_string(f.end.off) +
                  (f.empty ? " empty" : "") + " c=" + std::to_string(f.cursor.off);
  for (size_t g = 1; g < f.slots.size(); ++g)
    if (f.slots[g].set) s += " " + std::to_string(g) + ":" + std::to_string(f.slots[g].at.off);
  return s;
}

class BufferScan : public test::ChainFixture {
 protected:
  void Check(const std::string& text, const std::vector<std::string>& blocks) {
    Use(blocks);
    const std::vector<const char*> patterns = {
        "a",       "ab",    "[a-z]+_[0-9]+\\(",
        "^b",      "b$",    "\\n",
        "[^a]",    "a\\nb", "\\r",
        "(a|b)*c", ".*",    "$",
        "^",       "a*",    "(b)\\c(_)",
        "[\\n]+",  "B\\nA", "x",
        "\\n^",    "$\\n",  "ab_",
        "b_1",     "a_12",  "b_",
        "Ab",
    };
    const std::vector<uint32_t> flags = {kForward, kForward | kMaximal,    0,
                                         kMaximal, kForward | kIgnoreCase, kHighlight};
    for (const char* pattern : patterns) {
      for (uint32_t f : flags) {
        auto program = CompileProgram(pattern, f);
        ASSERT_TRUE(program) << pattern;
        for (size_t from = 0; from <= text.size(); ++from) {
          const auto inString = FindInString(*program, text, static_cast<int64_t>(from));
          const auto inBuffer = FindInBuffer(*program, PosFromOffset(static_cast<int>(from)));
          ASSERT_EQ(Describe(inBuffer), Describe(inString))
              << "pattern \"" << pattern << "\" flags " << f << " from " << from << " blocks "
              << blocks.size();
        }
      }
    }
  }
};

TEST_F(BufferScan, EveryCutOfTheTextGivesTheSameMatches) {
  const std::vector<std::string> texts = {
      "ab\r\nb_1(\nab",
      "x\r\n\r\nAb\nba_12(c\rb\r\n",
      "\nab_3(ab\n\nb",
  };
  std::mt19937 random(17);
  for (const std::string& text : texts) {
    for (size_t size = 1; size <= 3; ++size) {
      std::vector<std::string> blocks;
      for (size_t i = 0; i < text.size(); i += size) blocks.push_back(text.substr(i, size));
      Check(text, blocks);
    }
    for (int round = 0; round < 4; ++round) {
      std::vector<std::string> blocks;
      for (size_t i = 0; i < text.size();) {
        const size_t n = 1 + random() % 5;
        blocks.push_back(text.substr(i, n));
        i += n;
      }
      Check(text, blocks);
    }
    Check(text, {text});
  }
}

TEST_F(BufferScan, LongRunsThatAlmostMatchHandOverToTheUnanchoredAutomaton) {
  // From every place of the run the pattern reads to its end, so the scan switches to finding
  // where a match can end first; the match after the run is still found, both ways.
  std::string text;
  for (int i = 0; i < 1200; ++i) text += "ab";
  text += "xd";
  std::vector<std::string> blocks;
  for (size_t i = 0; i < text.size(); i += 100) blocks.push_back(text.substr(i, 100));
  Use(blocks);
  for (uint32_t flags : {uint32_t{kForward}, uint32_t{kForward | kMaximal}}) {
    auto program = CompileProgram("(a|b)*d", flags);
    ASSERT_TRUE(program);
    EXPECT_EQ(Describe(FindInBuffer(*program, PosFromOffset(0))), "2401,2401 c=2401");
    EXPECT_EQ(Describe(FindInString(*program, text, 0)), "2401,2401 c=2401");
  }
  auto backward = CompileProgram("d(a|b)*x", 0);
  ASSERT_TRUE(backward);
  EXPECT_EQ(Describe(FindInBuffer(*backward, PosFromOffset(static_cast<int>(text.size())))), "-");
}

}  // namespace
}  // namespace vq::re
