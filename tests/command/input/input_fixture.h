// A fixture for the keyboard floor's tests: the editor's start-up with keys, marks and buffers,
// the window system on a headless screen with one focused window, and a current buffer. Keys are
// fed through the headless backend as a terminal or a user would send them, and the command loop
// runs until the test's own end key (Alt+F12, bound to KmapProcessEnd) arrives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/event.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "support/started.h"
#include "velquill/command.h"
#include "velquill/input.h"
#include "velquill/storage.h"
#include "velquill/util.h"

namespace vq::test {

inline constexpr uint32_t kEndKey = 0x47B;  // Alt+F12

class InputFixture : public ::testing::Test {
 protected:
  InputFixture() {
    platform::Start(backend_);
    platform::RegisterWindowClass("KeysTestWindow", platform::DefaultProc);
    platform::CreateParams p;
    p.class_name = "KeysTestWindow";
    p.rect = {0, 0, 640, 320};
    window_ = platform::CreateWin(p);
    platform::SetFocus(window_);
    buffer_ = BufCreate("keys", nullptr, 0);
    BufSetCurrentBuffer(buffer_);
    KmapAssign("<Alt-F12>", "KmapProcessEnd");
    // A loop that never gets its end key stops after ten idle minutes instead of hanging.
    backend_.SetIdleHook([this] {
      if (platform::NowMs() > 600000) platform::PostQuit(0);
    });
  }
  ~InputFixture() override { platform::Stop(); }

  // Runs the command loop over everything fed so far, then the end key.
  void Run() {
    backend_.PressKey(kEndKey);
    KmapProcessBegin();
  }
  void Press(std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes) backend_.PressKey(c);
  }

  std::string Text() {
    std::string out;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next)
      out.append(reinterpret_cast<const char*>(VmBlockData(b)),
                 static_cast<size_t>(VmDesc(b).length));
    return out;
  }
  static std::string Take(char* s) {
    std::string out = s ? s : "<null>";
    StrFree(s);
    return out;
  }

  Started started_{kStartKeys | kStartMarks};
  platform::HeadlessBackend backend_{80, 20};
  platform::Window window_ = 0;
  HBUFFER buffer_ = nullptr;
};

}  // namespace vq::test
