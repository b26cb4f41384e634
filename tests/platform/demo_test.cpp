// The demo program's windows on the headless backend: its first screen, a new window from the
// keyboard, and Alt+F4 ending its loop.
#include "platform/demo/demo_app.h"

#include "platform/mdi.h"
#include "platform_fixture.h"

namespace vq::platform::test {
namespace {

using DemoTest = PlatformTest;

TEST_F(DemoTest, StartsWithThreeWindowsAndEndsOnAltF4) {
  const Window frame = demo::CreateDemo();
  EXPECT_TRUE(demo::PumpDemo());
  ExpectGolden("demo_start");
  Window client = 0;
  for (Window c : GetChildren(frame))
    if (GetClassName(c) == kMdiClientClass) client = c;
  ASSERT_NE(client, 0u);
  EXPECT_EQ(GetChildren(client).size(), 3u);
  backend_.PressKey('N' | KEY_CTRL_CODE);
  EXPECT_TRUE(demo::PumpDemo());
  EXPECT_EQ(GetChildren(client).size(), 4u);
  EXPECT_EQ(GetText(MdiGetActive(client)), "Document 4");
  backend_.PressKey(kVkF4 | KEY_ALT_CODE);
  EXPECT_EQ(demo::RunDemoLoop(), 0);
  EXPECT_FALSE(IsWin(frame));
}

}  // namespace
}  // namespace vq::platform::test
