// A small program for the terminal tests of the menus and the ribbon: the editor's keys, marks
// and buffers started, a frame with the "EDITOR" menu bar, the ribbon with one button, a strip
// that shows the buffer's first line and one that shows the message line, and the keyboard
// command loop on the terminal backend. File New, Search and the ribbon button insert texts;
// File Exit ends the loop.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "command/input/seams.h"
#include "ground/system_flags.h"
#include "platform/paint.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/window.h"
#include "ui/menus.h"
#include "ui/ribbon.h"
#include "velquill/input.h"
#include "velquill/marks.h"
#include "velquill/menus.h"
#include "velquill/storage.h"
#include "velquill/util.h"

namespace {

namespace pf = vq::platform;

std::string g_status;
pf::Window g_text = 0;
pf::Window g_strip = 0;

intptr_t FrameProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  intptr_t result = 0;
  if (vq::ui::MenuFrameMessage(w, msg, a, b, &result)) return result;
  return pf::DefaultProc(w, msg, a, b);
}

std::string FirstLine() {
  const int offset = BufQOffset();
  MovAbs(1, 1);
  char* text = BufReadStr(0);
  std::string out = text ? text : "";
  StrFree(text);
  MovToOffset(offset);
  return out;
}

intptr_t StripProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg != pf::kMsgPaint) return pf::DefaultProc(w, msg, a, b);
  pf::PaintInfo info;
  pf::Painter* p = pf::BeginPaint(w, &info);
  if (p) {
    p->FillRect(pf::ClientRect(w), 0x000080);
    p->DrawText(0, 0, w == g_text ? "Text: " + FirstLine() : g_status, 0xFFFFFF, 0x000080);
  }
  pf::EndPaint(w, p);
  return 0;
}

pf::Window Strip(pf::Window frame, int top) {
  pf::CreateParams p;
  p.class_name = "harnessstrip";
  p.parent = frame;
  p.style = pf::kStyleChild;
  p.rect = {0, top, pf::ClientRect(frame).right, top + pf::kCellHeightPixels};
  return pf::CreateWin(p);
}

}  // namespace

int main() {
  if (vq::Startup(vq::kStartKeys | vq::kStartMarks) != 0) return 2;
  std::string error;
  auto backend = pf::terminal::TerminalBackend::Open({}, &error);
  if (!backend) {
    std::fprintf(stderr, "harness: %s\n", error.c_str());
    return 1;
  }
  pf::Start(*backend);
  pf::RegisterWindowClass("harnessframe", FrameProc, 0, 0x000000);
  pf::RegisterWindowClass("harnessstrip", StripProc, 0, 0x000080);
  pf::CreateParams p;
  p.class_name = "harnessframe";
  p.title = "Velquill";
  p.rect = pf::ScreenRect();
  p.style = pf::kStylePopup | pf::kStyleHidden;
  const pf::Window frame = pf::CreateWin(p);
  vq::ui::MenusStart(frame);
  pf::ShowWin(frame, pf::kShowMaximized);
  pf::SetActiveWindow(frame);
  pf::SetFocus(frame);
  g_text = Strip(frame, 3 * pf::kCellHeightPixels);
  g_strip = Strip(frame, pf::ClientRect(frame).bottom - pf::kCellHeightPixels);
  vq::ui::Services().showStatus = [](const char* text) {
    g_status = text ? text : "";
    pf::Invalidate(g_strip, nullptr);
  };
  vq::SetSystemFlags(vq::QSystemFlags() | SYSFLAG_SHOW_RIBBON);
  vq::ui::BarsStart(frame);
  RibbonAddButton(0, 0, 64, 16, 100, "Hello", "BufInsertStr ribbon.");

  BufSwitchBuffer(BufCreate("scratch", nullptr, 0));
  MenuAssign(IDM_FILE_NEW, "BufInsertStr new.");
  MenuAssign(IDM_SRCH_SEARCH, "BufInsertStr search.");
  MenuAssign(IDM_FILE_EXIT, "KmapProcessEnd");
  KmapAssign("<Ctrl-n>", "BufInsertStr new.");
  vq::g_inputSeams.updateDisplay = [] { pf::Invalidate(g_text, nullptr); };
  pf::ProcessPending();

  KmapProcessBegin();

  vq::ui::BarsStop();
  vq::ui::MenusStop();
  pf::Stop();
  backend->Close();
  vq::StartupShutdown();
  return 0;
}
