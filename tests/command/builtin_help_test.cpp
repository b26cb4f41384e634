// The help of the built-ins through the exported functions an extension library uses: lookup in
// any case, a buffer too small or missing, hostile names, and the enumeration in name order.
#include <gtest/gtest.h>

#include <string>

#include "command/builtin_help.h"
#include "resources/builtins.h"
#include "velquill/command.h"

namespace vq {
namespace {

TEST(BuiltinHelpTest, LookupFillsTheBufferAsFarAsItGoes) {
  const std::string want = "KmapAssign(string keys, string command) -> int\n" +
                           std::string(FindBuiltInHelp("KmapAssign")->text) + "\n";
  char buffer[512];
  EXPECT_EQ(BuiltinQHelp("kmapASSIGN", buffer, sizeof buffer), static_cast<int>(want.size()));
  EXPECT_EQ(buffer, want);
  // Cut short but always ended; the answer still gives the whole length.
  char small[8] = "xxxxxxx";
  EXPECT_EQ(BuiltinQHelp("KmapAssign", small, 5), static_cast<int>(want.size()));
  EXPECT_STREQ(small, "Kmap");
  EXPECT_EQ(small[5], 'x');
  EXPECT_EQ(BuiltinQHelp("KmapAssign", nullptr, 100), static_cast<int>(want.size()));
  EXPECT_EQ(BuiltinQHelp("KmapAssign", small, 0), static_cast<int>(want.size()));
  EXPECT_EQ(BuiltinQHelp("KmapAssign", small, -7), static_cast<int>(want.size()));
  EXPECT_EQ(small[0], 'K');
  // Names that are no built-in's.
  const std::string longName(100000, 'a');
  for (const char* name :
       {(const char*)nullptr, "", "KmapAssig", "KmapAssignX", " KmapAssign", longName.c_str()})
    EXPECT_EQ(BuiltinQHelp(name, buffer, sizeof buffer), -1) << (name ? name : "null");
}

TEST(BuiltinHelpTest, EnumerationVisitsEveryBuiltInOnceInOrder) {
  size_t count = 0;
  std::string previous;
  for (const char* name = BuiltinQNext(nullptr); name != nullptr; name = BuiltinQNext(name)) {
    ASSERT_LT(count, resources::kBuiltInCount);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_LT(previous, lower);
    EXPECT_GT(BuiltinQHelp(name, nullptr, 0), 0) << name;
    previous = lower;
    ++count;
  }
  EXPECT_EQ(count, resources::kBuiltInCount);
  EXPECT_STREQ(BuiltinQNext(""), BuiltinQNext(nullptr));
  // Any text finds its place: after "kmapassig" comes KmapAssign; past the last, nothing.
  EXPECT_STREQ(BuiltinQNext("KMAPASSIG"), "KmapAssign");
  EXPECT_EQ(BuiltinQNext("~"), nullptr);
  EXPECT_EQ(BuiltinQNext(std::string(100000, 'z').c_str()), nullptr);
}

}  // namespace
}  // namespace vq
