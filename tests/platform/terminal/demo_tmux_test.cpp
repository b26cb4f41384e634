// A smoke test of velquill-demo in a real terminal multiplexer: a detached tmux pane on a server
// of its own (a unique socket, no configuration file), driven with send-keys and read back with
// capture-pane, polled until the expected text appears. Skipped, saying so, when tmux is missing.
#include <gtest/gtest.h>

#include <string>

#include "support/tmux_pane.h"

namespace {

using vq::test::HaveTmux;
using vq::test::TmuxPane;

TEST(DemoTmuxTest, MenuMessageBoxAndExitInATmuxPane) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  TmuxPane pane("vq-demo-test");
  ASSERT_TRUE(pane.Start(
      {"sh", "-c", "\"$0\"; echo \"demo exited with status $?\"; read line", VQ_DEMO_PATH}));
  ASSERT_TRUE(pane.WaitFor("Welcome: F10")) << pane.Capture();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");

  pane.Keys({"M-f"});
  EXPECT_TRUE(pane.WaitFor("Message box...")) << pane.Capture();
  pane.Keys({"m"});
  EXPECT_TRUE(pane.WaitFor("Save changes?")) << pane.Capture();
  pane.Keys({"y"});
  EXPECT_TRUE(pane.WaitFor("Answered Yes.")) << pane.Capture();

  pane.Keys({"M-f"});
  EXPECT_TRUE(pane.WaitFor("Message box...")) << pane.Capture();
  pane.Keys({"x"});
  EXPECT_TRUE(pane.WaitFor("demo exited with status 0")) << pane.Capture();
  // The terminal was given back: the normal screen, no mouse reporting. (A dead pane always
  // hides its cursor, so the cursor is checked in the libvterm tests only.)
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{mouse_any_flag}"), "0");
}

}  // namespace
