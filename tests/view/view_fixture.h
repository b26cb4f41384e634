// The view tests' fixture: the editor's windows and renderer started as the program starts them,
// an 80 x 25 headless screen with a frame and its MDI client, one buffer, helpers that lay out
// its text, and golden-screen checks against tests/view/golden/.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/golden.h"
#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "storage/text_change.h"
#include "support/started.h"
#include "velquill/input.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/view.h"
#include "view/view_start.h"
#include "view/window.h"

namespace vq::test {

class ViewFixture : public ::testing::Test {
 protected:
  ViewFixture() {
    platform::Start(backend_);
    platform::RegisterWindowClass("ViewTestFrame", platform::DefaultProc, 0, 0x000000);
    platform::CreateParams p;
    p.class_name = "ViewTestFrame";
    p.rect = platform::ScreenRect();
    frame_ = platform::CreateWin(p);
    client_ = platform::MdiCreateClient(frame_, platform::ClientRect(frame_));
    ViewSetClient(client_, frame_);
    buffer_ = BufCreate("test.txt", nullptr, 0);
    BufSetCurrentBuffer(buffer_);
    BufSetTabStr("9 17");  // tab stops every 8 columns
  }
  ~ViewFixture() override {
    ViewShutdown();
    platform::Stop();
  }

  // A window of w x h cells (frame included) at cell (x, y), made current.
  HWINDOW Window(int x, int y, int w, int h) {
    HWINDOW win = WinCreate(x * 8, y * 16, w * 8, h * 16, 0);
    WinSetCurrentWindow(win);
    return win;
  }

  // Replaces the current buffer's text; the cursor goes to its start.
  void Lay(const std::string& text) {
    BufClear();
    BufInsertStrN(text.data(), static_cast<int>(text.size()));
    CursorSetPos(MakeTextPos(CurState().firstBlock, 0), false);
    BufClearUndo();
  }

  // What a finished command shows.
  void Show() {
    platform::ProcessPending();
    view::UpdateAll();
  }

  void ExpectGolden(const std::string& name) {
    Show();
    const char* root = std::getenv("VQ_TEST_SOURCE_DIR");
    const std::string dir = std::string(root ? root : ".") + "/tests/view/golden/";
    const char* update = std::getenv("VQ_UPDATE_GOLDEN");
    std::string diff;
    if (!platform::CompareGolden(backend_.screen(), dir + name + ".txt",
                                 update && std::string(update) == "1", &diff))
      ADD_FAILURE() << diff;
  }

  Started started_{kStartMarks | kStartView | kStartKeys};
  platform::HeadlessBackend backend_{80, 25};
  platform::Window frame_ = 0;
  platform::Window client_ = 0;
  HBUFFER buffer_ = nullptr;
};

}  // namespace vq::test
