// A smoke run of the editor in a real terminal multiplexer: a detached tmux pane on a server of its
// own, driven with send-keys and read back with capture-pane, polled until the expected text
// appears. Skipped, saying so, when tmux is missing.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace {

using vq::test::HaveTmux;
using vq::test::TmuxPane;

TEST(EditorTmuxTest, TypeQuitAnswerAndTheFileIsSaved) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  vq::test::TempDir dir;
  const std::string file = dir.file("a.txt");
  vq::test::WriteFile(file, "text\n");
  TmuxPane pane("vq-editor-test");
  const std::string home = dir.path();
  ASSERT_TRUE(pane.Start({"XDG_RUNTIME_DIR=" + home, "XDG_STATE_HOME=" + home,
                          "XDG_CONFIG_HOME=" + home, "VQTMP=" + home, "sh", "-c",
                          "\"$0\" -m \"$1\"; echo \"velquill exited with status $?\"; read line",
                          VQ_PROGRAM, file}));
  ASSERT_TRUE(pane.WaitFor("File")) << pane.Capture();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  pane.Keys({"-l", "new "});
  pane.Keys({"C-q"});
  EXPECT_TRUE(pane.WaitFor("1 buffer has been modified.")) << pane.Capture();
  pane.Keys({"Enter"});  // Yes
  EXPECT_TRUE(pane.WaitFor("velquill exited with status 0")) << pane.Capture();
  EXPECT_EQ(vq::test::ReadFile(file), "new text\n");
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{mouse_any_flag}"), "0");
}

}  // namespace
