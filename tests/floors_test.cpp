// The floors of the source tree: each folder under src/ stands on the folders below it and never
// includes from a folder above it. Code that must reach upward declares a seam on its own floor and
// the start-up fills it. This check reads every #include line under src/ and fails on an upward
// include; it also checks that docs/ARCHITECTURE.md lists the same floors, so the picture stays
// true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first. A folder may include its own floor and any floor below it. A nested folder that is
// a floor of its own (command/input) is named with its parent.
const std::vector<std::string> kFloors = {
    "platform", "ground",        "store", "util",   "storage", "command", "marks",
    "view",     "command/input", "ui",    "search", "compare", "app",
};

fs::path SourceRoot() {
  const char* root = std::getenv("VQ_TEST_SOURCE_DIR");
  return root ? fs::path(root) : fs::path(".");
}

// The floor of a path relative to src/ (or of an include target such as "storage/buffer.h"): the
// longest floor name that is a folder prefix of it; -1 when it names no floor (a generated header,
// a public header, a system header).
int FloorOf(const std::string& relative) {
  int best = -1;
  size_t bestLength = 0;
  for (size_t i = 0; i < kFloors.size(); ++i) {
    const std::string prefix = kFloors[i] + "/";
    if (relative.compare(0, prefix.size(), prefix) == 0 && prefix.size() > bestLength) {
      best = static_cast<int>(i);
      bestLength = prefix.size();
    }
  }
  return best;
}

TEST(Floors, NoFolderIncludesFromAFloorAboveIt) {
  const fs::path src = SourceRoot() / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  const std::regex include(R"(^\s*#\s*include\s*\"([^\"]+)\")");
  std::vector<std::string> violations;
  size_t filesRead = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    const int floor = FloorOf(relative);
    if (floor < 0) {
      violations.push_back(relative + ": not in any floor (add its folder to the list)");
      continue;
    }
    ++filesRead;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    std::smatch m;
    while (std::getline(in, line)) {
      ++number;
      if (!std::regex_search(line, m, include)) continue;
      const int target = FloorOf(m[1].str());
      if (target > floor) {
        violations.push_back(relative + ":" + std::to_string(number) + ": " + kFloors[floor] +
                             " includes \"" + m[1].str() + "\" from the floor " + kFloors[target] +
                             " above it");
      }
    }
  }
  EXPECT_GT(filesRead, 50u);
  std::ostringstream all;
  for (const auto& v : violations) all << "  " << v << "\n";
  EXPECT_TRUE(violations.empty()) << "upward includes:\n" << all.str();
}

// The architecture notes list the floors, highest first, in a block that starts with "Floors".
TEST(Floors, TheArchitectureNotesListTheSameFloors) {
  std::ifstream in(SourceRoot() / "docs" / "ARCHITECTURE.md");
  ASSERT_TRUE(in) << "docs/ARCHITECTURE.md not found";
  std::string line;
  std::vector<std::string> listed;
  bool inList = false;
  const std::regex item(R"(^\s*\d+\.\s+`src/([a-z/]+)/`)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (line.rfind("### Floors", 0) == 0) {
      inList = true;
      continue;
    }
    if (inList && line.rfind("#", 0) == 0) break;
    if (inList && std::regex_search(line, m, item)) listed.push_back(m[1].str());
  }
  std::vector<std::string> expected(kFloors.rbegin(), kFloors.rend());
  EXPECT_EQ(listed, expected) << "the numbered list under \"### Floors\" in docs/ARCHITECTURE.md";
}

}  // namespace
