// The clipboard: delayed rendering asks the owner once, the owner renders everything when it is
// destroyed, the backend receives concrete text, and system text replaces the content.
#include "platform/clipboard.h"

#include "platform_fixture.h"

namespace vq::platform::test {
namespace {

// Counts kMsgRenderFormat messages that reach the owner. The fixture constructor resets both
// counters, so each test starts from zero.
int g_render_requests = 0;
int g_render_all = 0;
// The owner's procedure answers a render request for one format and a render-all request with
// different text. The tests can then tell which path supplied the content. Every other message
// goes to DefaultProc.
intptr_t OwnerProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgRenderFormat) {
    ++g_render_requests;
    SetClipboardText("rendered text");
    return 0;
  }
  if (msg == kMsgRenderAllFormats) {
    ++g_render_all;
    SetClipboardText("rendered at exit");
    return 0;
  }
  return DefaultProc(w, msg, a, b);
}

class ClipboardTest : public PlatformTest {
 protected:
  ClipboardTest() {
    g_render_requests = g_render_all = 0;
    RegisterWindowClass("owner", OwnerProc);
    CreateParams p;
    p.class_name = "owner";
    p.rect = CellRect(0, 0, 10, 5);
    owner_ = CreateWin(p);
  }
  // Offers text with the delayed flag set, so no concrete text exists until someone reads it. The
  // second OpenClipboard fails because this owner still holds the clipboard open.
  void OfferDelayed() {
    ASSERT_TRUE(OpenClipboard(owner_));
    EXPECT_FALSE(OpenClipboard(owner_));  // already open
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(SetClipboardText("", true));
    EXPECT_TRUE(CloseClipboard());
  }
  Window owner_ = 0;
};

TEST_F(ClipboardTest, DelayedTextIsRenderedOnceWhenRead) {
  OfferDelayed();
  EXPECT_EQ(GetClipboardOwner(), owner_);
  EXPECT_TRUE(IsClipboardTextAvailable());
  EXPECT_EQ(g_render_requests, 0);
  EXPECT_TRUE(backend_.published().empty());
  std::string text;
  ASSERT_TRUE(GetClipboardText(&text));
  EXPECT_EQ(text, "rendered text");
  // A second read leaves g_render_requests at 1, because delayed text is rendered on the first
  // read only. The backend is likewise handed the concrete text just once.
  ASSERT_TRUE(GetClipboardText(&text));
  EXPECT_EQ(g_render_requests, 1);
  EXPECT_EQ(backend_.published(), (std::vector<std::string>{"rendered text"}));
  EXPECT_FALSE(SetClipboardText("not open"));  // outside an open clipboard and no request
}

TEST_F(ClipboardTest, OwnerRendersEverythingWhenDestroyed) {
  OfferDelayed();
  // Destroying the owner sends kMsgRenderAllFormats before ownership drops to 0. The delayed text
  // is therefore still readable afterwards.
  DestroyWin(owner_);
  EXPECT_EQ(g_render_all, 1);
  EXPECT_EQ(GetClipboardOwner(), 0u);
  std::string text;
  ASSERT_TRUE(GetClipboardText(&text));
  EXPECT_EQ(text, "rendered at exit");
}

TEST_F(ClipboardTest, SystemTextReplacesTheContent) {
  ASSERT_TRUE(OpenClipboard(owner_));
  EmptyClipboard();
  SetClipboardText("mine");
  CloseClipboard();
  EXPECT_EQ(backend_.published(), (std::vector<std::string>{"mine"}));
  // The system change only takes effect once Pump delivers it. It then replaces the content and
  // clears the owner.
  backend_.SystemClipboard("from the system");
  Pump();
  std::string text;
  ASSERT_TRUE(GetClipboardText(&text));
  EXPECT_EQ(text, "from the system");
  EXPECT_EQ(GetClipboardOwner(), 0u);
  ASSERT_TRUE(OpenClipboard(owner_));
  // Emptying without setting anything leaves no text at all, so both the availability check and
  // the read fail.
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(IsClipboardTextAvailable());
  EXPECT_FALSE(GetClipboardText(&text));
}

}  // namespace
}  // namespace vq::platform::test
