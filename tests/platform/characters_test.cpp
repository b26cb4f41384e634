// Character boundaries and widths of UTF-8 text: one table of byte strings with the first
// character's length, width and validity.
#include <gtest/gtest.h>

#include <string>

#include "platform/characters.h"

namespace vq::chars {
namespace {

TEST(CharactersTest, FirstCharacterOfBytes) {
  struct Case {
    std::string bytes;
    int length, width;
    bool valid;
  };
  const Case cases[] = {
      {"ab", 1, 1, true},
      {"\xC3\xA9x", 2, 1, true},                 // e acute, precomposed
      {"e\xCC\x81x", 3, 1, true},                // e + combining acute joins it
      {"a\xCC\x81\xCC\xA3!", 5, 1, true},        // two marks join
      {"\xE4\xB8\xAD\xE6\x96\x87", 3, 2, true},  // CJK: two cells
      {"\xF0\x9F\x91\x8D", 4, 2, true},          // emoji
      {"\xFFz", 1, 1, false},                    // not UTF-8
      {"\xE4\xB8", 1, 1, false},                 // cut short
      {"\x80\x80", 1, 1, false},                 // a lone continuation byte
      {"\x01", 1, 1, true},                      // a control byte: one cell for its substitute
      {"\xC2\x85", 2, 1, true},                  // C1 control
      {"\xCC\x81", 2, 1, true},                  // a mark with nothing before it stands alone
      {"e\r\n", 1, 1, true},                     // a line end never joins
      {"\xC3\xA9\t", 2, 1, true},
  };
  for (const Case& c : cases) {
    const Cluster k = NextCluster(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(k.length, c.length) << c.bytes;
    EXPECT_EQ(k.width, c.width) << c.bytes;
    EXPECT_EQ(k.valid, c.valid) << c.bytes;
  }
  EXPECT_EQ(NextCluster(nullptr, 0).length, 0);
  EXPECT_EQ(CodepointWidth(0x301), 0);
  EXPECT_EQ(CodepointWidth(0x4E2D), 2);
}

}  // namespace
}  // namespace vq::chars
