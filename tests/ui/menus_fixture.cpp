// The fixture of the menu, bar and mouse tests.
#include "menus_fixture.h"

#include <cstdlib>

#include "platform/menu.h"
#include "platform/paint.h"
#include "ui/menus.h"
#include "ui/ribbon.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/util.h"

namespace vq::ui::test {

// The last status text and the collected warnings, filled by the hooks UiTest installs and cleared
// as each test begins.
std::string g_status;
std::vector<std::string> g_warnings;

namespace {

namespace pf = vq::platform;

// Set in the constructor and zeroed in the destructor, so a status report after teardown
// invalidates no window.
pf::Window g_statusWindow = 0;

// Menu code sees each frame message first; whatever it does not take goes to the default handler.
intptr_t FrameProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  intptr_t result = 0;
  if (MenuFrameMessage(w, msg, a, b, &result)) return result;
  return pf::DefaultProc(w, msg, a, b);
}

intptr_t StatusProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg != pf::kMsgPaint) return pf::DefaultProc(w, msg, a, b);
  pf::PaintInfo info;
  pf::Painter* p = pf::BeginPaint(w, &info);
  if (p) {
    p->FillRect(pf::ClientRect(w), 0x000080);
    p->DrawText(0, 0, g_status, 0xFFFFFF, 0x000080);
  }
  pf::EndPaint(w, p);
  return 0;
}

}  // namespace

UiTest::UiTest() {
  g_status.clear();
  g_warnings.clear();
  pf::Start(backend_);
  pf::RegisterWindowClass("testframe", FrameProc, 0, 0x000000);
  pf::RegisterWindowClass("teststatus", StatusProc, 0, 0x000080);
  pf::CreateParams p;
  p.class_name = "testframe";
  p.title = "Velquill";
  p.rect = pf::ScreenRect();
  p.style = pf::kStylePopup | pf::kStyleHidden | pf::kStyleClipChildren;
  frame_ = pf::CreateWin(p);
  MenusStart(frame_);
  pf::ShowWin(frame_, pf::kShowMaximized);
  const pf::Rect client = pf::ClientRect(frame_);
  pf::CreateParams s;
  s.class_name = "teststatus";
  s.parent = frame_;
  s.style = pf::kStyleChild;
  // The status strip takes the bottom 16 pixels of the frame's client area.
  s.rect = {0, client.bottom - 16, client.right, client.bottom};
  status_ = g_statusWindow = pf::CreateWin(s);
  Services().showStatus = [](const char* text) {
    g_status = text ? text : "";
    if (g_statusWindow) pf::Invalidate(g_statusWindow, nullptr);
  };
  Services().warn = [](const char* text) { g_warnings.push_back(text); };
  Pump();
}

UiTest::~UiTest() {
  // Tears down in reverse order: the bars and the menus before the platform they use.
  BarsStop();
  MenusStop();
  g_statusWindow = 0;
  pf::Stop();
}

void UiTest::ExpectGolden(const std::string& name) {
  // Pumps first so the screen is current. With VQ_TEST_SOURCE_DIR=/src and name "menu", the file
  // is /src/tests/ui/golden/menu.txt; without the variable, the path starts at the current
  // directory. VQ_UPDATE_GOLDEN=1 asks CompareGolden to rewrite the file.
  Pump();
  const char* root = std::getenv("VQ_TEST_SOURCE_DIR");
  const std::string dir = std::string(root ? root : ".") + "/tests/ui/golden/";
  const char* update = std::getenv("VQ_UPDATE_GOLDEN");
  std::string diff;
  if (!pf::CompareGolden(backend_.screen(), dir + name + ".txt",
                         update && std::string(update) == "1", &diff))
    ADD_FAILURE() << diff;
}

std::string UiTest::BufferText() {
  const int offset = BufQOffset();
  MovAbs(1, 1);
  char* text = BufReadStr(1 << 20);
  std::string out = text ? text : "";
  StrFree(text);
  MovToOffset(offset);
  return out;
}

}  // namespace vq::ui::test
