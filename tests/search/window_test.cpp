// Finding and replacing in a real editing window on the headless screen: the window scrolls to
// a match (a few lines below the top for a find, on the second line for the replace dialog), a
// found match stays selected until a key is waiting, the buffer's other windows show the
// replaced text, and the break key typed ahead for the replace dialog.
#include <string>

#include "platform/keys.h"
#include "search/seams.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/marks.h"
#include "velquill/search.h"
#include "velquill/system.h"
#include "view/view_fixture.h"

namespace vq::test {
namespace {

class InWindow : public ViewFixture {
 protected:
  // 200 lines "line N"; line 150 holds "needle" at column 61.
  void LayLines() {
    std::string text;
    for (int i = 1; i <= 200; ++i) {
      text += i == 150 ? std::string(60, '.') + "needle" : "line " + std::to_string(i);
      text += "\n";
    }
    Lay(text);
  }
};

TEST_F(InWindow, AMatchOutOfViewIsScrolledIntoIt) {
  Window(0, 0, 40, 12);
  const int rows = WinQTextHeight() + 1;
  const int width = WinQTextWidth() + 1;
  const struct {
    uint32_t flags;
    int top;  // the window's first line afterwards
  } cases[] = {
      {SEARCH_FORWARD | SEARCH_HIGHLIGHT | SEARCH_RETAIN_HIGHLIGHT, 150 - std::min(rows / 2, 5)},
      {SEARCH_FORWARD | SEARCH_PROMPT, 149},  // the replace dialog: on the second line
  };
  for (const auto& c : cases) {
    LayLines();
    WinSetTopLeft(1, 1);
    Show();
    if (c.flags & SEARCH_PROMPT) {
      backend_.PressKey('N');
      EXPECT_EQ(SrchTranslate("needle", "pin", c.flags, nullptr), 0);
    } else {
      EXPECT_GT(SrchFind("needle", c.flags, nullptr), 0);
    }
    EXPECT_EQ(WinQFirstLine(), c.top) << c.flags;
    EXPECT_EQ(WinQLeftColumn(), 61 - width / 2) << c.flags;
    Show();
    EXPECT_TRUE(backend_.FindText("needle")) << c.flags;
  }
  // A match already in view does not move the window.
  Lay("one\ntwo needle\n");
  WinSetTopLeft(1, 1);
  EXPECT_GT(
      SrchFind("needle", SEARCH_FORWARD | SEARCH_HIGHLIGHT | SEARCH_RETAIN_HIGHLIGHT, nullptr), 0);
  EXPECT_EQ(WinQFirstLine(), 1);
  EXPECT_EQ(WinQLeftColumn(), 1);
}

TEST_F(InWindow, AFlashedMatchWaitsForAKeyAndLeavesIt) {
  Window(0, 0, 40, 12);
  LayLines();
  // A key waiting: the flash ends at once and the key stays for the command loop.
  backend_.PressKey('X');
  const uint64_t before = backend_.manual_clock().NowMs();
  EXPECT_GT(SrchFind("needle", SEARCH_FORWARD | SEARCH_HIGHLIGHT, nullptr), 0);
  EXPECT_EQ(backend_.manual_clock().NowMs(), before);
  platform::Message m;
  ASSERT_TRUE(platform::PeekNext(m, false));
  EXPECT_EQ(m.msg, platform::kMsgKeyDown);
  EXPECT_EQ(m.a, 'X');
  EXPECT_EQ(MarkQSelType(), 0);
  platform::ProcessPending();
  // No key: about three seconds under the flash cursor, then the match is unselected.
  std::string shape;
  backend_.SetIdleHook([&] { shape = platform::GetCursorShape(); });
  const std::string previous = platform::GetCursorShape();
  CursorSetPos(MakeTextPos(CurState().firstBlock, 0), false);
  const uint64_t start = backend_.manual_clock().NowMs();
  EXPECT_GT(SrchFind("needle", SEARCH_FORWARD | SEARCH_HIGHLIGHT, nullptr), 0);
  backend_.SetIdleHook(nullptr);
  EXPECT_EQ(backend_.manual_clock().NowMs() - start, 3000u);
  EXPECT_EQ(shape, "apstrt");
  EXPECT_EQ(platform::GetCursorShape(), previous);
  EXPECT_EQ(MarkQSelType(), 0);
}

TEST_F(InWindow, TheBuffersOtherWindowsShowTheReplacedText) {
  Lay("alpha beta\n");
  Window(0, 0, 40, 8);
  Window(40, 0, 40, 8);
  Show();
  ASSERT_TRUE(backend_.FindText("alpha"));
  EXPECT_EQ(SrchTranslate("alpha", "gamma", SEARCH_FORWARD | SEARCH_GLOBAL, nullptr), 1);
  platform::PresentScreen();
  int x = 0;
  int y = 0;
  ASSERT_TRUE(backend_.FindText("gamma", &x, &y));
  EXPECT_LT(x, 40);  // the window that was not current
  EXPECT_FALSE(backend_.FindText("alpha"));
}

// The scans between two questions poll the break key: keys typed ahead for the next question must
// still reach the dialog (a poll that peeks the input hands them to the editing window).
// The running editor's break-key query peeks the input, as installed here; a prompting run does
// not poll it, a run that no longer asks does: Ctrl+C stops it with the text as it was.
TEST_F(InWindow, KeysTypedAheadReachTheReplaceDialogPastTheBreakKeyPoll) {
  g_searchSeams.abortPressed = [] { return SysQBreakPressed() != 0; };
  Window(0, 0, 40, 12);
  const std::string filler(20000, 'x');
  const std::string text = "a\n" + filler + "\na\n" + filler + "\na\n";
  Lay(text);
  for (uint32_t k : {'Y', 'Y', 'N'}) backend_.PressKey(k);
  EXPECT_EQ(SrchTranslate("a", "b", SEARCH_FORWARD | SEARCH_PROMPT, nullptr), 2);

  Lay(text);
  backend_.PressKey(KEY_CTRL_CODE | 'C');
  LibFunctionExec("SrchTranslate 'a', 'b', SEARCH_FORWARD | SEARCH_GLOBAL");
  // The first match came before the first poll; the run stopped on the way to the second.
  MovTopBuf();
  EXPECT_EQ(SrchFind("b", SEARCH_FORWARD, nullptr), 1);
  MovRight(1);
  EXPECT_EQ(SrchFind("b", SEARCH_FORWARD, nullptr), 0);
  g_searchSeams.abortPressed = SearchSeams{}.abortPressed;
}

}  // namespace
}  // namespace vq::test
