// The message line draws with the editor's palette and with the colours that ColorError and its
// siblings set: both reach the screen.
#include <gtest/gtest.h>

#include "ui/ui_fixture.h"
#include "velquill/colours.h"

namespace vq::test {
namespace {

using MessageColoursTest = UiFixture;

TEST_F(MessageColoursTest, TheMessageLineDrawsWithThePaletteAndTheColourFunctions) {
  EXPECT_EQ(ColorError(0x1E), 0x4F);
  MsgError("blue");
  platform::PresentScreen();
  EXPECT_EQ(backend_.screen().at(0, 2).bg, 0x000080u);
  EXPECT_EQ(backend_.screen().at(0, 2).fg, 0xFFFF00u);
  // A palette change repaints the line in the new colour.
  EXPECT_EQ(AttrSetPaletteEntry(1, 0x102030), 0x000080);
  platform::PresentScreen();
  EXPECT_EQ(backend_.screen().at(0, 2).bg, 0x102030u);
  EXPECT_EQ(ColorCommandLine(-1), 0xD0);
}

}  // namespace
}  // namespace vq::test
